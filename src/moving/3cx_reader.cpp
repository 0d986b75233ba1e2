#include "moving/3cx_reader.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>
#include <chrono>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "moving/3cx_departments.hpp"
#include "moving/3cx_depth.hpp"
#include "moving/3cx_office_hours.hpp"
#include "moving/3cx_sections.hpp"
#include "moving/plan.hpp"
#include "moving/plan_names.hpp"
#include "moving/plan_whole.hpp"
#include "moving/xml_ledger.hpp"

namespace quolix::moving {
namespace {

// Deeper than any configuration 3CX writes; the limit also bounds the parser's work.
constexpr std::size_t deepest_allowed = 200;

using Section = void (*)(const TenantContext&, Plan&);

// Things without an equivalent first, so their notes open the list; the gateways before the
// outbound rules that go out over them; the lines last, as they read every step made before.
constexpr std::array<Section, 11> sections = {
    note_3cx_without_equivalent, read_3cx_extensions, read_3cx_gateways,         read_3cx_outbound_rules,
    read_3cx_ring_groups,        read_3cx_queues,     read_3cx_menus,            carry_office_hours,
    note_3cx_department_hours,   read_3cx_holidays,   read_3cx_lines,
};

// Only the first tenant is read: the others are named, with everything they hold.
void note_other_tenants(XmlElement first, Plan& plan) {
    std::vector<std::string> others;
    for (XmlElement tenant = first.next_sibling(); tenant; tenant = tenant.next_sibling()) {
        if (!is_element_named(tenant, "Tenant")) continue;
        account_for(tenant);
        const std::string_view name = child_text(tenant, "Name");
        others.push_back(name.empty() ? fmt::format("tenant {}", others.size() + 2) : fmt::format("tenant {}", name));
    }
    if (others.empty()) return;
    plan.skipped.push_back(fmt::format(
        "the configuration holds more than one tenant, and only the first was read: nothing of {} came over",
        fmt::join(others, ", ")));
}

// The most things one note on what was not read names; the rest are counted.
constexpr std::size_t most_owners_named = 20;

// The things that held an unread part, as a list: the rules of one line that are named by their
// numbers are named together ("line 10000's rules for 101, 0301"), the rest one by one, the
// first most_owners_named of them and the rest counted.
std::string owners_in_words(const std::vector<std::string>& owners) {
    constexpr std::string_view rule_for = "'s rule for ";
    std::vector<std::pair<std::string, std::vector<std::string>>> listed;
    for (const std::string& owner : owners) {
        const std::size_t at = owner.find(rule_for);
        const std::string line = at == std::string::npos ? owner : owner.substr(0, at);
        if (at != std::string::npos && !listed.empty() && listed.back().first == line && !listed.back().second.empty()) {
            listed.back().second.push_back(owner.substr(at + rule_for.size()));
            continue;
        }
        listed.push_back({line, {}});
        if (at != std::string::npos) listed.back().second.push_back(owner.substr(at + rule_for.size()));
    }
    std::vector<std::string> words;
    for (const auto& [thing, rules] : listed) {
        if (rules.empty()) {
            words.push_back(thing);
        } else {
            const std::string last = rules.back();
            const std::string before = fmt::format("{}", fmt::join(rules.begin(), rules.end() - 1, ", "));
            words.push_back(rules.size() == 1 ? fmt::format("{}'s rule for {}", thing, last)
                                              : fmt::format("{}'s rules for {} and {}", thing, before, last));
        }
    }
    const std::size_t more = words.size() > most_owners_named ? words.size() - most_owners_named : 0;
    words.resize(words.size() - more);
    if (more > 0) words.push_back(fmt::format("{} more", more));
    return fmt::format("{}", fmt::join(words, ", "));
}

// One note for each set of things that held what the reading never looked at, naming the things
// as a person knows them and what of them was not read: nothing the configuration says is passed
// over in silence, and each note says where to look.
void note_unread(const XmlLedger& ledger, XmlElement root, Plan& plan) {
    std::vector<std::pair<std::string, std::vector<std::string>>> by_owners;
    for (const UnreadPart& part : unread_parts(ledger, root)) {
        const std::string owned = owners_in_words(part.owners);
        auto group = std::find_if(by_owners.begin(), by_owners.end(),
                                  [&](const auto& entry) { return entry.first == owned; });
        if (group == by_owners.end()) group = by_owners.insert(by_owners.end(), {owned, {}});
        std::string item = part.attribute ? fmt::format("the attribute {}", part.name) : part.name;
        if (!part.within.empty()) item += fmt::format(" {} {}", part.attribute ? "on" : "in", part.within);
        if (part.count > part.owners.size()) item += fmt::format(" ({} times)", part.count);
        group->second.push_back(std::move(item));
    }
    for (const auto& [owners, items] : by_owners) {
        const std::string where =
            owners == "the configuration" ? owners : fmt::format("{} in the configuration", owners);
        plan.skipped.push_back(fmt::format("{} held {}, which this system does not read, so nothing of {} came over",
                                           where, fmt::join(items, ", "), items.size() == 1 ? "it" : "them"));
    }
}

}  // namespace

Result<Plan> read_3cx_configuration(std::string text, const std::vector<std::string>& member_names,
                                    std::chrono::year_month_day today) {
    if (deepest_nesting(text) > deepest_allowed) {
        return Error::sentence(
            fmt::format("the configuration nests more than {} elements deep, which no 3CX writes", deepest_allowed));
    }
    auto document = parse_xml(std::move(text));
    if (!document) return Error::sentence(fmt::format("the configuration is not XML: {}", document.error().text()));

    const XmlElement root = document->root();
    if (local_name(root) != "PhoneSystem") {
        return Error::sentence("the configuration is XML, but not a 3CX one: its root is not <PhoneSystem>");
    }
    const XmlElement tenant = child_element(child_element(root, "Tenants"), "Tenant");
    if (!tenant) return Error::sentence("the configuration has no <Tenant> in it");

    // Every lookup from here on marks what it reads, so that what none read can be named.
    XmlLedger ledger;
    Plan plan;
    {
        const XmlLedgerScope reading(ledger);
        ledger.mark_read(tenant);  // found, with the root and Tenants above it
        const TenantContext context = build_tenant_context(root, tenant, member_names, today);
        for (Section section : sections) section(context, plan);
        note_other_tenants(tenant, plan);
    }
    note_unread(ledger, root, plan);
    settle_whole_plan(plan);
    sort_steps(plan);
    fit_plan_names(plan);
    return plan;
}

std::chrono::year_month_day current_day() {
    using namespace std::chrono;
    const auto today = floor<days>(system_clock::now());
    return year_month_day(today < sys_days{} ? sys_days{} : today);
}

}  // namespace quolix::moving
