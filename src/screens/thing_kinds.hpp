#pragma once
// The kinds of configured things as the frame of their screens knows them: how the thing is found,
// the noun of its actions, its switch and its danger text, and the part its own file builds.
//
// A kind's file defines its ThingPart, declares it below, and puts it into its row of
// `thing_kind_rows`.

#include <array>
#include <string_view>

#include "screens/thing_parts.hpp"
#include "snapshot/snapshot.hpp"
#include "surface/areas.hpp"

namespace quolix {

struct ThingKindRow {
    ThingKind kind;
    // Whether the snapshot holds a thing of the kind with exactly this key.
    bool (*holds)(const Snapshot& snapshot, std::string_view key);
    // Begins the names of the change and remove actions; empty for a kind that has neither.
    std::string_view noun;
    // The argument that names the thing in the switch's event, and the event; empty without one.
    std::string_view switch_field;
    std::string_view switch_event;
    // The text of the danger zone; empty for a kind that writes its own.
    std::string_view danger;
    const ThingPart* part;
};

// The part of each kind, each in its own file.
extern const ThingPart extension_part;  // thing_extension.cpp
extern const ThingPart trunk_part;      // thing_trunk.cpp
extern const ThingPart route_part;      // thing_route.cpp
extern const ThingPart inbound_part;    // thing_inbound.cpp
extern const ThingPart group_part;      // thing_group.cpp
extern const ThingPart queue_part;      // thing_queue.cpp
extern const ThingPart menu_part;       // thing_menu.cpp
extern const ThingPart holiday_part;    // thing_holiday.cpp
extern const ThingPart user_part;       // thing_user.cpp
extern const ThingPart schedule_part;   // thing_schedule.cpp
extern const ThingPart message_part;    // thing_message.cpp

// In the order of ThingKind.
const std::array<ThingKindRow, 11>& thing_kind_rows();

const ThingKindRow& thing_kind_row(ThingKind kind);

}  // namespace quolix
