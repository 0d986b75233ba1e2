#pragma once
// What the reading of an XML document looked at, kept so that what it never looked at can be
// named instead of passed over. The lookups of xml_tree mark what they read in the ledger that
// is open on their thread: an element whose own text they read (and every element above it,
// which they went through to get there) and an attribute whose value they read. A reader marks
// an element as a whole where a note of its speaks for all of it (a switched-off extension, a
// menu that is not carried). Whatever else holds text or an attribute is unread.

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include <pugixml.hpp>

namespace quolix::moving {

class XmlLedger {
public:
    // The element's text was read: it and every element above it count as read.
    void mark_read(pugi::xml_node element);
    // The attribute's value was read, on the element that holds it.
    void mark_attribute(pugi::xml_attribute attribute, pugi::xml_node element);
    // A note speaks for the element and everything in it.
    void mark_whole(pugi::xml_node element);

    bool is_read(pugi::xml_node element) const { return read_.contains(element.internal_object()); }
    bool is_whole(pugi::xml_node element) const { return whole_.contains(element.internal_object()); }
    bool is_read(pugi::xml_attribute attribute) const { return attributes_.contains(attribute.internal_object()); }

private:
    std::unordered_set<const void*> read_;
    std::unordered_set<const void*> whole_;
    std::unordered_set<const void*> attributes_;
};

// Opens the ledger for the lookups on this thread while it lives; the reading it serves runs on
// one thread from start to end. Scopes do not nest.
class XmlLedgerScope {
public:
    explicit XmlLedgerScope(XmlLedger& ledger);
    ~XmlLedgerScope();
    XmlLedgerScope(const XmlLedgerScope&) = delete;
    XmlLedgerScope& operator=(const XmlLedgerScope&) = delete;
};

// The ledger open on this thread; none outside a reading.
XmlLedger* open_xml_ledger();

// Marks, in the open ledger, that a note speaks for the element as a whole. Nothing without one.
void account_for(pugi::xml_node element);

// One kind of thing the reading never looked at: an element named `name`, or an attribute, held
// by elements that `holder` names ("Group/Hours": an Hours in a Group), how often it occurs, and
// the things of the configuration it stood in, as a person knows them ("extension 401", "line
// 10000's rule for +49 8821 92875", "day off Neujahr"), each once in the order met.
struct UnreadPart {
    std::string holder;
    std::string name;
    bool attribute = false;
    std::size_t count = 0;
    std::vector<std::string> owners;
    // Where the part stood below its owner when not directly in it ("Member" for an attribute on
    // a queue's member); empty when directly in it.
    std::string within;
    bool operator==(const UnreadPart&) const = default;
};

// The thing of the configuration an element belongs to, as a person knows it: the nearest element
// at or above it that has a number or a name ("extension 401", "gateway Telekom", "the office's
// hours"), a line's routing rule by the number it routes; "the configuration" for none.
std::string owner_of(pugi::xml_node element);

// What under `root` holds text or an attribute and was neither read nor spoken for, in the order
// each kind first occurs; an element left unread is named as a whole, not what is inside it.
std::vector<UnreadPart> unread_parts(const XmlLedger& ledger, pugi::xml_node root);

}  // namespace quolix::moving
