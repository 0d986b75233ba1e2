#include "api/installation_board.hpp"

#include <iterator>

#include "api/action_bridge.hpp"
#include "api/api_builders.hpp"
#include "api/health.hpp"
#include "api/lookup.hpp"
#include "core/command_line.hpp"

namespace quolix::api {
namespace {

// The parts the counts are made of: a count of a list that could not be read would be a 0 that
// is not true.
constexpr SnapshotPart counted_parts[] = {
    SnapshotPart::extensions,  SnapshotPart::trunks, SnapshotPart::outbound_routes, SnapshotPart::inbound_numbers,
    SnapshotPart::ring_groups, SnapshotPart::queues, SnapshotPart::menus,           SnapshotPart::schedules,
    SnapshotPart::days_off,    SnapshotPart::people,
};

}  // namespace

Task<web::Response> installation(std::shared_ptr<AppState> state, web::Request&) {
    const Snapshot snapshot = co_await read_snapshot(
        *state, {.parts = {std::begin(counted_parts), std::end(counted_parts)}, .folders = true});
    for (SnapshotPart part : counted_parts) {
        if (std::optional<Halt> unread = unread_halt(snapshot, part)) co_return answer_halt(*unread);
    }
    const Counts counts = counts_from_snapshot(snapshot);
    const Installation value{
        .version = std::string(version_text),
        .sip_domain = state->current_sip_domain(),
        .public_url = state->public_url,
        .asterisk = asterisk_on_the_line(*state),
        .counts = counts,
    };
    co_return answer_value(to_json(value));
}

Task<web::Response> board(std::shared_ptr<AppState> state, web::Request&) {
    const Snapshot snapshot =
        co_await read_snapshot(*state, {.parts = {SnapshotPart::queues}, .queue_figures = true});
    if (std::optional<Halt> unread = unread_halt(snapshot, SnapshotPart::queues)) co_return answer_halt(*unread);
    co_return answer_value(to_json(board_from_snapshot(snapshot)));
}

}  // namespace quolix::api
