#include "api/number_writes.hpp"

#include <fmt/format.h>

#include "api/action_bridge.hpp"
#include "api/api_builders.hpp"
#include "api/bodies.hpp"
#include "api/json_body.hpp"
#include "api/lookup.hpp"

namespace quolix::api {
namespace {

const InboundRecord* find_number(const Snapshot& snapshot, const std::string& did) {
    return find_record(snapshot.inbound, &InboundRecord::did, did);
}

// The number with this did as the configuration holds it now, or none.
Task<std::optional<Number>> read_number(AppState& state, const std::string& did) {
    const Snapshot snapshot = co_await read_snapshot(state);
    const InboundRecord* number = find_number(snapshot, did);
    if (number == nullptr) co_return std::nullopt;
    co_return number_from_record(*number);
}

}  // namespace

Task<web::Response> create_number(std::shared_ptr<AppState> state, web::Request& request) {
    const web::Plugin& plugin = request_plugin(request);
    OrHalt<NumberBody> body = read_json_body<NumberBody>(request);
    if (!body) co_return answer_halt(body.halt());
    const NumberBody& given = body.value();
    // The body's did goes to inbound.add as given; it is looked up as a path names it, so a did
    // written "any" is looked up as the catch-all (and inbound.add refuses "any" as a did).
    const std::string did = given.did.value_or("");
    const std::string path_did = did_for_path(did);
    const std::string key = did_from_path(path_did);

    // inbound.add alone would store over a number that is there; a POST never changes one.
    if (co_await read_number(*state, key)) {
        const std::string taken =
            fmt::format("There is already a number {}. Change it with PUT, or remove it first.", path_did);
        co_return answer_halt({.status = 422, .sentence = taken});
    }

    LiveFlag live;
    const ActionArguments arguments{
        {"inbound_did", did},
        {"inbound_target", given.target.value_or("")},
        {"inbound_announcement", given.announcement.value_or("")},
        {"inbound_priority", given.priority ? std::to_string(*given.priority) : std::string()},
        {"inbound_schedule", given.schedule.value_or("")},
    };
    OrHalt<std::string> added = co_await run_api_action(*state, plugin, "inbound.add", arguments, live);
    if (!added) co_return answer_halt(added.halt());
    std::string said = std::move(added).value();

    std::optional<Number> number = co_await read_number(*state, key);
    if (!number) co_return answer_halt({.status = 422, .sentence = said});
    OrHalt<std::string> toggled =
        co_await set_active(*state, plugin, "inbound.toggle", "did", key, given.active, number->active, live);
    if (!toggled) co_return answer_halt(joined_halt(said, toggled.halt()));
    said = join_sentences(said, toggled.value());

    number = co_await read_number(*state, key);
    if (!number) co_return answer_halt({.status = 422, .sentence = said});
    if (!live.live) co_return answer_halt({.status = 202, .sentence = said});
    co_return answer_done(201, said, to_json(*number));
}

}  // namespace quolix::api
