#pragma once
// The 3CX configuration as an XML tree, and the few ways the 3CX reader looks into it. Names are
// compared by their local name (what follows a namespace prefix's ":"), byte for byte. Texts
// given as views are borrowed from the document and live as long as it does. While a ledger is
// open on the thread (xml_ledger.hpp), reading an element's text or an attribute's value marks
// it there as read.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <pugixml.hpp>

#include "core/result.hpp"

namespace quolix::moving {

// An element of the tree, or nothing: a null node stands for an element a lookup did not find,
// and every lookup over it finds nothing in turn.
using XmlElement = pugi::xml_node;

// The parsed document together with the text it was parsed from, which its texts point into.
class XmlDocument {
public:
    XmlDocument(std::unique_ptr<std::string> text, std::unique_ptr<pugi::xml_document> tree)
        : text_(std::move(text)), tree_(std::move(tree)) {}
    // The root element.
    XmlElement root() const { return tree_->document_element(); }

private:
    std::unique_ptr<std::string> text_;
    std::unique_ptr<pugi::xml_document> tree_;
};

// What the tree of one document may take in memory, counted on the thread that parses it.
inline constexpr std::size_t xml_memory_budget = std::size_t{1} << 30;

// Parses the whole text in place. Comments, processing instructions and text of white space
// alone stay in the tree (they decide what an element's first child is); CDATA counts as text.
// Refused, with a description to be quoted after "the configuration is not XML: ": text that is
// not well-formed (a NUL character, as a byte or a character reference, among it), a document
// type declaration, and a tree that would take more than the budget.
Result<XmlDocument> parse_xml(std::string text, std::size_t memory_budget = xml_memory_budget);

// A name of an element or attribute without its namespace prefix ("xsi:nil" gives "nil").
std::string_view without_namespace_prefix(std::string_view name);
// True for a node of text, CDATA included.
bool is_text_node(pugi::xml_node node);

// The element's name without a namespace prefix.
std::string_view local_name(XmlElement element);
// True for an element whose local name is exactly `name`; text and other nodes never match.
bool is_element_named(pugi::xml_node node, std::string_view name);

// The element's own text: its first child when that is text (CDATA included), unchanged; none
// for an element without children or whose first child is an element, comment or instruction.
std::optional<std::string_view> element_text(XmlElement element);

// The first child element of that name; nothing when there is none.
XmlElement child_element(XmlElement parent, std::string_view name);

// The own text of the first child element of that name, trimmed of Unicode white space; empty
// when there is no such child or it has no text. A later child of the name is never looked at.
std::string_view child_text(XmlElement parent, std::string_view name);

// The value of the first attribute of that local name, unchanged; none without one.
std::optional<std::string_view> attribute_value(XmlElement element, std::string_view name);

// The values of the element's attributes "begin" and "end", unchanged, when it has both.
std::optional<std::pair<std::string_view, std::string_view>> begin_and_end(XmlElement element);

// A walk over the children of one element that the caller holds: each call gives the next
// child element of a name, after the one the previous call gave.
class ChildWalk {
public:
    explicit ChildWalk(XmlElement parent) : next_(parent.first_child()) {}
    // The next child element named `name`; nothing once the children are used up.
    XmlElement next_named(std::string_view name);

private:
    pugi::xml_node next_;
};

}  // namespace quolix::moving
