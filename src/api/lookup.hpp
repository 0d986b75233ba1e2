#pragma once
// Finding a configured thing in one list of the snapshot by the key a path gave, the answer when
// that list could not be read, and the one translation of a path key: the catch-all inbound number.

#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "api/action_bridge.hpp"
#include "api/answers.hpp"
#include "snapshot/load_parts.hpp"
#include "snapshot/snapshot.hpp"

namespace quolix::api {

// 503 "Could not read the {part} from the database just now, ..." when the part's read failed, or
// none. An empty list read from a database that refused the query is not "nothing there": a client
// that keeps a copy would take it as removed.
std::optional<Halt> unread_halt(const Snapshot& snapshot, SnapshotPart part);
// That 503 for a part read on its own.
Halt unread_part_halt(SnapshotPart part);

// The part of the snapshot that holds the records of a kind.
template <class Record>
constexpr SnapshotPart part_holding();
template <> constexpr SnapshotPart part_holding<EndpointRecord>() { return SnapshotPart::extensions; }
template <> constexpr SnapshotPart part_holding<TrunkRecord>() { return SnapshotPart::trunks; }
template <> constexpr SnapshotPart part_holding<OutboundRecord>() { return SnapshotPart::outbound_routes; }
template <> constexpr SnapshotPart part_holding<InboundRecord>() { return SnapshotPart::inbound_numbers; }
template <> constexpr SnapshotPart part_holding<GroupRecord>() { return SnapshotPart::ring_groups; }
template <> constexpr SnapshotPart part_holding<QueueRecord>() { return SnapshotPart::queues; }
template <> constexpr SnapshotPart part_holding<MenuRecord>() { return SnapshotPart::menus; }
template <> constexpr SnapshotPart part_holding<ScheduleRecord>() { return SnapshotPart::schedules; }
template <> constexpr SnapshotPart part_holding<HolidayRecord>() { return SnapshotPart::days_off; }
template <> constexpr SnapshotPart part_holding<UserRecord>() { return SnapshotPart::people; }

// The one part that holds the records of a kind, as a narrow load reads it.
template <class Record>
SnapshotReach reach_of() {
    return {.parts = {part_holding<Record>()}};
}

// The first record whose key field holds exactly the bytes of `key` (no trimming, no case
// folding), or none.
template <class Record>
const Record* find_record(const std::vector<Record>& records, std::string Record::*field, std::string_view key) {
    for (const Record& record : records) {
        if (record.*field == key) return &record;
    }
    return nullptr;
}

// The first record of the snapshot's list whose key field holds exactly `key`; a null pointer when
// no record has it; the 503 of unread_halt when the list could not be read.
template <class Record>
OrHalt<const Record*> find_in(const Snapshot& snapshot, const std::vector<Record>& records,
                              std::string Record::*field, std::string_view key) {
    if (std::optional<Halt> unread = unread_halt(snapshot, part_holding<Record>())) return std::move(*unread);
    return find_record(records, field, key);
}

// The thing built from the first record with `key`; else `missing`, or the 503 of a list that
// could not be read after the sentences said so far.
template <class Record, class Build>
auto look_up_thing(const Snapshot& snapshot, const std::vector<Record>& records, std::string Record::*field,
                   std::string_view key, Build build, const Halt& missing, std::string_view said = {})
    -> OrHalt<decltype(build(std::declval<const Record&>()))> {
    OrHalt<const Record*> found = find_in(snapshot, records, field, key);
    if (!found) return joined_halt(said, found.halt());
    if (found.value() == nullptr) return missing;
    return build(*found.value());
}

// The catch-all inbound number has the empty did; a path writes it "any".
inline constexpr std::string_view catch_all_path = "any";

// The did as a path writes it: "any" for the catch-all, every other did as it is.
inline std::string did_for_path(std::string_view did) { return std::string(did.empty() ? catch_all_path : did); }

// The did a path names: exactly "any" is the catch-all, every other text means itself.
inline std::string did_from_path(std::string_view path) {
    return path == catch_all_path ? std::string() : std::string(path);
}

}  // namespace quolix::api
