/*
 * Checks the way from a 3CX configuration's XML text to a plan, both as a whole and through the
 * helpers beneath it. Whole texts go through read_3cx_configuration, whose result is a plan or an
 * error with a sentence to compare, or through the fixture's read_plan, whose steps and skipped
 * notes are compared. The nesting walk, the gathering of known numbers and the lookup of
 * recordings are also called directly, with small inputs for their edge cases.
 */
#include "moving/3cx_reader.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "3cx_fixture.hpp"
#include "moving/3cx_access.hpp"
#include "moving/3cx_context.hpp"
#include "moving/3cx_depth.hpp"

namespace quolix::moving {
namespace {

using namespace test_3cx;

// A zero or negative count gives an empty string, because the loop body never runs.
std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// A well-formed configuration whose deepest element lies `depth` levels down.
std::string nested_configuration(int depth) {
    // PhoneSystem, Tenants and Tenant take the first three levels, so a depth of 200 needs 197
    // nested elements below them.
    const int below_tenant = depth - 3;
    return "<PhoneSystem><Tenants><Tenant>" + repeated("<a>", below_tenant) + repeated("</a>", below_tenant) +
           "</Tenant></Tenants></PhoneSystem>";
}

const std::string too_deep = "the configuration nests more than 200 elements deep, which no 3CX writes";

TEST(ThreeCxDepth, ReadsTwoHundredLevelsAndRefusesOneMoreEvenUnparsed) {
    // 200 is the last depth accepted and 201 the first refused, so a limit moved by one either way
    // fails this test.
    EXPECT_TRUE(read_3cx_configuration(nested_configuration(200), {}, test_day));

    auto deeper = read_3cx_configuration(nested_configuration(201), {}, test_day);
    ASSERT_FALSE(deeper);
    EXPECT_EQ(deeper.error().text(), too_deep);

    // Never closed and never well-formed: the depth is what refuses it, before any parser.
    auto malformed = read_3cx_configuration(repeated("<a x='1'>", 201) + "<<&", {}, test_day);
    ASSERT_FALSE(malformed);
    EXPECT_EQ(malformed.error().text(), too_deep);
}

// The result is the greatest depth reached, not the depth at the end: in the first row a and b
// open to 2, the self-closing c adds nothing, and the closing tags lead back to 0. In the ENTITY
// row the declaration ends at the > after b, so only a counts.
TEST(ThreeCxDepth, CountsOnlyTheTagsThatOpenElements) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t want;
    } cases[] = {
        {"plain nesting", "<a><b><c/></b></a>", 2},
        {"self-closing adds nothing", "<a/><b/>", 0},
        {"closing at depth 0 stays at 0", "</a></b><a></a>", 1},
        {"< in a comment", "<a><!-- <b><c><d> --></a>", 1},
        {"a comment closed by its own dashes", "<!--><a>", 1},
        {"< in CDATA", "<a><![CDATA[<b><c>]]></a>", 1},
        {"< in a processing instruction", "<?x a<b<c ?><a>", 1},
        {"< in a declaration, up to its first >", "<!ENTITY <b><a>", 1},
        {"> in double quotes", "<a t=\"x>\"><b t='>' /></a>", 1},
        {"> in single quotes", "<a t='<b>'><c/>", 1},
        {"an unclosed comment ends the walk", "<a><!-- <b><c>", 1},
        {"a tag cut off counts as open", "<a><b x=\"1", 2},
        {"a tag cut off after / closes itself", "<a><b /", 1},
        {"< as the last character", "<a><", 1},
        {"quotes outside tags mean nothing", "<a>\"</a><b>'<c>", 2},
    };
    // In the last row a closes back to 0 before b and c open, which gives 2; had the loose double
    // quote hidden what follows it, the answer would be 1.
    for (const auto& c : cases) EXPECT_EQ(deepest_nesting(c.text), c.want) << c.name;
}

TEST(ThreeCxReader, RefusesWhatIsNoThreeCxConfiguration) {
    struct Case {
        const char* name;
        std::string text;
        std::string want;  // the whole sentence, or its beginning for the parser's own words
    } cases[] = {
        {"not XML", "<PhoneSystem><Tenants>", "the configuration is not XML: "},
        {"a document type", "<!DOCTYPE PhoneSystem [<!ENTITY x \"y\">]>" + configuration(""),
         "the configuration is not XML: it declares a document type, which is not read"},
        {"a NUL in a name, which would cut it", configuration("<DN><Extension><Number>100</Number><FirstName>anna&#0;x</FirstName></Extension></DN>"),
         "the configuration is not XML: it holds a NUL character, which XML does not allow, at byte "},
        {"another root", "<Settings><Tenants><Tenant/></Tenants></Settings>",
         "the configuration is XML, but not a 3CX one: its root is not <PhoneSystem>"},
        {"a tenant straight under the root", "<PhoneSystem><Tenant/></PhoneSystem>",
         "the configuration has no <Tenant> in it"},
        {"tenants without a tenant", "<PhoneSystem><Tenants><tenant/></Tenants></PhoneSystem>",
         "the configuration has no <Tenant> in it"},
    };
    for (const auto& c : cases) {
        auto plan = read_3cx_configuration(c.text, {}, test_day);
        // There is an error to read only when no plan came back, so this has to be fatal; the rows
        // after a failing one do not run.
        ASSERT_FALSE(plan) << c.name;
        // Cutting the message to the length of the wanted text makes this a prefix check, which
        // leaves the byte offset and the parser's own words open. A message shorter than that
        // stays whole and fails the comparison.
        EXPECT_EQ(plan.error().text().substr(0, c.want.size()), c.want) << c.name << ": " << plan.error().text();
    }
}

