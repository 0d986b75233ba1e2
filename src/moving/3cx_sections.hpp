#pragma once
// The sections of the 3CX reader, each carrying one kind of thing from the tenant into the plan.
// They only append steps and notes; none refuses. The reader runs them in a fixed order, since
// later sections read what earlier ones put into the plan.

#include "moving/3cx_context.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

// Parking, fax, conference and special-menu numbers, which have no counterpart here: notes only.
void note_3cx_without_equivalent(const TenantContext& context, Plan& plan);
// Extensions with their facts, and voicemail for everybody when any had a mailbox.
void read_3cx_extensions(const TenantContext& context, Plan& plan);
// VoIP providers as trunks; other gateways as notes.
void read_3cx_gateways(const TenantContext& context, Plan& plan);
// Outbound rules as routes out over the trunks made before.
void read_3cx_outbound_rules(const TenantContext& context, Plan& plan);
// Ring groups and queues with their members where the plan creates them.
void read_3cx_ring_groups(const TenantContext& context, Plan& plan);
void read_3cx_queues(const TenantContext& context, Plan& plan);
// At most one note on where the element's `Destination` sent a call nobody answered, ending in
// what happens here instead (`here`, a clause beginning "here"); `description` names the thing
// ("queue 820").
void note_nobody_answered(XmlElement element, std::string_view description, std::string_view here, Plan& plan);
// Menus with their announcements and keys.
void read_3cx_menus(const TenantContext& context, Plan& plan);
// The office hours as the Standard schedule's hours (in 3cx_office_hours.hpp).
void carry_office_hours(const TenantContext& context, Plan& plan);
// Office holidays as days off.
void read_3cx_holidays(const TenantContext& context, Plan& plan);
// External lines' numbers as inbound numbers; runs last, as it reads every step before it.
void read_3cx_lines(const TenantContext& context, Plan& plan);

}  // namespace quolix::moving
