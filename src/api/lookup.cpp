#include "api/lookup.hpp"

#include <fmt/format.h>

namespace quolix::api {
namespace {

// The part as the API's sentences name it.
std::string_view part_words(SnapshotPart part) {
    switch (part) {
        case SnapshotPart::extensions: return "extensions";
        case SnapshotPart::calls: return "calls";
        case SnapshotPart::schedules: return "schedules";
        case SnapshotPart::settings: return "settings";
        case SnapshotPart::trunks: return "trunks";
        case SnapshotPart::outbound_routes: return "outbound routes";
        case SnapshotPart::inbound_numbers: return "inbound numbers";
        case SnapshotPart::ring_groups: return "ring groups";
        case SnapshotPart::queues: return "queues";
        case SnapshotPart::menus: return "menus";
        case SnapshotPart::days_off: return "days off";
        case SnapshotPart::people: return "people";
        case SnapshotPart::callbacks: return "callbacks";
        case SnapshotPart::retention: return "retention settings";
    }
    return "configuration";
}

}  // namespace

std::optional<Halt> unread_halt(const Snapshot& snapshot, SnapshotPart part) {
    if (!snapshot.unread.contains(part)) return std::nullopt;
    return unread_part_halt(part);
}

Halt unread_part_halt(SnapshotPart part) {
    return Halt{.status = 503,
                .sentence = fmt::format("Could not read the {} from the database just now, so this cannot say what "
                                        "is there. Ask again once the database answers.",
                                        part_words(part))};
}

}  // namespace quolix::api
