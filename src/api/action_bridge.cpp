#include "api/action_bridge.hpp"

#include <cassert>

#include <nlohmann/json.hpp>

#include "actions/press.hpp"
#include "snapshot/load_snapshot.hpp"

namespace quolix::api {

const web::Plugin& request_plugin(const web::Request& request) {
    static const web::Plugin unnamed;
    const web::Plugin* plugin = request.attached<web::Plugin>();
    assert(plugin != nullptr && "an API handler runs behind the plugin scope guard");
    return plugin != nullptr ? *plugin : unnamed;
}

Task<OrHalt<std::string>> run_api_action(AppState& state, const web::Plugin& plugin, std::string_view action,
                                         const ActionArguments& arguments, LiveFlag& live) {
    PressResult outcome = co_await apply_api_action(state, plugin.name, action, arguments);
    if (outcome.refused) co_return Halt{.status = 422, .sentence = std::move(outcome.sentence)};
    live.live = live.live && outcome.live;
    co_return std::move(outcome.sentence);
}

Task<OrHalt<std::string>> answer_api_action(AppState& state, const web::Plugin& plugin, std::string_view action,
                                            const ActionArguments& arguments) {
    LiveFlag live;
    OrHalt<std::string> said = co_await run_api_action(state, plugin, action, arguments, live);
    if (said && !live.live) co_return Halt{.status = 202, .sentence = std::move(said).value()};
    co_return said;
}

Task<OrHalt<std::string>> set_active(AppState& state, const web::Plugin& plugin, std::string_view toggle,
                                     std::string_view key_member, std::string_view key, std::optional<bool> wanted,
                                     bool current, LiveFlag& live) {
    if (!wanted || *wanted == current) co_return std::string();
    const ActionArguments arguments{{std::string(key_member), std::string(key)}};
    co_return co_await run_api_action(state, plugin, toggle, arguments, live);
}

std::string join_sentences(std::string_view first, std::string_view second) {
    if (first.empty()) return std::string(second);
    if (second.empty()) return std::string(first);
    std::string joined(first);
    joined += ' ';
    joined += second;
    return joined;
}

Halt joined_halt(std::string_view said, const Halt& halt) {
    return {.status = halt.status, .sentence = join_sentences(said, halt.sentence)};
}

ActionArguments remove_arguments(std::string key, std::optional<std::string> confirm) {
    return {{"key", std::move(key)}, {"confirm", std::move(confirm).value_or("")}};
}

Task<Snapshot> read_snapshot(AppState& state) {
    co_return co_await load_snapshot(state, SnapshotArea::everything, nlohmann::json::object(), std::nullopt);
}

}  // namespace quolix::api
