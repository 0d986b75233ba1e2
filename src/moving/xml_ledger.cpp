#include "moving/xml_ledger.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/text.hpp"
#include "moving/plan.hpp"
#include "moving/xml_tree.hpp"

namespace quolix::moving {
namespace {

thread_local XmlLedger* open_ledger = nullptr;

// Attributes that say how the document is written rather than what it holds: namespace
// declarations and the schema instance's own ("xsi:nil" on an element left empty).
bool is_markup(pugi::xml_attribute attribute) {
    const std::string_view name = attribute.name();
    return name == "xmlns" || starts_with(name, "xmlns:") || starts_with(name, "xsi:");
}

// Whether anything in the element says something: an attribute, or text that is not blank.
// Comments and instructions say nothing.
bool holds_something(pugi::xml_node element) {
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        if (!is_markup(attribute)) return true;
    }
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (is_text_node(child) && !trim(std::string_view(child.value())).empty()) return true;
        if (child.type() == pugi::node_element && holds_something(child)) return true;
    }
    return false;
}

// The text of the element's first child of that name, trimmed; read straight from the tree, so
// that naming a thing marks nothing as read.
std::string_view own_text(pugi::xml_node element, std::string_view name) {
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || without_namespace_prefix(child.name()) != name) continue;
        const pugi::xml_node text = child.first_child();
        return is_text_node(text) ? trim(std::string_view(text.value())) : std::string_view();
    }
    return {};
}

struct ThingWord {
    std::string_view element;
    std::string_view word;
};

// How a person calls the things of a configuration by the elements that hold them.
constexpr ThingWord thing_words[] = {
    {"Extension", "extension"},       {"RingGroup", "ring group"},   {"Queue", "queue"},
    {"IVR", "menu"},                  {"ExternalLine", "line"},      {"VoipProvider", "gateway"},
    {"Gateway", "gateway"},           {"OutboundRule", "outbound rule"}, {"OfficeHoliday", "day off"},
    {"Group", "department"},          {"FwdProfile", "profile"},     {"Parameter", "setting"},
    {"FaxExtension", "fax"},          {"SpecialMenu", "special menu"}, {"Park", "parking"},
    {"Conference", "conference room"}, {"Tenant", "tenant"},
};

std::string_view thing_word(std::string_view element) {
    for (const ThingWord& thing : thing_words) {
        if (thing.element == element) return thing.word;
    }
    return element;
}

// A line's routing rule by what it routes: the number it names, else its place among the rules.
std::string line_rule_name(pugi::xml_node rule) {
    const std::string_view data = own_text(rule, "Data");
    if (!data.empty()) return fmt::format("rule for {}", data);
    std::size_t place = 1;
    for (pugi::xml_node before = rule.previous_sibling(); before; before = before.previous_sibling()) {
        if (before.type() == pugi::node_element && without_namespace_prefix(before.name()) == without_namespace_prefix(rule.name())) ++place;
    }
    return fmt::format("rule {}", place);
}

// "Parent/Element" for an element with an element above it, else its own name.
std::string holder_of(pugi::xml_node element) {
    const pugi::xml_node parent = element.parent();
    if (parent.type() != pugi::node_element) return std::string(without_namespace_prefix(element.name()));
    return fmt::format("{}/{}", without_namespace_prefix(parent.name()), without_namespace_prefix(element.name()));
}

// The element at or above this one that names a thing, with what names it; none for none. A
// line's rule is named within its line, and stands for the thing itself.
std::optional<std::pair<pugi::xml_node, std::string>> named_thing(pugi::xml_node element) {
    std::string rule;
    pugi::xml_node rule_node;
    for (pugi::xml_node node = element; node && node.type() == pugi::node_element; node = node.parent()) {
        const std::string_view kind = without_namespace_prefix(node.name());
        if (kind == "ExternalLineRule" && rule.empty()) {
            rule = line_rule_name(node);
            rule_node = node;
            continue;
        }
        std::string thing;
        if (const std::string_view number = own_text(node, "Number"); !number.empty()) {
            const std::string_view name = own_text(node, "Name");
            thing = name.empty() ? fmt::format("{} {}", thing_word(kind), number)
                                 : fmt::format("{} {} {}", thing_word(kind), number, name);
        } else if (const std::string_view name = own_text(node, "Name"); !name.empty()) {
            thing = kind == "Group" && name == "__DEFAULT__" ? std::string("the office's hours")
                                                              : fmt::format("{} {}", thing_word(kind), name);
        } else {
            continue;
        }
        if (!rule.empty()) thing = fmt::format("{}'s {}", thing, rule);
        return std::pair{rule.empty() ? node : rule_node, quoted_in_note(thing)};
    }
    return std::nullopt;
}

