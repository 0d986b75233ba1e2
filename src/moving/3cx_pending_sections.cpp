// The sections of the 3CX reader that are not built yet. Each says in a note that the things of
// its kind stayed behind, when the configuration has any, so that nothing goes missing silently.

#include <fmt/format.h>

#include "moving/3cx_access.hpp"
#include "moving/3cx_sections.hpp"

namespace quolix::moving {
namespace {

void note_not_read(bool present, std::string_view things, Plan& plan) {
    if (!present) return;
    plan.skipped.push_back(
        fmt::format("the {} of this configuration did not come over: reading them is not part of this build yet", things));
}

bool has_dn(const TenantContext& context, std::string_view kind) { return !dn_children(context.tenant, kind).empty(); }

}  // namespace

// FIXME: ring groups are not read yet.
void read_3cx_ring_groups(const TenantContext& context, Plan& plan) {
    note_not_read(has_dn(context, "RingGroup"), "ring groups", plan);
}

// FIXME: queues are not read yet.
void read_3cx_queues(const TenantContext& context, Plan& plan) { note_not_read(has_dn(context, "Queue"), "queues", plan); }

// FIXME: menus are not read yet.
void read_3cx_menus(const TenantContext& context, Plan& plan) { note_not_read(has_dn(context, "IVR"), "menus", plan); }

// FIXME: office holidays are not read yet.
void read_3cx_holidays(const TenantContext& context, Plan& plan) {
    bool any = false;
    for (XmlElement group : named_children(child_element(context.tenant, "Groups"), "Group")) {
        any = any || !named_children(child_element(group, "OfficeHolidays"), "OfficeHoliday").empty();
    }
    note_not_read(any, "office holidays", plan);
}

}  // namespace quolix::moving
