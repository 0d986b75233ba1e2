#include "moving/3cx_reader.hpp"

#include <array>
#include <chrono>

#include <fmt/format.h>

#include "moving/3cx_departments.hpp"
#include "moving/3cx_depth.hpp"
#include "moving/3cx_office_hours.hpp"
#include "moving/3cx_sections.hpp"
#include "moving/plan.hpp"
#include "moving/plan_names.hpp"
#include "moving/plan_whole.hpp"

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

    const TenantContext context = build_tenant_context(root, tenant, member_names, today);
    Plan plan;
    for (Section section : sections) section(context, plan);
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
