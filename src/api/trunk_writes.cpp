#include "api/trunk_writes.hpp"

#include "api/action_bridge.hpp"
#include "api/api_builders.hpp"
#include "api/bodies.hpp"
#include "api/lookup.hpp"
#include "api/write_handler.hpp"
#include "api/write_keys.hpp"

namespace quolix::api {
namespace {

// The trunk as a fresh snapshot shows it; else `missing`, or the 503 of trunks that could not be
// read after what was said so far.
Task<OrHalt<Trunk>> read_trunk(ApiBackend& backend, std::string_view name, const Halt& missing,
                               std::string_view said = {}) {
    const Snapshot snapshot = co_await backend.read_snapshot(reach_of<TrunkRecord>());
    co_return look_up_thing(snapshot, snapshot.trunks, &TrunkRecord::name, name, trunk_from_record, missing, said);
}

Task<web::Response> write_new_trunk(ApiBackend& backend, const web::Plugin& plugin, const TrunkBody& body) {
    LiveFlag live;
    ActionArguments arguments{
        {"trunk_name", body.name.value_or("")},
        {"trunk_host", body.host.value_or("")},
        {"trunk_user", body.username.value_or("")},
        {"trunk_secret", body.secret.value_or("")},
        {"trunk_from_user", body.from_user.value_or("")},
        {"trunk_caller", body.caller.value_or("")},
    };
    // The switch goes in with the trunk, in its transaction.
    name_given(arguments, "trunk_active", body.active);
    // Held against its removal until it is read back and answered.
    const KeyedHolds::Hold hold = co_await hold_while_made("trunk.add", arguments.at("trunk_name"));
    OrHalt<Created> created = co_await run_api_create(backend, plugin, "trunk.add", arguments, "trunk_name", live);
    if (!created) co_return answer_halt(created.halt());
    const auto& [said, name] = created.value();

    const OrHalt<Trunk> now = co_await read_trunk(backend, name, {.status = 422, .sentence = said}, said);
    if (!now) co_return answer_created_halt(now.halt());
    co_return answer_written(201, live, said, to_json(now.value()));
}

Task<web::Response> write_trunk(ApiBackend& backend, const web::Plugin& plugin, const std::string& key,
                                const TrunkBody& given) {
    const OrHalt<Trunk> read = co_await read_trunk(backend, key, not_found(kind::trunk, key));
    if (!read) co_return answer_halt(read.halt());

    LiveFlag live;
    // What the body leaves out the action keeps as stored, the secret too. The switch goes with
    // the rest, so a trunk that may not go off keeps its other fields as well.
    ActionArguments arguments{{"key", key}};
    name_given(arguments, "trunk_host", given.host);
    name_given(arguments, "trunk_user", given.username);
    name_given(arguments, "trunk_secret", given.secret);
    name_given(arguments, "trunk_from_user", given.from_user);
    name_given(arguments, "trunk_caller", given.caller);
    name_given(arguments, "trunk_active", given.active);
    OrHalt<std::string> said = co_await run_api_change(backend, plugin, "trunk.update", std::move(arguments), live);
    if (!said) co_return answer_halt(said.halt());

    const OrHalt<Trunk> now = co_await read_trunk(backend, key, not_found(kind::trunk, key), said.value());
    if (!now) co_return answer_halt(now.halt());
    co_return answer_written(200, live, said.value(), to_json(now.value()));
}

}  // namespace

Task<web::Response> create_trunk(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_create<TrunkBody>(std::move(state), request, write_new_trunk);
}

Task<web::Response> update_trunk(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_change<TrunkBody>(std::move(state), request, "name", &TrunkBody::name, write_trunk);
}

}  // namespace quolix::api
