// Reads any bytes as a 3CX configuration and runs every lookup of the 3CX reader over the root,
// the tenant, its DN and every element of the tree, with the names the sections ask for.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "moving/3cx_lookups.hpp"
#include "moving/3cx_outbound_rules.hpp"
#include "moving/xml_tree.hpp"

namespace {

using namespace quolix::moving;

constexpr std::string_view names[] = {"Number", "Name", "Gateway", "Internal", "DN", "Tenant", "Priority", "From",
                                      "To", "ParkExtension", "FaxExtension", "SpecialMenu", "Group", "Available"};

// Adds up the sizes and yes-or-no answers of the lookups, only so that each result is used; the
// sum itself means nothing. The caller does not check whether a tenant or DN was found, so the
// lookups also run on whatever child_element gives for a missing one.
std::size_t look_into(XmlElement element) {
    std::size_t seen = 0;
    for (std::string_view name : names) {
        seen += child_text(element, name).size();
        seen += special_numbers(element, name).size();
        seen += line_of_provider(element, name).empty() ? 0 : 1;
        seen += is_internal_gateway(element, name) ? 1 : 0;
        seen += profile_named(element, name).empty() ? 0 : 1;
        seen += split_list(child_text(element, name)).size();
        seen += parse_lengths(child_text(element, name)).size();
    }
    seen += from_user_param(element).empty() ? 0 : 1;
    seen += default_group(element).empty() ? 0 : 1;
    seen += line_rule_elements(element).size();
    seen += period_texts(day_periods(element)).size();
    seen += begin_and_end(element) ? 1 : 0;
    // The walk keeps its own position and next_device_gateway moves it on, so the member loop
    // below needs a fresh walk to begin at the first child again.
    ChildWalk gateways(element);
    while (next_device_gateway(gateways)) ++seen;
    ChildWalk members(element);
    while (auto dn = next_member_dn(members)) seen += dn->size();
    // Empty again for each element, so numbers met in one element do not count as known in the
    // next.
    NumberSet numbers;
    seen += new_numbers(split_list(child_text(element, "DIDNumbers")), numbers).size();

    auto rules = outbound_rule_elements(element);
    order_by_priority(rules);
    for (XmlElement rule : rules) {
        const auto ranges = dn_range_texts(child_element(rule, "DNRanges"));
        const auto departments = department_names(child_element(rule, "DNGroups"));
        seen += rule_scope_texts(ranges, departments).size();
        seen += gateway_routes(child_element(rule, "OutboundRoutes")).size();
        seen += owned_texts(split_list(child_text(rule, "Prefix"))).size();
    }
    // The loop above runs only where rules were found; calling its readers on the element itself
    // reaches them without any.
    seen += dn_range_texts(element).size() + department_names(element).size() + gateway_routes(element).size();
    // Only the lowest bit, so a negative or huge priority still adds just 0 or 1.
    seen += static_cast<std::size_t>(rule_priority(element) & 1);
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Copied with its length, as the fuzzer's bytes end without a NUL and may hold some. The
    // elements below point into this document, so it must outlive them.
    auto document = parse_xml(std::string(reinterpret_cast<const char*>(data), size));
    if (!document) return 0;
    const XmlElement root = document->root();
    const XmlElement tenant = child_element(child_element(root, "Tenants"), "Tenant");
    std::size_t seen = look_into(root) + look_into(tenant) + look_into(child_element(tenant, "DN"));

    // Every element of the tree, walked without recursion.
    std::vector<std::string> member_names;
    // Goes down to the first child, else climbs until a node has a next sibling. With a as root,
    // holding b and d, and c inside b, the order is a, b, c, d. Recursion would let deeply nested
    // input exhaust the stack.
    for (pugi::xml_node node = root; node;) {
        if (node.type() == pugi::node_element) {
            seen += look_into(node);
            member_names.emplace_back(child_text(node, "PromptFilename"));
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && node != root && !node.next_sibling()) node = node.parent();
        // Back at the root everything below it was visited; going on would leave the tree for the
        // root's own siblings.
        if (!node || node == root) break;
        node = node.next_sibling();
    }
    // Each name looked for among all, bounded so that one input stays quick.
    for (std::size_t i = 0; i < member_names.size() && i < 64; ++i) {
        // With 1000 elements this makes 64 searches through 1000 names instead of 1000.
        seen += backup_members_named(member_names, member_names[i]).size();
    }
    return seen == static_cast<std::size_t>(-1) ? 1 : 0;
}