class UnreadWalk {
public:
    explicit UnreadWalk(const XmlLedger& ledger) : ledger_(ledger) {}

    void attributes_of(pugi::xml_node element) {
        for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
            if (!ledger_.is_read(attribute) && !is_markup(attribute)) {
                count(element, without_namespace_prefix(attribute.name()), true);
            }
        }
    }

    void children_of(pugi::xml_node element) {
        for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element || ledger_.is_whole(child)) continue;
            if (!ledger_.is_read(child)) {
                if (holds_something(child)) count(element, without_namespace_prefix(child.name()), false);
                continue;
            }
            attributes_of(child);
            children_of(child);
        }
    }

    std::vector<UnreadPart> parts() && { return std::move(parts_); }

private:
    // One more of the part held by `element`, in the thing `element` belongs to.
    void count(pugi::xml_node element, std::string_view name, bool attribute) {
        const std::string holder = holder_of(element);
        const auto thing = named_thing(element);
        const std::string owner = thing ? thing->second : std::string("the configuration");
        // Where below the thing the part stood, when not directly in it: the holding element.
        const std::string within =
            thing && thing->first != element ? std::string(without_namespace_prefix(element.name())) : std::string();
        auto found = std::find_if(parts_.begin(), parts_.end(), [&](const UnreadPart& part) {
            return part.attribute == attribute && part.name == name && part.holder == holder && part.within == within;
        });
        if (found == parts_.end()) {
            found = parts_.insert(parts_.end(), {.holder = holder,
                                                 .name = std::string(name),
                                                 .attribute = attribute,
                                                 .count = 0,
                                                 .owners = {},
                                                 .within = within});
        }
        ++found->count;
        if (std::find(found->owners.begin(), found->owners.end(), owner) == found->owners.end()) {
            found->owners.push_back(owner);
        }
    }

    const XmlLedger& ledger_;
    std::vector<UnreadPart> parts_;
};

}  // namespace

void XmlLedger::mark_read(pugi::xml_node element) {
    for (pugi::xml_node node = element; node && node.type() == pugi::node_element; node = node.parent()) {
        if (!read_.insert(node.internal_object()).second) return;  // what is above was marked with it
    }
}

void XmlLedger::mark_attribute(pugi::xml_attribute attribute, pugi::xml_node element) {
    attributes_.insert(attribute.internal_object());
    mark_read(element);
}

void XmlLedger::mark_whole(pugi::xml_node element) {
    if (!element) return;
    whole_.insert(element.internal_object());
    mark_read(element);
}

XmlLedgerScope::XmlLedgerScope(XmlLedger& ledger) { open_ledger = &ledger; }

XmlLedgerScope::~XmlLedgerScope() { open_ledger = nullptr; }

XmlLedger* open_xml_ledger() { return open_ledger; }

void account_for(pugi::xml_node element) {
    if (open_ledger && element.type() == pugi::node_element) open_ledger->mark_whole(element);
}

std::string owner_of(pugi::xml_node element) {
    const auto thing = named_thing(element);
    return thing ? thing->second : std::string("the configuration");
}

std::vector<UnreadPart> unread_parts(const XmlLedger& ledger, pugi::xml_node root) {
    UnreadWalk walk(ledger);
    if (!root || ledger.is_whole(root)) return {};
    if (!ledger.is_read(root)) {
        if (!holds_something(root)) return {};
        return {{.holder = "",
                 .name = std::string(without_namespace_prefix(root.name())),
                 .attribute = false,
                 .count = 1,
                 .owners = {"the document"},
                 .within = {}}};
    }
    walk.attributes_of(root);
    walk.children_of(root);
    return std::move(walk).parts();
}

}  // namespace quolix::moving
