#include "api/trunk_writes.hpp"

#include "api/action_bridge.hpp"
#include "api/api_builders.hpp"
#include "api/bodies.hpp"
#include "api/lookup.hpp"
#include "api/write_handler.hpp"

namespace quolix::api {
namespace {

const TrunkRecord* find_trunk(const Snapshot& snapshot, std::string_view name) {
    return find_record(snapshot.trunks, &TrunkRecord::name, name);
}

Task<web::Response> write_new_trunk(ApiBackend& backend, const web::Plugin& plugin, const TrunkBody& body) {
    const std::string name = body.name.value_or("");

    LiveFlag live;
    const ActionArguments arguments{
        {"trunk_name", name},
        {"trunk_host", body.host.value_or("")},
        {"trunk_user", body.username.value_or("")},
        {"trunk_secret", body.secret.value_or("")},
        {"trunk_from_user", body.from_user.value_or("")},
        {"trunk_caller", body.caller.value_or("")},
    };
    OrHalt<std::string> added = co_await run_api_action(backend, plugin, "trunk.add", arguments, live);
    if (!added) co_return answer_halt(added.halt());

    bool active = false;
    {
        const Snapshot snapshot = co_await backend.read_snapshot();
        const TrunkRecord* trunk = find_trunk(snapshot, name);
        if (trunk == nullptr) co_return answer_halt({.status = 422, .sentence = added.value()});
        active = trunk->is_active;
    }
    OrHalt<std::string> toggled =
        co_await set_active(backend, plugin, "trunk.toggle", "name", name, body.active, active, live);
    if (!toggled) {
        co_return answer_halt({.status = 422, .sentence = join_sentences(added.value(), toggled.halt().sentence)});
    }
    const std::string said = join_sentences(added.value(), toggled.value());

    const Snapshot snapshot = co_await backend.read_snapshot();
    const TrunkRecord* trunk = find_trunk(snapshot, name);
    if (trunk == nullptr) co_return answer_halt({.status = 422, .sentence = said});
    co_return answer_written(201, live, said, to_json(trunk_from_record(*trunk)));
}

Task<web::Response> write_trunk(ApiBackend& backend, const web::Plugin& plugin, const std::string& key,
                                const TrunkBody& given) {
    std::optional<Trunk> current;
    {
        const Snapshot snapshot = co_await backend.read_snapshot();
        if (const TrunkRecord* trunk = find_trunk(snapshot, key)) current = trunk_from_record(*trunk);
    }
    if (!current) co_return answer_halt(not_found(kind::trunk, key));

    LiveFlag live;
    std::optional<ActionArguments> update;
    if (given.host || given.username || given.secret || given.from_user || given.caller) {
        // What the body leaves out keeps its stored value; the secret is never read back, and the
        // action keeps the stored one when it gets the empty text.
        update = ActionArguments{
            {"key", key},
            {"trunk_host", given.host.value_or(current->host)},
            {"trunk_user", given.username.value_or(current->username)},
            {"trunk_secret", given.secret.value_or("")},
            {"trunk_from_user", given.from_user.value_or(current->from_user)},
            {"trunk_caller", given.caller.value_or(current->caller)},
        };
    }
    const SwitchStep step{
        .toggle = "trunk.toggle", .key_member = "name", .key = key, .wanted = given.active, .current = current->active};
    OrHalt<std::string> said = co_await update_then_switch(backend, plugin, "trunk.update", update, step, live);
    if (!said) co_return answer_halt(said.halt());

    const Snapshot snapshot = co_await backend.read_snapshot();
    const TrunkRecord* trunk = find_trunk(snapshot, key);
    if (trunk == nullptr) co_return answer_halt(not_found(kind::trunk, key));
    co_return answer_written(200, live, said.value(), to_json(trunk_from_record(*trunk)));
}

}  // namespace

Task<web::Response> create_trunk(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_create<TrunkBody>(std::move(state), request, write_new_trunk);
}

Task<web::Response> update_trunk(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_change<TrunkBody>(std::move(state), request, "name", write_trunk);
}

}  // namespace quolix::api
