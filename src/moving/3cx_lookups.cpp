/*
 * Finds elements and texts in a 3CX configuration by looking only at the direct children of the
 * element it is given, in document order. Lookups for one element go through a shared search that
 * stops at the first match and gives an empty element when there is none, while those for several
 * gather every match. The two functions that take a ChildWalk move the caller's walk forward, so
 * repeated calls go through the children one after another. The remaining helpers split, filter
 * and format text, and the views they return do not own their characters.
 */
#include "moving/3cx_lookups.hpp"

#include <fmt/format.h>

#include "core/text.hpp"

namespace quolix::moving {
namespace {

// The comparison is exact, so a gateway marked "true" or "1" does not count as internal.
constexpr std::string_view internal_mark = "True";

// The first child named `name` for which `wanted` holds.
template <class Wanted>
XmlElement first_child_where(XmlElement parent, std::string_view name, Wanted wanted) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (is_element_named(child, name) && wanted(child)) return child;
    }
    return {};
}

bool is_internal(XmlElement gateway) { return child_text(gateway, "Internal") == internal_mark; }

// Folds only A to Z, whatever the locale; the bytes of other UTF-8 letters stay as they are and
// must match exactly.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::vector<XmlElement> named_children(XmlElement parent, std::string_view name) {
    std::vector<XmlElement> children;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (is_element_named(child, name)) children.push_back(child);
    }
    return children;
}

std::vector<std::string_view> special_numbers(XmlElement parent, std::string_view kind) {
    std::vector<std::string_view> numbers;
    for (XmlElement child : named_children(parent, kind)) numbers.push_back(child_text(child, "Number"));
    return numbers;
}

XmlElement line_of_provider(XmlElement parent, std::string_view wanted) {
    return first_child_where(parent, "ExternalLine", [&](XmlElement line) { return child_text(line, "Gateway") == wanted; });
}

XmlElement from_user_param(XmlElement parent) {
    return first_child_where(parent, "OutboundParam", [](XmlElement param) {
        // A param without the attribute yields an empty optional, which never equals a filled one,
        // so it is passed over.
        return attribute_value(param, "ParamName") == std::optional<std::string_view>("FromUserPart");
    });
}

bool is_internal_gateway(XmlElement parent, std::string_view wanted) {
    return !first_child_where(parent, "Gateway", [&](XmlElement gateway) {
                // Both conditions must hold for the same element; where several gateways share a
                // name, one marked internal is enough.
                return child_text(gateway, "Name") == wanted && is_internal(gateway);
            }).empty();
}

XmlElement next_device_gateway(ChildWalk& walk) {
    for (XmlElement gateway = walk.next_named("Gateway"); gateway; gateway = walk.next_named("Gateway")) {
        // Internal gateways are used up by the walk as they are skipped, so a later call does not
        // meet them again.
        if (!is_internal(gateway)) return gateway;
    }
    return {};
}

std::vector<XmlElement> line_rule_elements(XmlElement parent) { return named_children(parent, "ExternalLineRule"); }

// Empty pieces are dropped: " 100, ,200," gives "100" and "200", and an empty text gives an empty
// list. The pieces point into the caller's text, which must outlive them.
std::vector<std::string_view> split_list(std::string_view text) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view piece = trim(text.substr(0, comma));
        if (!piece.empty()) pieces.push_back(piece);
        // This has to come before the prefix is removed: without a comma, npos + 1 wraps to 0,
        // nothing would be cut off and the loop would not end.
        if (comma == std::string_view::npos) return pieces;
        text.remove_prefix(comma + 1);
    }
}

// Marks what it returns as seen, so a number repeated within the list comes out once and a later
// call with the same set leaves it out. Only identical text counts as a repeat; two forms of one
// number both pass.
std::vector<std::string_view> new_numbers(const std::vector<std::string_view>& list, NumberSet& seen) {
    std::vector<std::string_view> taken;
    for (std::string_view number : list) {
        if (seen.emplace(number).second) taken.push_back(number);
    }
    return taken;
}

XmlElement profile_named(XmlElement parent, std::string_view wanted) {
    return first_child_where(parent, "FwdProfile", [&](XmlElement profile) { return child_text(profile, "Name") == wanted; });
}

XmlElement default_group(XmlElement parent) {
    return first_child_where(parent, "Group", [](XmlElement group) { return child_text(group, "Name") == "__DEFAULT__"; });
}

std::vector<TextPair> day_periods(XmlElement element) {
    std::vector<TextPair> periods;
    for (XmlElement period : named_children(element, "PeriodOfDay")) {
        // A period for which no pair of bounds can be read is left out, so the result can be
        // shorter than the list of elements.
        if (auto bounds = begin_and_end(period)) periods.push_back(*bounds);
    }
    return periods;
}

std::vector<std::string> period_texts(const std::vector<TextPair>& pairs) {
    std::vector<std::string> texts;
    texts.reserve(pairs.size());
    for (const auto& [start, end] : pairs) texts.push_back(fmt::format("{} to {}", start, end));
    return texts;
}

std::optional<std::string_view> next_member_dn(ChildWalk& walk) {
    for (XmlElement member = walk.next_named("Member"); member; member = walk.next_named("Member")) {
        if (auto dn = attribute_value(member, "DN")) return dn;
    }
    return std::nullopt;
}

// Matches the part after the last slash, without regard to ASCII case: "a/b/Info.XML" is kept for
// "info.xml". The views point into the strings of the caller's vector, so it must neither change
// nor go away while they are in use.
std::vector<std::string_view> backup_members_named(const std::vector<std::string>& names, std::string_view file) {
    std::vector<std::string_view> kept;
    for (const std::string& name : names) {
        if (starts_with(name, "Certificates/")) continue;
        const std::size_t slash = name.rfind('/');
        const std::string_view last = slash == std::string::npos ? std::string_view(name)
                                                                  : std::string_view(name).substr(slash + 1);
        if (equal_ignoring_ascii_case(last, file)) kept.push_back(name);
    }
    return kept;
}

}  // namespace quolix::moving
