#include "moving/xml_ledger.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/text.hpp"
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

// "Parent/Element" for an element with an element above it, else its own name.
std::string holder_of(pugi::xml_node element) {
    const pugi::xml_node parent = element.parent();
    if (parent.type() != pugi::node_element) return std::string(without_namespace_prefix(element.name()));
    return fmt::format("{}/{}", without_namespace_prefix(parent.name()), without_namespace_prefix(element.name()));
}

class UnreadWalk {
public:
    explicit UnreadWalk(const XmlLedger& ledger) : ledger_(ledger) {}

    void attributes_of(pugi::xml_node element) {
        for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
            if (!ledger_.is_read(attribute) && !is_markup(attribute)) {
                count(holder_of(element), without_namespace_prefix(attribute.name()), true);
            }
        }
    }

    void children_of(pugi::xml_node element) {
        for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element || ledger_.is_whole(child)) continue;
            if (!ledger_.is_read(child)) {
                if (holds_something(child)) count(holder_of(element), without_namespace_prefix(child.name()), false);
                continue;
            }
            attributes_of(child);
            children_of(child);
        }
    }

    std::vector<UnreadPart> parts() && { return std::move(parts_); }

private:
    void count(std::string holder, std::string_view name, bool attribute) {
        auto found = std::find_if(parts_.begin(), parts_.end(), [&](const UnreadPart& part) {
            return part.attribute == attribute && part.name == name && part.holder == holder;
        });
        if (found == parts_.end()) {
            parts_.push_back(
                {.holder = std::move(holder), .name = std::string(name), .attribute = attribute, .count = 1});
        } else {
            ++found->count;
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

std::vector<UnreadPart> unread_parts(const XmlLedger& ledger, pugi::xml_node root) {
    UnreadWalk walk(ledger);
    if (!root || ledger.is_whole(root)) return {};
    if (!ledger.is_read(root)) {
        if (!holds_something(root)) return {};
        return {{.holder = "", .name = std::string(without_namespace_prefix(root.name())), .attribute = false, .count = 1}};
    }
    walk.attributes_of(root);
    walk.children_of(root);
    return std::move(walk).parts();
}

}  // namespace quolix::moving
