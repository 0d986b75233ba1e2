#include "actions/press.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "actions/decide.hpp"
#include "core/log.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

constexpr std::array<std::string_view, 39> routing_actions = {
    "endpoint.add",   "endpoint.remove", "endpoint.update", "trunk.update",          "trunk.remove",
    "outbound.update", "outbound.remove", "inbound.update", "inbound.remove",        "group.update",
    "group.remove",   "group.toggle",    "queue.update",    "queue.remove",          "menu.add",
    "menu.update",    "menu.remove",     "holiday.update",  "holiday.remove",        "schedule.add",
    "schedule.update", "schedule.remove", "callback.announcement", "trunk.add",     "trunk.toggle",
    "outbound.add",   "outbound.toggle", "inbound.add",     "inbound.toggle",        "group.add",
    "group.member",   "queue.add",       "queue.member",    "queue.toggle",          "holiday.toggle",
    "menu.toggle",    "menu.choice",     "group.members",   "queue.agents",
};

// The actions that bring their change into Asterisk inside decide, rather than through the
// wrapper's apply after them.
constexpr std::array<std::string_view, 6> applied_inside = {
    "recording.toggle", "voicemail.toggle", "announcement.set", "holiday.add", "hours.set", "settings.set",
};

// Whether what the action stores reaches callers through Asterisk's routing.
bool reaches_asterisk(std::string_view name) {
    return is_routing_action(name) ||
           std::find(applied_inside.begin(), applied_inside.end(), name) != applied_inside.end();
}

// Navigation changes nothing, so it wakes no screen.
bool sends_pulse(std::string_view name) {
    return name != "open" && !(name.size() >= 5 && ends_with(name, ".find"));
}

}  // namespace

bool is_routing_action(std::string_view name) {
    for (auto action : routing_actions) {
        if (action == name) return true;
    }
    return false;
}

bool is_trunk_action(std::string_view name) {
    return name == "trunk.add" || name == "trunk.update" || name == "trunk.toggle" || name == "trunk.remove";
}

Task<PressResult> press_action(AppState& state, const ActionRequest& request, const ActionTable& table) {
    const std::uint64_t applies_before = state.applies.load();
    ActionOutcome outcome = co_await decide(state, request, table);
    // A refused press made nothing live, a routing.apply that failed least of all.
    if (outcome.refused) {
        co_return PressResult{
            .sentence = outcome.sentence, .refused = true, .live = false, .unavailable = outcome.unavailable};
    }

    const std::string name = action_name(request.request);
    // Nothing stored differs, and no screen shows anything new. Asterisk has it all already,
    // unless an earlier change still waits for it: what is asked is stored, and not live. Then this
    // press tries the apply at once, as the first one did, and answers as that went.
    if (outcome.unchanged) {
        PressResult result{
            .sentence = outcome.sentence, .values = outcome.values, .live = outcome.live, .unchanged = true};
        if (state.routing_live.load() || !reaches_asterisk(name) || request.routing == RoutingApply::by_caller) {
            co_return result;
        }
        if (auto why = co_await state.applier->apply_routing(state)) {
            result.sentence = stored_but(request.language, "{done} It is stored, but Asterisk has not taken it up yet: {why}",
                                         outcome.sentence, std::string(translate(request.language, *why)));
            result.live = false;
        }
        co_return result;
    }

    if (sends_pulse(name) && state.pulse) state.pulse->send();

    PressResult result{
        .sentence = outcome.sentence, .values = outcome.values, .refused = false, .live = outcome.live};
    if (is_routing_action(name)) {
        if (auto why = co_await state.applier->apply_routing(state)) {
            result.sentence = stored_but(request.language, "{done} It is stored, but Asterisk has not taken it up yet: {why}",
                                         outcome.sentence, std::string(translate(request.language, *why)));
            result.live = false;
        } else if (name == "endpoint.remove") {
            // Only now does a caller whose ringing ends find the extension gone from the dial plan.
            co_await state.applier->end_ringing(state, Arguments(request.request).text("key"));
        } else if (is_trunk_action(name)) {
            if (auto failed = co_await state.applier->reload_registrations(state)) {
                result.sentence = stored_but(request.language,
                                             "{done} It is stored, but no trunk is registering with its provider yet: {why}",
                                             outcome.sentence, std::string(translate(request.language, *failed)));
                result.live = false;
            }
        }
        co_return result;
    }
    if (state.applies.load() != applies_before) result.live = result.live && state.routing_live.load();
    co_return result;
}

Task<PressResult> apply_api_action(AppState& state, std::string_view caller, std::string_view action,
                                   const std::map<std::string, std::string>& arguments) {
    print_out(fmt::format("api       {} performed {}", caller, action));
    ActionRequest request{
        .request = {{"action", std::string(action)}, {"arguments", arguments}},
        .actor = "",
        .administrator = true,
        .language = Language::english,
    };
    co_return co_await press_action(state, request);
}

}  // namespace quolix
