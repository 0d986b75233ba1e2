/*
 * Holds the table that ties each kind of thing to its lookup, action noun, switch event, danger
 * text and screen part. Callers take the whole table or ask for one kind, and the second way uses
 * the kind's numeric value as the index, so the order of the rows is part of the contract. A row's
 * `holds` answers only whether a key exists; building the screen is left to the part it points to.
 * The rows keep just the addresses of the parts, so it does not matter in which order the
 * constants of the different files are initialised.
 */
#include "screens/thing_kinds.hpp"

#include <algorithm>

namespace quolix {
namespace {

// Whether the list holds a record whose key field equals the key exactly.
template <class Record>
bool holds_key(const std::vector<Record>& list, std::string Record::*field, std::string_view key) {
    return find_by_key(list, field, key) != nullptr;
}

// Messages need their own test because their key joins two fields, and `holds_key` compares a
// single one. It accepts the same keys as `find_message` in the message screen, without building a
// joined string for each record.
bool holds_message(const Snapshot& s, std::string_view key) {
    return std::any_of(s.messages.begin(), s.messages.end(), [&](const MessageRecord& m) {
        // The length is compared first, and the rest relies on it: it keeps the index of the "/"
        // inside the key and stops the extension and the id from overlapping. For extension "101"
        // and id "7" the key must have 3 + 1 + 1 = 5 characters, begin with "101", have "/" at
        // index 3 and end with "7".
        return key.size() == m.extension.size() + 1 + m.id.size() && key.starts_with(m.extension) &&
               key[m.extension.size()] == '/' && key.ends_with(m.id);
    });
}

// Row n must describe the kind whose value is n, starting with the extension at 0. A new kind
// needs its row at the matching place and a larger array size, here and in both declarations of
// `thing_kind_rows`. A row too many does not compile, but a row too few does: the last one is then
// filled with null pointers and empty texts. The noun, the switch field and the event are plain
// text that has to match the action names and arguments exactly.
const std::array<ThingKindRow, 11> rows = {{
    {ThingKind::extension,
     [](const Snapshot& s, std::string_view key) { return holds_key(s.endpoints, &EndpointRecord::extension, key); },
     "endpoint", "", "",
     "Removing it takes the number away: the phone set up as it stops registering, and its messages go with it. It is "
     "refused while a group, a queue, a number from outside or a menu key still points at it.",
     &extension_part},
    {ThingKind::trunk,
     [](const Snapshot& s, std::string_view key) { return holds_key(s.trunks, &TrunkRecord::name, key); },
     "trunk", "name", "trunk.toggle",
     "Removing it takes every call that went out over it with it. It is refused while a route still goes out over "
     "it, as its trunk or as a fallback.",
     &trunk_part},
    {ThingKind::route,
     [](const Snapshot& s, std::string_view key) { return holds_key(s.outbound, &OutboundRecord::pattern, key); },
     "outbound", "pattern", "outbound.toggle",
     "Removing it leaves the calls it carried with no way out, unless a later route takes them. The route an "
     "emergency number rides on stays, whatever is pressed.",
     &route_part},
    {ThingKind::inbound,
     [](const Snapshot& s, std::string_view key) { return holds_key(s.inbound, &InboundRecord::did, key); },
     "inbound", "did", "inbound.toggle",
     "Removing it means a call to this number is no longer answered as this number: it goes where any other number "
     "goes, or nowhere while there is no such route.",
     &inbound_part},
    {ThingKind::group,
     [](const Snapshot& s, std::string_view key) { return holds_key(s.groups, &GroupRecord::number, key); },
     "group", "number", "group.toggle",
     "Removing it takes the number away: a call to it rings nothing. It is refused while a number from outside or a "
     "menu still sends callers to it.",
     &group_part},
    {ThingKind::queue,
     [](const Snapshot& s, std::string_view key) { return holds_key(s.queues, &QueueRecord::number, key); },
     "queue", "number", "queue.toggle",
     "Removing it takes the number away: a call to it has no queue to wait in. It is refused while a number from "
     "outside or a menu still sends callers to it.",
     &queue_part},
    {ThingKind::menu,
     [](const Snapshot& s, std::string_view key) { return holds_key(s.menus, &MenuRecord::number, key); },
     "menu", "number", "menu.toggle",
     "Removing it takes the number away: a call to it has nothing to press for. It is refused while a number from "
     "outside or another menu still sends callers to it.",
     &menu_part},
    {ThingKind::holiday,
     [](const Snapshot& s, std::string_view key) { return holds_key(s.holidays, &HolidayRecord::name, key); },
     "holiday", "name", "holiday.toggle",
     "Removing it makes the day an ordinary one: inside the hours the phones ring, whatever the calendar says.",
     &holiday_part},
    {ThingKind::user,
     [](const Snapshot& s, std::string_view key) { return holds_key(s.users, &UserRecord::username, key); },
     "user", "", "",
     "Removing them takes their sign in away and unpairs every phone of theirs at once. It is refused while they "
     "are the only administrator.",
     &user_part},
    {ThingKind::schedule,
     [](const Snapshot& s, std::string_view key) { return holds_key(s.schedules, &ScheduleRecord::name, key); },
     "schedule", "", "", "Removing it takes its hours with it. It is refused while a number from outside still keeps them.",
     &schedule_part},
    // A message's key is its extension, "/" and its id; it is forwarded and deleted, never changed.
    {ThingKind::message, holds_message, "", "", "", "", &message_part},
}};

}  // namespace

// A reference to the one constant table, valid as long as the program runs.
const std::array<ThingKindRow, 11>& thing_kind_rows() { return rows; }

// Indexes without a search or a range check, so the kind has to be one of those that have a row.
const ThingKindRow& thing_kind_row(ThingKind kind) { return rows[static_cast<std::size_t>(kind)]; }

}  // namespace quolix
