/*
 * Parses small XML texts and checks what the lookups on the resulting tree return. Texts that
 * should parse go through parsed_xml, which turns a refusal into an exception; tests of refusals
 * call parse_xml directly and compare the error's description. Elements are handles into their
 * document, so a document is kept in a local while it is read, or read within the one expression
 * that made it.
 */
#include "moving/xml_tree.hpp"

#include <string>

#include <gtest/gtest.h>

#include "core/text.hpp"

namespace quolix::moving {
namespace {

// Throws because GoogleTest's ASSERT macros cannot be used in a function that returns a value; the
// exception, with the parser's description, is reported as a failure of the test.
XmlDocument parsed_xml(std::string text) {
    auto document = parse_xml(std::move(text));
    if (!document) throw std::runtime_error(document.error().text());
    return std::move(document).value();
}

TEST(ParseXml, KeepsTheNodesThatDecideAnElementsFirstChild) {
    const XmlDocument document = parsed_xml(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<Root>"
        "<Comment><!-- first -->100</Comment>"
        "<Instruction><?pi x?>101</Instruction>"
        "<Blank>  </Blank>"
        "<Data><![CDATA[ <102> ]]></Data>"
        "<Element><Number>103</Number>104</Element>"
        "<Empty/>"
        "<Escaped>a &amp; b &lt;c&gt;</Escaped>"
        "<Spaced>\xc2\xa0 105\xe2\x80\x83\n</Spaced>"
        "<Twice>first</Twice><Twice>second</Twice>"
        "<Deeper><Name>deep</Name></Deeper>"
        "<x:Prefixed xmlns:x=\"urn:x\">106</x:Prefixed>"
        "<name>lower</name>"
        "</Root>");
    const XmlElement root = document.root();
    EXPECT_EQ(local_name(root), "Root");

    struct Case {
        const char* name;
        std::string_view want;
    } cases[] = {
        {"Comment", ""},          // a comment comes first: no text
        {"Instruction", ""},      // so does a processing instruction
        {"Blank", ""},            // white space alone is text, trimmed away
        {"Data", "<102>"},        // CDATA is text
        {"Element", ""},          // an element comes first
        {"Empty", ""},
        {"Escaped", "a & b <c>"},
        {"Spaced", "105"},        // Unicode white space trimmed at both ends
        {"Twice", "first"},       // a later child of the name is never looked at
        {"Name", ""},             // a grandchild is never reached
        {"Prefixed", "106"},      // the prefix is not looked at
        {"Missing", ""},
        {"NAME", ""},             // names match in their case
    };
    // child_text gives the same empty text for a missing child, a child that does not begin with
    // text and a blank one. element_text, checked below, does not trim and so separates blank text
    // from no text.
    for (const auto& c : cases) EXPECT_EQ(child_text(root, c.name), c.want) << c.name;

    EXPECT_EQ(element_text(child_element(root, "Blank")), std::optional<std::string_view>("  "));
    EXPECT_EQ(element_text(child_element(root, "Empty")), std::nullopt);
    EXPECT_EQ(element_text(child_element(root, "Comment")), std::nullopt);
    // The name asked for is compared with the part after the prefix, so a name that carries the
    // prefix itself finds nothing.
    EXPECT_TRUE(child_element(root, "x:Prefixed").empty());
    // An empty handle is accepted and gives an empty answer, so lookups can be chained without a
    // check after each step.
    EXPECT_TRUE(child_element(XmlElement(), "Name").empty());
    EXPECT_EQ(child_text(XmlElement(), "Name"), "");
}

TEST(ParseXml, ReadsAPrefixedRoot) {
    const XmlDocument document = parsed_xml("<t:PhoneSystem xmlns:t=\"urn:3cx\"><t:Tenants/></t:PhoneSystem>");
    EXPECT_EQ(local_name(document.root()), "PhoneSystem");
    // empty() says whether a node was found, not whether it has content: Tenants holds nothing and
    // is still found.
    EXPECT_FALSE(child_element(document.root(), "Tenants").empty());
}

TEST(ParseXml, RefusesWhatIsNotWellFormedOrDeclaresADocumentType) {
    // Byte positions count from 0 and point at the start of the reference: in the first NUL case
    // the two opening tags take 9 bytes and anna 4, so it is reported at 13. The raw NUL needs a
    // string built with an explicit length, since a plain literal would end at it.
    struct Case {
        const char* name;
        std::string text;
        std::string want;  // the beginning of the description
    } cases[] = {
        {"nothing", "", "no document element found"},
        {"a tag left open", "<a><b></a>", "start-end tags mismatch"},
        {"an attribute without quotes", "<a b=c/>", "error parsing element attribute"},
        {"a document type", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "it declares a document type"},
        {"a document type inside an element", "<a><!DOCTYPE b></a>", "error parsing document type declaration"},
        {"a NUL by reference in a text", "<a><Name>anna&#0;x</Name></a>",
         "it holds a NUL character, which XML does not allow, at byte 13"},
        {"a NUL by a hexadecimal reference in an attribute", "<a n='anna&#x0000;'/>",
         "it holds a NUL character, which XML does not allow, at byte 10"},
        {"a NUL byte", std::string("<a>anna\0x</a>", 10), "it holds a NUL character, which XML does not allow, at byte 7"},
    };
    for (const auto& c : cases) {
        const auto document = parse_xml(c.text);
        ASSERT_FALSE(document.ok()) << c.name;
        EXPECT_TRUE(starts_with(document.error().text(), c.want)) << c.name << ": " << document.error().text();
    }
    // None of these is a NUL, though some contain zeros: decimal 48 and hexadecimal 30 are both
    // the character 0, and decimal 100 is d. The last two have no digits and stay text.
    EXPECT_EQ(element_text(parsed_xml("<a>&#48;&#x30;&#100;&#;&#x;</a>").root()), "00d&#;&#x;")
        << "references to other characters, and what only looks like one, stay as they were";
}

TEST(ParseXml, RefusesATreeBeyondItsMemoryBudgetAndGoesOn) {
    // The text comes to 400,007 bytes, well under the budget of 1 MB given below, so it is the
    // tree built from it that is too large.
    std::string many = "<r>";
    for (int i = 0; i < 100'000; ++i) many += "<a/>";
    many += "</r>";
    const auto small = parse_xml(many, std::size_t{1} << 20);
    ASSERT_FALSE(small.ok());
    EXPECT_EQ(small.error().text(), "it would take more than 1 MB of memory to hold, which no 3CX configuration does");
    EXPECT_TRUE(parse_xml(many).ok()) << "the budget is the parse's own, not left behind";

    // 200 MiB of empty elements would be a tree of gigabytes.
    std::string huge;
    // Leaves room for the closing tag, so that appending it does not copy 200 MiB into a larger
    // buffer.
    huge.reserve((std::size_t{200} << 20) + 16);
    huge += "<r>";
    while (huge.size() + 4 <= (std::size_t{200} << 20)) huge += "<a/>";
    huge += "</r>";
    const auto refused = parse_xml(std::move(huge));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "it would take more than 1024 MB of memory to hold, which no 3CX configuration does");
    EXPECT_TRUE(parse_xml("<PhoneSystem/>").ok());
}

TEST(BeginAndEnd, GivesBothAttributesUnchangedOrNothing) {
    const XmlDocument document = parsed_xml(
        "<r><p begin=\"08:00\" end=\"12:00\"/><p begin=\" 8:00 \" end=\"\"/><p begin=\"08:00\"/>"
        "<p end=\"12:00\"/><p x:begin=\"09:00\" x:end=\"10:00\"/>text</r>");
    using Bounds = std::optional<std::pair<std::string_view, std::string_view>>;
    // In the order of the p elements above. Blanks are kept and an empty end still counts as
    // given; one missing attribute makes the whole answer absent; a prefix on the attributes is
    // ignored.
    const Bounds want[] = {std::pair{"08:00", "12:00"}, std::pair{" 8:00 ", ""}, std::nullopt, std::nullopt,
                           std::pair{"09:00", "10:00"}};
    std::size_t i = 0;
    for (XmlElement p = document.root().first_child(); p.type() == pugi::node_element; p = p.next_sibling(), ++i) {
        EXPECT_EQ(begin_and_end(p), want[i]) << i;
    }
    // Without this a walk that found no elements would compare nothing and pass.
    EXPECT_EQ(i, std::size(want));
    EXPECT_EQ(begin_and_end(document.root().last_child()), std::nullopt) << "a text node";
    EXPECT_EQ(begin_and_end(XmlElement()), std::nullopt);
}

}  // namespace
}  // namespace quolix::moving
