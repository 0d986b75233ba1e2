/*
 * Turns what a request asks for into action arguments, runs the action through a backend, and
 * shapes the outcome into a sentence, a Halt or a response. The create, change and single-action
 * functions go through run_api_action, which notes in the caller's LiveFlag whether the change is
 * live. That flag must be passed through the actions first and read afterwards, since
 * answer_written picks 202 by it. The overloads that take AppState wrap it in a StateBackend and
 * hand over to those that take an ApiBackend, so the rules stand in one place.
 */
#include "api/action_bridge.hpp"

#include <cassert>

#include <nlohmann/json.hpp>

#include "core/language.hpp"
#include "snapshot/load_snapshot.hpp"

namespace quolix::api {

void name_given(ActionArguments& arguments, const std::string& name, const std::optional<std::string>& given) {
    if (given) arguments[name] = *given;
}

void name_given(ActionArguments& arguments, const std::string& name, const std::optional<std::int32_t>& given) {
    if (given) arguments[name] = std::to_string(*given);
}

void name_given(ActionArguments& arguments, const std::string& name, const std::optional<std::uint32_t>& given) {
    if (given) arguments[name] = std::to_string(*given);
}

// A flag given as false is still named, as "no"; only an absent one leaves no entry.
void name_given(ActionArguments& arguments, const std::string& name, const std::optional<bool>& given) {
    if (given) arguments[name] = *given ? "yes" : "no";
}

// Hands back the whole map, key included, as soon as one other name turns up. {"key": "58"} alone
// gives none, and so does an empty map.
std::optional<ActionArguments> naming_a_field(ActionArguments arguments) {
    for (const auto& [name, value] : arguments) {
        if (name != "key") return arguments;
    }
    return std::nullopt;
}

const web::Plugin& request_plugin(const web::Request& request) {
    // Static because the function returns a reference: the fallback has to outlive the call.
    static const web::Plugin unnamed;
    const web::Plugin* plugin = request.attached<web::Plugin>();
    // The assert is gone in a build with NDEBUG, and there the fallback below takes over.
    assert(plugin != nullptr && "an API handler runs behind the plugin scope guard");
    return plugin != nullptr ? *plugin : unnamed;
}

// The coroutine keeps references and views, not copies, so the plugin, the action name, the
// arguments and the flag must live until the task is done.
Task<OrHalt<std::string>> run_api_action(ApiBackend& backend, const web::Plugin& plugin, std::string_view action,
                                         const ActionArguments& arguments, LiveFlag& live) {
    PressResult outcome = co_await backend.apply_action(plugin.name, action, arguments);
    if (outcome.refused) {
        // A refusal marked unavailable becomes 503 instead of 422. This return comes before the
        // flag is touched, so a refused action leaves it as earlier actions set it.
        co_return Halt{.status = outcome.unavailable ? 503u : 422u, .sentence = std::move(outcome.sentence)};
    }
    // ANDed, not assigned: after one action that is not live, a later live one cannot set the flag
    // back to true.
    live.live = live.live && outcome.live;
    // Nothing differed from what is stored: the answer says that nothing changed. What is asked
    // may still wait for Asterisk from an earlier change: then the sentence says so.
    if (outcome.unchanged && outcome.live) co_return std::string();
    co_return std::move(outcome.sentence);
}

Task<OrHalt<std::string>> run_api_action(AppState& state, const web::Plugin& plugin, std::string_view action,
                                         const ActionArguments& arguments, LiveFlag& live) {
    // The backend lives in this coroutine's frame. Awaiting the inner task here, instead of
    // returning it, keeps the backend alive until the action has finished.
    StateBackend backend(state);
    co_return co_await run_api_action(backend, plugin, action, arguments, live);
}

Task<OrHalt<Created>> run_api_create(ApiBackend& backend, const web::Plugin& plugin, std::string_view action,
                                     const ActionArguments& arguments, std::string_view key_member, LiveFlag& live) {
    OrHalt<std::string> said = co_await run_api_action(backend, plugin, action, arguments, live);
    if (!said) co_return said.halt();
    // The key is looked up only after the action succeeded; a missing one trips the assert, or
    // gives an empty key where asserts are off.
    const auto sent = arguments.find(std::string(key_member));
    assert(sent != arguments.end() && "a create sends the key of the thing it adds");
    std::string key = sent == arguments.end() ? std::string() : argument_text(sent->second);
    co_return Created{.said = std::move(said).value(), .key = std::move(key)};
}

Task<OrHalt<std::string>> answer_api_action(ApiBackend& backend, const web::Plugin& plugin, std::string_view action,
                                            const ActionArguments& arguments) {
    LiveFlag live;
    OrHalt<std::string> said = co_await run_api_action(backend, plugin, action, arguments, live);
    // The 202 travels as a Halt because a plain sentence carries no status. A refusal fails the
    // first test and is passed on with its own status.
    if (said && !live.live) co_return Halt{.status = 202, .sentence = std::move(said).value()};
    co_return said;
}

Task<OrHalt<std::string>> answer_api_action(AppState& state, const web::Plugin& plugin, std::string_view action,
                                            const ActionArguments& arguments) {
    StateBackend backend(state);
    co_return co_await answer_api_action(backend, plugin, action, arguments);
}

Task<OrHalt<std::string>> run_api_change(ApiBackend& backend, const web::Plugin& plugin, std::string_view action,
                                         ActionArguments arguments, LiveFlag& live) {
    // Kept in a local of this frame because run_api_action takes the arguments by reference and
    // reads them while it is awaited.
    std::optional<ActionArguments> change = naming_a_field(std::move(arguments));
    // The backend is not called at all here, and the flag stays as it was.
    if (!change) co_return std::string();
    co_return co_await run_api_action(backend, plugin, action, *change, live);
}

web::Response answer_written(unsigned status, const LiveFlag& live, std::string_view said, Json result) {
    // The result is dropped on this path, and so is the status passed in.
    if (!live.live) return answer_halt({.status = 202, .sentence = std::string(said)});
    return answer_done(status, said, std::move(result));
}

web::Response answer_created_halt(const Halt& halt) {
    if (halt.status != 503) return answer_halt(halt);
    return answer_halt({.status = 202, .sentence = halt.sentence});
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

std::optional<Halt> ask_to_confirm(const std::optional<std::string>& confirm, std::string_view question,
                                   std::string_view key) {
    // An absent value compares unequal to "yes", so it is asked again just like "no" or "Yes".
    if (confirm == "yes") return std::nullopt;
    return Halt{.status = 422, .sentence = say(Language::english, question, {{"key", key}})};
}

ActionArguments remove_arguments(std::string key, std::optional<std::string> confirm) {
    // The confirm entry is present even when nothing was given, then as an empty text.
    return {{"key", std::move(key)}, {"confirm", std::move(confirm).value_or("")}};
}

Task<Snapshot> read_snapshot(AppState& state, SnapshotReach reach) {
    co_return co_await load_snapshot_parts(state, std::move(reach));
}

}  // namespace quolix::api
