// The screen of one trunk: where it is reached, as whom, and how many routes go out over it.

#include <algorithm>

#include "screens/forms.hpp"
#include "screens/thing_kinds.hpp"

namespace quolix {
namespace {

// Each route counts once, whether the trunk is its own trunk, a fallback, or both.
std::string routes_over(const TrunkRecord& trunk, const std::vector<OutboundRecord>& routes, Language language) {
    // One yes or no is asked per route, so a route naming the trunk twice adds 1, not 2.
    // Switched-off routes count too, as is_active is not looked at.
    const auto count = std::count_if(routes.begin(), routes.end(), [&](const OutboundRecord& route) {
        return route.trunk_name == trunk.name ||
               std::find(route.fallback_trunks.begin(), route.fallback_trunks.end(), trunk.name) !=
                   route.fallback_trunks.end();
    });
    // Only 1 has a sentence of its own; zero falls through to "0 routes".
    if (count == 1) return say(language, "1 route");
    return say(language, "{routes} routes", {{"routes", std::to_string(count)}});
}

// Finds the trunk by name and gives empty parts when there is none.
ThingParts describe_trunk(const ScreenInput& input, std::string_view key, Language language) {
    const Snapshot& snapshot = input.snapshot;
    const TrunkRecord* found = find_by_key(snapshot.trunks, &TrunkRecord::name, key);
    if (!found) return {};
    const TrunkRecord& trunk = *found;
    // An empty caller id becomes "the provider decides" in the facts but stays empty in the stored
    // values, so the form never takes those words for a number.
    return {
        .title = trunk.name,
        .subtitle = trunk.host + " · " + say(language, trunk.registers ? "registers" : "reached by address"),
        .facts =
            {
                {"Host", trunk.host, FactValue::words},
                {"Username", trunk.username, FactValue::words},
                {"Reached", trunk.registers ? "registers" : "by address", FactValue::words},
                {"Caller id", trunk.outbound_caller.empty() ? "the provider decides" : trunk.outbound_caller,
                 FactValue::figures},
                {"Routes over it", routes_over(trunk, snapshot.outbound, language), FactValue::words},
            },
        // Never the secret: its field stays empty unless the request carried one.
        .stored = {{"trunk_host", trunk.host},
                   {"trunk_user", trunk.username},
                   {"trunk_from_user", trunk.from_user},
                   {"trunk_caller", trunk.outbound_caller}},
        .state = trunk.is_active ? ThingState::on : ThingState::off,
    };
}

// The field names are the keys describe_trunk stores, and a renamed field would lose its stored
// value unless both change.
void write_trunk_fields(const ThingScreen& thing, ScreenText& screen) {
    screen += write_form_field(thing.form, "Host", "trunk_host", "Where the provider is reached");
    screen += write_form_field(thing.form, "Username", "trunk_user", "");
    // This name has no stored value, so the merged form holds one only when the request brought
    // it. The hint tells the administrator what an empty field means.
    screen += write_form_field(thing.form, "Secret", "trunk_secret", "Leave empty to keep the one it has");
    screen += write_form_field(thing.form, "From user", "trunk_from_user", "Only if it differs from the username");
    screen += write_form_field(thing.form, "Caller id", "trunk_caller", "The number the world sees");
}

}  // namespace

// There is no section of its own, and the remove zone is the frame's usual one.
const ThingPart trunk_part{describe_trunk, write_trunk_fields, nullptr, nullptr};

}  // namespace quolix
