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

// One note for each kind of element that holds what the reading never looked at, naming what it
// held: nothing the configuration says is passed over in silence.
void note_unread(const XmlLedger& ledger, XmlElement root, Plan& plan) {
    std::vector<std::pair<std::string, std::vector<std::string>>> by_holder;
    for (const UnreadPart& part : unread_parts(ledger, root)) {
        auto holder = std::find_if(by_holder.begin(), by_holder.end(),
                                   [&](const auto& entry) { return entry.first == part.holder; });
        if (holder == by_holder.end()) holder = by_holder.insert(by_holder.end(), {part.holder, {}});
        std::string item = part.attribute ? fmt::format("the attribute {}", part.name) : part.name;
        if (part.count > 1) item += fmt::format(" ({} times)", part.count);
        holder->second.push_back(std::move(item));
    }
    for (const auto& [holder, items] : by_holder) {
        plan.skipped.push_back(fmt::format(
            "{} in the configuration held {}, which this system does not read, so nothing of {} came over",
            holder.empty() ? "the document" : holder, fmt::join(items, ", "), items.size() == 1 ? "it" : "them"));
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