TEST(ThreeCxReader, ReadsAPrefixedRootAndOnlyTheFirstTenant) {
    const std::string hours =
        "<Hours><PeriodsOfDay DayOfWeek=\"Monday\"><PeriodOfDay begin=\"08:00\" end=\"17:00\"/></PeriodsOfDay></Hours>";
    // Elements are found by the part of their name after the prefix. The first tenant is empty, so
    // no step may appear although the second has hours.
    const Plan plan = read_plan("<x:PhoneSystem xmlns:x=\"urn:3cx\"><x:Tenants><x:Tenant/><x:Tenant>" + hours +
                                "</x:Tenant></x:Tenants></x:PhoneSystem>");
    EXPECT_TRUE(plan.steps.empty());
    // The second tenant's hours are named with it, not taken.
    EXPECT_EQ(plan.skipped, (std::vector<std::string>{open_at_all_hours,
                                                      "the configuration holds more than one tenant, and only the first "
                                                      "was read: nothing of tenant 2 came over"}));
}

TEST(ThreeCxContext, KnowsTheNumbersThePlanCreates) {
    // Each number left out has its own reason: 101 has its true in lower case, 10a and 7x0 are not
    // digits, 801 is protected by a PIN, 803 names no prompt, and 103 is not directly under DN.
    // 102 counts because the spaces around its values are trimmed.
    const std::string text = configuration(R"(<DN>
        <Extension><Number>100</Number><Enabled>True</Enabled></Extension>
        <Extension><Number>101</Number><Enabled>true</Enabled></Extension>
        <Extension><Number>10a</Number><Enabled>True</Enabled></Extension>
        <Extension><Number> 102 </Number><Enabled> True </Enabled></Extension>
        <RingGroup><Number>600</Number></RingGroup>
        <RingGroup><Number></Number></RingGroup>
        <Queue><Number>7x0</Number></Queue>
        <Queue><Number>700</Number></Queue>
        <IVR><Number>800</Number><PromptFilename>Welcome.wav</PromptFilename></IVR>
        <IVR><Number>801</Number><PromptFilename>Welcome.wav</PromptFilename>
             <Properties><DNProperty><Name>PINPROTECTIONIVR</Name><Value>True</Value></DNProperty></Properties></IVR>
        <IVR><Number>802</Number><PromptFilename>Missing.wav</PromptFilename></IVR>
        <IVR><Number>803</Number><PromptFilename></PromptFilename></IVR>
        <IVR><Number>804</Number><PromptFilename>Welcome.wav</PromptFilename>
             <Properties><DNProperty><Name>PINPROTECTIONIVR</Name><Value>0</Value></DNProperty></Properties></IVR>
        <Nested><Extension><Number>103</Number><Enabled>True</Enabled></Extension></Nested>
    </DN>)");
    auto document = parse_xml(text);
    ASSERT_TRUE(document);
    const XmlElement root = document->root();
    const XmlElement tenant = child_element(child_element(root, "Tenants"), "Tenant");

    const std::vector<std::string> backup = {"Certificates/Missing.wav", "1Db.xml", "httpprompts/welcome.WAV"};
    // A menu whose prompt the backup lacks comes over all the same, with the built-in announcement.
    EXPECT_EQ(build_tenant_context(root, tenant, backup, test_day).known_numbers,
              (NumberSet{"100", "102", "600", "700", "800", "802", "804"}));
    // Gathered from the tenant alone, without the backup's members, the set is the same.
    EXPECT_EQ(gather_known_numbers(tenant), (NumberSet{"100", "102", "600", "700", "800", "802", "804"}));

    auto without_dn = parse_xml(configuration("<Groups/>"));
    ASSERT_TRUE(without_dn);
    EXPECT_TRUE(gather_known_numbers(child_element(child_element(without_dn->root(), "Tenants"), "Tenant")).empty());
}

TEST(ThreeCxAccess, FindsAPromptsRecordingAndRegistersIt) {
    const std::vector<std::string> members = {"Certificates/hello.wav", "1Db.xml", "prompts/Hello.wav",
                                              "httpprompts/HELLO.wav", "other/music"};
    // Case is ignored and the folder decides: the httpprompts member wins though two other matches
    // are listed before it.
    EXPECT_EQ(find_recording(members, "hello.wav"), std::optional<std::string_view>("httpprompts/HELLO.wav"));
    EXPECT_EQ(find_recording({"prompts/Hello.wav", "x/hello.wav"}, "hello.wav"),
              std::optional<std::string_view>("prompts/Hello.wav"));
    EXPECT_EQ(find_recording(members, "gone.wav"), std::nullopt);
    EXPECT_EQ(find_recording(members, ""), std::nullopt);
    // With no members to look through, the wanted name comes back unchanged.
    EXPECT_EQ(find_recording({}, "Any Name.wav"), std::optional<std::string_view>("Any Name.wav"));

    // The three calls share one plan, so its sounds show what each added: one for each recording
    // found, in call order, and nothing for gone.wav.
    Plan plan;
    EXPECT_EQ(prompt_sound(members, "hello.wav", plan), std::optional<std::string>("quolix/hello"));
    // A file part without a dot keeps the whole member path as its stem.
    EXPECT_EQ(prompt_sound(members, "music", plan), std::optional<std::string>("quolix/music"));
    EXPECT_EQ(prompt_sound(members, "gone.wav", plan), std::nullopt);
    EXPECT_EQ(plan.sounds, (std::vector<PlanSound>{{"HELLO", "httpprompts/HELLO.wav"}, {"other/music", "other/music"}}));
}

}  // namespace
}  // namespace quolix::moving
