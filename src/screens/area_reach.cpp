/*
 * Decides how much of the office has to be loaded for one screen. A table by kind of area names
 * the snapshot parts and folders its sections show; on top come the additions for a signed-in
 * person. An absent snapshot reach means that everything is loaded, so it must not be confused
 * with an empty one.
 */
#include "screens/area_reach.hpp"

#include <utility>

namespace quolix {
namespace {

using Part = SnapshotPart;

// The sections of an area and what they show; a thing's screen reads every list but the calls,
// for the choices of its forms name any of them.
SnapshotReach sections_reach(const Area& area) {
    switch (area.kind) {
    case AreaKind::extensions: return {.parts = {Part::extensions, Part::settings}};
    case AreaKind::calls: return {.parts = {Part::calls, Part::queues, Part::settings}};
    case AreaKind::board: return {.parts = {Part::queues}, .queue_figures = true};
    case AreaKind::schedules: return {.parts = {Part::schedules, Part::inbound_numbers}, .folders = {.sounds = true}};
    case AreaKind::coming_in:
        return {.parts = {Part::inbound_numbers, Part::days_off, Part::schedules, Part::extensions, Part::ring_groups,
                          Part::menus, Part::queues, Part::settings},
                .folders = {.sounds = true}};
    case AreaKind::getting_out: return {.parts = {Part::trunks, Part::outbound_routes}};
    case AreaKind::groups: return {.parts = {Part::ring_groups}};
    case AreaKind::queues:
        return {.parts = {Part::queues, Part::callbacks, Part::settings}, .folders = {.sounds = true}};
    case AreaKind::menus: return {.parts = {Part::menus}, .folders = {.sounds = true}};
    case AreaKind::people: return {.parts = {Part::people, Part::extensions}};
    case AreaKind::recording: return {.parts = {Part::extensions, Part::settings, Part::retention}};
    case AreaKind::messages: return {.parts = {Part::settings}, .folders = {.spool = true}};
    case AreaKind::keeping: return {.parts = {Part::retention, Part::settings}, .folders = {.backups = true}};
    case AreaKind::move: return {.folders = {.move = true}};
    // A thing's screen lands here, and so would a kind without a case of its own: it would load
    // more than it needs rather than miss data.
    default: {
        SnapshotReach every_list{.folders = {.sounds = true, .spool = true}};
        for (Part part : every_snapshot_part) {
            // Skipping the calls here means that a part newly added to the list of all parts is
            // read without a change to this loop.
            if (part != Part::calls) every_list.parts.push_back(part);
        }
        return every_list;
    }
    }
}

}  // namespace

AreaReach area_reach(const Area& area, bool for_person) {
    // Returns before the table is asked, leaving the snapshot unset. These two also want the
    // findings, which no other area does.
    if (area.kind == AreaKind::overview || area.kind == AreaKind::everything) {
        return {.findings = true, .alert_host = true};
    }
    SnapshotReach reach = sections_reach(area);
    // Adds to what the area reads and takes nothing away. For a person on the board that makes the
    // queues and their figures, plus the counts, the spool and the move folder.
    if (for_person) {
        reach.counts = true;
        reach.folders.spool = true;
        reach.folders.move = true;
    }
    // Of the areas with a narrowed reach, just the messages ask for the alert host.
    return {.snapshot = std::move(reach), .alert_host = area.kind == AreaKind::messages};
}

}  // namespace quolix
