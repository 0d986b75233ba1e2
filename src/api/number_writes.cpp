#include "api/number_writes.hpp"

#include <fmt/format.h>

#include "api/api_builders.hpp"
#include "api/lookup.hpp"
#include "api/write_handler.hpp"

namespace quolix::api {
namespace {

// The number with this did as the configuration holds it now, or none.
Task<std::optional<Number>> read_number(ApiBackend& backend, const std::string& did) {
    const Snapshot snapshot = co_await backend.read_snapshot();
    const InboundRecord* number = find_record(snapshot.inbound, &InboundRecord::did, did);
    if (number == nullptr) co_return std::nullopt;
    co_return number_from_record(*number);
}

// inbound.update always gets all five keys: what the body leaves out goes as stored.
ActionArguments inbound_update_arguments(const std::string& did, const NumberBody& body, const Number& current) {
    return {
        {"key", did},
        {"inbound_target", body.target.value_or(current.target)},
        {"inbound_announcement", body.announcement.value_or(current.announcement)},
        {"inbound_priority", std::to_string(body.priority.value_or(current.priority))},
        {"inbound_schedule", body.schedule.value_or(current.schedule)},
    };
}

}  // namespace

Task<web::Response> write_new_number(ApiBackend& backend, const web::Plugin& plugin, NumberBody body) {
    // The body's did goes to inbound.add as given; it is looked up as a path names it, so a did
    // written "any" is looked up as the catch-all (and inbound.add refuses "any" as a did).
    const std::string did = body.did.value_or("");
    const std::string path_did = did_for_path(did);
    const std::string key = did_from_path(path_did);

    // inbound.add alone would store over a number that is there; a POST never changes one.
    if (co_await read_number(backend, key)) {
        const std::string taken =
            fmt::format("There is already a number {}. Change it with PUT, or remove it first.", path_did);
        co_return answer_halt({.status = 422, .sentence = taken});
    }

    LiveFlag live;
    const ActionArguments arguments{
        {"inbound_did", did},
        {"inbound_target", body.target.value_or("")},
        {"inbound_announcement", body.announcement.value_or("")},
        {"inbound_priority", body.priority ? std::to_string(*body.priority) : std::string()},
        {"inbound_schedule", body.schedule.value_or("")},
    };
    OrHalt<std::string> added = co_await run_api_action(backend, plugin, "inbound.add", arguments, live);
    if (!added) co_return answer_halt(added.halt());
    std::string said = std::move(added).value();

    std::optional<Number> number = co_await read_number(backend, key);
    if (!number) co_return answer_halt({.status = 422, .sentence = said});
    OrHalt<std::string> toggled =
        co_await set_active(backend, plugin, "inbound.toggle", "did", key, body.active, number->active, live);
    if (!toggled) co_return answer_halt(joined_halt(said, toggled.halt()));
    said = join_sentences(said, toggled.value());

    number = co_await read_number(backend, key);
    if (!number) co_return answer_halt({.status = 422, .sentence = said});
    co_return answer_written(201, live, said, to_json(*number));
}

Task<web::Response> write_number(ApiBackend& backend, const web::Plugin& plugin, std::string path_did,
                                 NumberBody body) {
    // The thing keeps its key: the body's did is not read.
    const std::string did = did_from_path(path_did);
    const std::optional<Number> current = co_await read_number(backend, did);
    if (!current) co_return answer_halt(not_found(kind::number, path_did));

    LiveFlag live;
    // The switch is decided on the state read before the update.
    const SwitchStep step{
        .toggle = "inbound.toggle", .key_member = "did", .key = did, .wanted = body.active, .current = current->active};
    OrHalt<std::string> said = co_await update_then_switch(backend, plugin, "inbound.update",
                                                           inbound_update_arguments(did, body, *current), step, live);
    if (!said) co_return answer_halt(said.halt());

    const std::optional<Number> now = co_await read_number(backend, did);
    if (!now) co_return answer_halt(not_found(kind::number, path_did));
    co_return answer_written(200, live, said.value(), to_json(*now));
}

Task<web::Response> create_number(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_create<NumberBody>(std::move(state), request, write_new_number);
}

Task<web::Response> update_number(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_change<NumberBody>(std::move(state), request, "did", write_number);
}

}  // namespace quolix::api
