// The screen of one outbound route: which calls it carries, over which trunks, and what is done to
// the number before it leaves.

#include "screens/choices.hpp"
#include "screens/forms.hpp"
#include "screens/thing_kinds.hpp"

namespace quolix {
namespace {

// The trunk's name, marked when that trunk is there and switched off, then the fallbacks.
std::string carried_by(const OutboundRecord& route, const std::vector<TrunkRecord>& trunks, Language language) {
    // The route refers to its trunk by name, so the lookup can find no record; the bare name is
    // then shown without a mark.
    std::string words = route.trunk_name;
    const TrunkRecord* trunk = find_by_key(trunks, &TrunkRecord::name, route.trunk_name);
    if (trunk && !trunk->is_active) words += " · " + say(language, "switched off");
    if (!route.fallback_trunks.empty()) {
        // Fallbacks keep their stored order and are not looked up, so a switched-off one carries
        // no mark. Trunk "north", switched off, with fallbacks "south" and "east" reads "north ·
        // switched off, else south, east".
        words += say(language, ", else {fallbacks}", {{"fallbacks", join_texts(route.fallback_trunks, ", ")}});
    }
    return words;
}

// Picks one of four whole sentences by whether digits are stripped, something is prepended, both
// or neither. A strip of 1 with an empty prepend gives "1 off the front"; a strip of 0 with "00"
// gives "00 in front".
std::string before_it_leaves(const OutboundRecord& route, Language language) {
    const std::string strip = std::to_string(route.strip);
    if (route.strip == 0 && route.prepend.empty()) return say(language, "nothing is changed");
    if (route.prepend.empty()) return say(language, "{strip} off the front", {{"strip", strip}});
    if (route.strip == 0) return say(language, "{prepend} in front", {{"prepend", route.prepend}});
    return say(language, "{strip} off the front, {prepend} in front", {{"strip", strip}, {"prepend", route.prepend}});
}

// Looks the route up by its pattern, which serves as its key and its title. An unknown key gives
// empty parts, which write_found_thing would draw as they are, so render_thing_screen asks whether
// the thing is held first.
ThingParts describe_route(const ScreenInput& input, std::string_view key, Language language) {
    const Snapshot& snapshot = input.snapshot;
    const OutboundRecord* found = find_by_key(snapshot.outbound, &OutboundRecord::pattern, key);
    if (!found) return {};
    const OutboundRecord& route = *found;
    const std::string position = std::to_string(route.position);
    // These keys must match the names of the form's fields, because write_found_thing lays the
    // request's values over them by name.
    FormValues stored = {{"route_trunk", route.trunk_name},
                         {"route_caller", route.caller_id},
                         {"route_position", position},
                         {"route_prepend", route.prepend}};
    // The form has two fallback fields, so the first two entries are stored for it, while
    // carried_by lists them all. The size checks keep the indexing in range and leave the key out
    // when there is no such fallback.
    if (route.fallback_trunks.size() >= 1) stored["route_fallback_1"] = route.fallback_trunks[0];
    if (route.fallback_trunks.size() >= 2) stored["route_fallback_2"] = route.fallback_trunks[1];
    // A strip of 0 means nothing is taken off, so the field gets no stored value instead of a "0".
    if (route.strip > 0) stored["route_strip"] = std::to_string(route.strip);
    return {
        .title = route.pattern,
        // The position goes in first: a trunk's name is the administrator's text and may hold
        // "{position}" itself.
        .subtitle = say(language, "via {trunk} · tried at position {position}",
                        {{"position", position}, {"trunk", route.trunk_name}}),
        .facts =
            {
                {"Which calls", route.pattern, FactValue::figures},
                {"Carried by", carried_by(route, snapshot.trunks, language), FactValue::words},
                {"Caller id", route.caller_id.empty() ? "the trunk's own" : route.caller_id, FactValue::figures},
                {"Order", position, FactValue::figures},
                {"Before it leaves", before_it_leaves(route, language), FactValue::words},
            },
        .stored = std::move(stored),
        .state = route.is_active ? ThingState::on : ThingState::off,
    };
}

void write_route_fields(const ThingScreen& thing, ScreenText& screen) {
    const std::vector<TrunkRecord>& trunks = thing.input.snapshot.trunks;
    const Language language = thing.form.language;
    screen += write_thing_choice(thing, "Carried by", "route_trunk", "Which trunk takes it",
                                 "Add a trunk first. A route needs something to carry the call.",
                                 trunk_options(trunks, language));
    // With fewer than two trunks there is nothing to fall back to, so neither question is drawn.
    if (trunks.size() >= 2) {
        const Options fallbacks = fallback_options(trunks, language);
        screen += write_thing_choice(thing, "Fallback", "route_fallback_1",
                                     "Tried when the trunk above is down or refuses the call. No fallback ends the call "
                                     "there.",
                                     "", fallbacks);
        screen += write_thing_choice(thing, "Second fallback", "route_fallback_2",
                                     "Tried when the fallback is down or refuses the call too. A trunk already tried by "
                                     "this route is refused.",
                                     "", fallbacks);
    }
    write_route_number_fields(screen, thing.form);
}

}  // namespace

// The two nulls leave the route without a section of its own and let the frame draw its usual
// remove zone.
const ThingPart route_part{describe_route, write_route_fields, nullptr, nullptr};

}  // namespace quolix
