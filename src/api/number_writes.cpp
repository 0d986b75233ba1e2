#include "api/number_writes.hpp"

#include "api/api_builders.hpp"
#include "api/lookup.hpp"
#include "api/write_handler.hpp"
#include "api/write_keys.hpp"

namespace quolix::api {
namespace {

// The number with this did as the configuration holds it now; else `missing`, or the 503 of
// numbers that could not be read after what was said so far.
Task<OrHalt<Number>> read_number(ApiBackend& backend, const std::string& did, const Halt& missing,
                                 std::string_view said = {}) {
    const Snapshot snapshot = co_await backend.read_snapshot(reach_of<InboundRecord>());
    co_return look_up_thing(snapshot, snapshot.inbound, &InboundRecord::did, did, number_from_record, missing, said);
}

// inbound.update gets the fields the body gives; the action keeps the others as stored.
ActionArguments inbound_update_arguments(const std::string& did, const NumberBody& body) {
    ActionArguments arguments{{"key", did}};
    name_given(arguments, "inbound_target", body.target);
    name_given(arguments, "inbound_announcement", body.announcement);
    name_given(arguments, "inbound_priority", body.priority);
    name_given(arguments, "inbound_schedule", body.schedule);
    name_given(arguments, "inbound_active", body.active);
    return arguments;
}

}  // namespace

Task<web::Response> write_new_number(ApiBackend& backend, const web::Plugin& plugin, NumberBody body) {
    // The body's did goes to inbound.add as given (it refuses "any" as a did). A POST never
    // changes a number that is there: inbound.add is told so, and refuses one that exists in the
    // transaction that would store it, so two creates of one number cannot both be done.
    LiveFlag live;
    ActionArguments arguments{
        {"inbound_did", body.did.value_or("")},
        {"inbound_target", body.target.value_or("")},
        {"inbound_announcement", body.announcement.value_or("")},
        {"inbound_priority", body.priority ? std::to_string(*body.priority) : std::string()},
        {"inbound_schedule", body.schedule.value_or("")},
        {"inbound_new", "yes"},
    };
    // The switch goes in with the number, in its transaction.
    name_given(arguments, "inbound_active", body.active);
    // Held against its removal until it is read back and answered.
    const KeyedHolds::Hold hold = co_await hold_while_made("inbound.add", arguments.at("inbound_did"));
    OrHalt<Created> added = co_await run_api_create(backend, plugin, "inbound.add", arguments, "inbound_did", live);
    if (!added) co_return answer_halt(added.halt());
    const auto& [said, did] = added.value();

    const OrHalt<Number> number = co_await read_number(backend, did, {.status = 422, .sentence = said}, said);
    if (!number) co_return answer_created_halt(number.halt());
    co_return answer_written(201, live, said, to_json(number.value()));
}

Task<web::Response> write_number(ApiBackend& backend, const web::Plugin& plugin, std::string path_did,
                                 NumberBody body) {
    // The thing keeps its key: a body that named another was refused before.
    const std::string did = did_from_path(path_did);
    const OrHalt<Number> read = co_await read_number(backend, did, not_found(kind::number, path_did));
    if (!read) co_return answer_halt(read.halt());

    LiveFlag live;
    // Always run, an empty body included; the switch goes with the rest, in the update's
    // transaction.
    OrHalt<std::string> said =
        co_await run_api_action(backend, plugin, "inbound.update", inbound_update_arguments(did, body), live);
    if (!said) co_return answer_halt(said.halt());

    const OrHalt<Number> now = co_await read_number(backend, did, not_found(kind::number, path_did), said.value());
    if (!now) co_return answer_halt(now.halt());
    co_return answer_written(200, live, said.value(), to_json(now.value()));
}

Task<web::Response> create_number(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_create<NumberBody>(std::move(state), request, write_new_number);
}

Task<web::Response> update_number(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_change<NumberBody>(std::move(state), request, "did", &NumberBody::did, write_number,
                                                [](std::string_view path) { return did_from_path(path); });
}

}  // namespace quolix::api
