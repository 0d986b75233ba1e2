#pragma once
// The sections of the FreePBX reader, in the order the frame runs them. Each reads its tables of
// the dump and only appends steps and notes to the plan under construction.

#include <set>
#include <string>

#include "moving/freepbx_context.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

// Extensions with their passwords, recording choices and caller numbers, then voicemail.
void read_extensions(const DumpContext& context, Plan& plan);

// SIP and PJSIP trunks. Runs before the outbound routes, which find the trunks among its steps.
void read_trunks(const DumpContext& context, Plan& plan);

// Ring groups with their ring time, recording choice and members.
void read_ring_groups(const DumpContext& context, Plan& plan);

// Notes the text a ring group or queue (`thing`, "queue 700") put in front of a caller's name
// ("grppre"), which here is not: the phones no longer tell which of them rang.
void note_name_prefix(const RowMap& row, std::string_view thing, Plan& plan);

// Call queues with their strategy, longest wait and agents.
void read_queues(const DumpContext& context, Plan& plan);

// Menus with their announcement, fallbacks and keys.
void read_menus(const DumpContext& context, Plan& plan);

// Paging groups and follow-me lists, which this system does not have: a note each.
void read_paging_and_follow_me(const DumpContext& context, Plan& plan);

// Conference rooms, parking lots and FreePBX's short codes, which this system does not have: a
// note for each kind, naming them.
void read_features(const DumpContext& context, Plan& plan);

// Inbound routes, each with its greeting, target and schedule. Runs after the time conditions
// were read into schedules.
void read_inbound_routes(const DumpContext& context, Plan& plan);

// The numbers ("(any)" for the catch-all) that read_inbound_routes will carry into the plan as
// it stands, found by reading them into a copy of it; the plan itself is not changed.
struct InboundCarried {
    std::set<std::string, std::less<>> numbers;
    // Those among them whose schedule sends a day off on to what they ring on any other day.
    std::set<std::string, std::less<>> open_on_days_off;
};
InboundCarried inbound_numbers_carried(const DumpContext& context, const Plan& plan);

}  // namespace quolix::moving
