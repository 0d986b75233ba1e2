/*
 * Answers the reads that fetch one configured thing by its key. A table ties each operation id to
 * the path parameter holding the key, the snapshot part to load and a function that finds the
 * record and writes it as JSON. `key_read_handler` looks up the row and returns a handler bound to
 * it; on a request, the handler loads that part alone, runs the function and answers with the
 * JSON, a not-found answer or the halt.
 */
#include "api/key_reads.hpp"

#include <array>
#include <string>

#include "api/action_bridge.hpp"
#include "api/api_builders.hpp"
#include "api/lookup.hpp"
#include "snapshot/load_parts.hpp"

namespace quolix::api {
namespace {

// The thing's JSON, none when no record has the key, or the 503 when its list could not be read.
using FindThing = OrHalt<std::optional<Json>> (*)(const Snapshot&, const std::string& key);

// The row's `find` may read only the list that `part` loads, because nothing else is requested for
// it. It is a plain function pointer, so the lambdas in the table cannot capture anything.
struct KeyRead {
    std::string_view id;
    std::string_view parameter;  // the path parameter that holds the key
    std::string_view kind;
    FindThing find;
    // The one part that holds the thing: all that is read for it.
    SnapshotPart part;
};

// The first record whose key field holds exactly `key`, built and written.
template <class Record, class Builder>
OrHalt<std::optional<Json>> first(const Snapshot& snapshot, const std::vector<Record>& records,
                                  std::string Record::*field, const std::string& key, Builder build) {
    // Three outcomes stay apart: a halt when the list could not be read, a null pointer when no
    // record has the key, and the record itself.
    OrHalt<const Record*> found = find_in(snapshot, records, field, key);
    if (!found) return found.halt();
    if (found.value() == nullptr) return std::optional<Json>();
    return std::optional<Json>(to_json(build(*found.value())));
}

// The size must equal the number of rows: one row too many does not compile, while one too few
// leaves an empty row with a null `find`.
constexpr std::array<KeyRead, 10> key_reads = {{
    {"get_extension", "extension", kind::extension,
     [](const Snapshot& s, const std::string& key) {
         return first(s, s.endpoints, &EndpointRecord::extension, key, extension_from_record);
     },
     SnapshotPart::extensions},
    {"get_trunk", "name", kind::trunk,
     [](const Snapshot& s, const std::string& key) { return first(s, s.trunks, &TrunkRecord::name, key, trunk_from_record); },
     SnapshotPart::trunks},
    {"get_route", "pattern", kind::route,
     [](const Snapshot& s, const std::string& key) {
         return first(s, s.outbound, &OutboundRecord::pattern, key, route_from_record);
     },
     SnapshotPart::outbound_routes},
    {"get_number", "did", kind::number,
     [](const Snapshot& s, const std::string& key) {
         // The number from the path goes through `did_from_path` before it is compared; the other
         // rows compare the key as it came. A not-found answer still names the key from the path.
         return first(s, s.inbound, &InboundRecord::did, did_from_path(key), number_from_record);
     },
     SnapshotPart::inbound_numbers},
    {"get_group", "number", kind::group,
     [](const Snapshot& s, const std::string& key) { return first(s, s.groups, &GroupRecord::number, key, group_from_record); },
     SnapshotPart::ring_groups},
    {"get_queue", "number", kind::queue,
     [](const Snapshot& s, const std::string& key) { return first(s, s.queues, &QueueRecord::number, key, queue_from_record); },
     SnapshotPart::queues},
    {"get_menu", "number", kind::menu,
     [](const Snapshot& s, const std::string& key) { return first(s, s.menus, &MenuRecord::number, key, menu_from_record); },
     SnapshotPart::menus},
    {"get_schedule", "name", kind::schedule,
     [](const Snapshot& s, const std::string& key) {
         return first(s, s.schedules, &ScheduleRecord::name, key, schedule_from_record);
     },
     SnapshotPart::schedules},
    {"get_holiday", "name", kind::holiday,
     [](const Snapshot& s, const std::string& key) {
         return first(s, s.holidays, &HolidayRecord::name, key, holiday_from_record);
     },
     SnapshotPart::days_off},
    {"get_person", "username", kind::person,
     [](const Snapshot& s, const std::string& key) {
         return first(s, s.users, &UserRecord::username, key, person_from_record);
     },
     SnapshotPart::people},
}};

// The key is taken by value because the coroutine keeps using it after the load suspends. The row
// is passed as a pointer into the static table, which outlives every request.
Task<web::Response> answer_key_read(std::shared_ptr<AppState> state, const KeyRead* read, std::string key) {
    OrHalt<std::optional<Json>> thing = read->find(co_await load_snapshot_parts(*state, {.parts = {read->part}}), key);
    // The halt is ruled out first, since only then is there a value to look at; an empty value
    // after that means that no record has the key.
    if (!thing) co_return answer_halt(thing.halt());
    if (!thing.value()) co_return answer_halt(not_found(read->kind, key));
    co_return answer_value(*thing.value());
}

}  // namespace

// None means that the id is not one of these reads.
std::optional<ApiHandler> key_read_handler(std::string_view id) {
    for (const KeyRead& read : key_reads) {
        if (read.id != id) continue;
        // `read` refers to a row of the table, so the captured address stays valid after the loop
        // ends. The parameter is copied out of the request before the coroutine starts, which
        // therefore never holds the request.
        return [read = &read](std::shared_ptr<AppState> state, web::Request& request) {
            return answer_key_read(std::move(state), read, request.param(read->parameter));
        };
    }
    return std::nullopt;
}

}  // namespace quolix::api
