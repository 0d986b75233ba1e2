/*
 * Writes the area for outgoing calls: a head with the sheets that add a trunk and a route, then a
 * table of each. Sheet states are read from the returned form first, and one SaidPlace travels
 * through the trunk sheet, the route sheet and the spot after the head. Routes name their trunks
 * by text, so the route sheet and the route rows both get the list of trunks, the one to offer
 * choices and the other to tell whether the carrying trunk is switched off.
 */
#include "screens/getting_out.hpp"

#include <algorithm>

#include "screens/choices.hpp"
#include "screens/forms.hpp"
#include "screens/screen_words.hpp"
#include "screens/sections.hpp"
#include "surface/widgets.hpp"

namespace quolix {
namespace {


// The provider whose name the trunk's name hint gives as an example.
constexpr std::string_view trunk_name_hint = "What to call it, e.g. sipgate";

// Its six field names are the ones write_getting_out checks, so any one of them coming back filled
// in reopens the sheet. Keep the two lists in step when a field is added.
void write_trunk_sheet(const Form& form, SheetState state, SaidPlace& said, ScreenText& screen) {
    const Language language = form.language;
    screen += write_sheet(language, "Add a trunk", "A new trunk", "A connection to a provider: where it is reached, and as whom.",
                          SheetRole::primary, state);
    screen += said.inside_sheet(state);
    screen += write_form_field(form, "Name", "trunk_name", trunk_name_hint);
    screen += write_form_field(form, "Host", "trunk_host", "Where the provider is reached");
    screen += write_form_field(form, "Username", "trunk_user", "");
    // A refused add brings the typed secret back into its field: it is the administrator's own
    // input, in the reply to their own request, and typing it again would be the only other way.
    screen += write_form_field(form, "Secret", "trunk_secret", "From the provider");
    screen += write_form_field(form, "From user", "trunk_from_user", "Only if it differs from the username");
    screen += write_form_field(form, "Caller id", "trunk_caller", "The number the world sees");
    screen += write_action(translated(language, "Add the trunk"), "trunk.add", "ready", {});
    screen += write_close();
}

// Takes the trunks on their own and not the whole snapshot, since they decide what can carry the
// route and whether fallbacks are offered at all.
void write_route_sheet(const std::vector<TrunkRecord>& trunks, const Form& form, SheetState state, SaidPlace& said,
                       ScreenText& screen) {
    const Language language = form.language;
    screen += write_sheet(language, "Add a route", "A new route",
                          "Which calls it carries, which trunk takes them, and what is done to the number before it "
                          "leaves. An emergency number is never left without a way out, whatever is pressed.",
                          SheetRole::secondary, state);
    screen += said.inside_sheet(state);
    // The shape is a set of ready choices; the pattern field below takes its place when filled in.
    // The keys on the left are what the form sends, the sentences are only shown.
    screen += write_form_choice(form, "Which calls", "route_shape", "What this route carries", "",
                                {{"outside", "Anything dialled with a leading 0"},
                                 {"international", "Anything dialled with 00"},
                                 {"emergency", "110 and 112, and nothing else"}});
    screen += write_form_field(form, "Or a pattern of your own", "route_pattern",
                               "Asterisk's own spelling, e.g. _0X. — used instead of the choice above");
    screen += write_form_choice(form, "Carried by", "route_trunk", "Which trunk takes it",
                                "Add a trunk first. A route needs something to carry the call.",
                                trunk_options(trunks, language));
    // With a single trunk there is no other one to fall back on, so both fields are left out. From
    // two trunks on, both are shown and share one list of options, built once.
    if (trunks.size() >= 2) {
        const Options fallbacks = fallback_options(trunks, language);
        screen += write_form_choice(form, "Fallback", "route_fallback_1",
                                    "Tried when the trunk above is down or refuses the call. No fallback ends the call there.",
                                    "", fallbacks);
        screen += write_form_choice(form, "Second fallback", "route_fallback_2",
                                    "Tried when the fallback is down or refuses the call too. A trunk already tried by "
                                    "this route is refused.",
                                    "", fallbacks);
    }
    write_route_number_fields(screen, form);
    screen += write_action(translated(language, "Add the route"), "outbound.add", "ready", {});
    screen += write_close();
}

// Gives the first reason why the route is idle, or an empty text. The route's own switch is asked
// first, so a route that is off on a trunk that is off reads "switched off". Only the main trunk
// is looked up, not the fallbacks, and a name that matches no trunk gives an empty state like a
// working one.
std::string route_state(const OutboundRecord& route, const std::vector<TrunkRecord>& trunks, Language language) {
    if (!route.is_active) return translated(language, "switched off");
    const auto trunk = std::find_if(trunks.begin(), trunks.end(),
                                    [&](const TrunkRecord& t) { return t.name == route.trunk_name; });
    if (trunk != trunks.end() && !trunk->is_active) return translated(language, "its trunk is switched off");
    return {};
}

}  // namespace

// Unlike the rows of routes and numbers, a trunk that is on carries a tone as well, "ready", and
// its state cell always has words.
std::vector<TableRow> trunk_rows(const std::vector<TrunkRecord>& trunks, Language language) {
    std::vector<TableRow> rows;
    for (const TrunkRecord& trunk : trunks) {
        // Being switched off outranks the kind of connection: a trunk that registers but is off
        // reads "switched off". Only an active one shows "registers" or "by address".
        std::string state = !trunk.is_active ? translated(language, "switched off")
                            : trunk.registers ? translated(language, "registers")
                                              : translated(language, "by address");
        rows.push_back({
            .cells = {trunk.name, trunk.host,
                      trunk.outbound_caller.empty() ? translated(language, "the provider decides") : trunk.outbound_caller,
                      std::move(state)},
            .tone = trunk.is_active ? "ready" : "live",
            .area = area_key(Area::of_thing(ThingKind::trunk, trunk.name)),
        });
    }
    return rows;
}

// The rows keep the order of the list given; the position is printed in the first cell, not sorted
// by.
std::vector<TableRow> route_rows(const std::vector<OutboundRecord>& routes, const std::vector<TrunkRecord>& trunks,
                                 Language language) {
    std::vector<TableRow> rows;
    for (const OutboundRecord& route : routes) {
        // Starts as a copy because the fallbacks are added to it. Trunk "north" with fallbacks
        // "south" and "west" reads "north, else south, west" in English; without fallbacks only
        // "north" remains.
        std::string carried_by = route.trunk_name;
        if (!route.fallback_trunks.empty()) {
            carried_by += say(language, ", else {fallbacks}", {{"fallbacks", join_texts(route.fallback_trunks, ", ")}});
        }
        std::string state = route_state(route, trunks, language);
        // The tone follows the state text, so a route on a switched off trunk is marked like one
        // that is off itself. It has to be settled before state is moved into the cells below, as
        // the text cannot be relied on afterwards.
        std::optional<std::string> tone;
        if (!state.empty()) tone = "live";
        // The key is built from the pattern and not from the position, so it stays the same when a
        // route is moved up or down.
        rows.push_back({
            .cells = {std::to_string(route.position), route.pattern, route.note, std::move(carried_by), route.caller_id,
                      std::move(state)},
            .tone = std::move(tone),
            .area = area_key(Area::of_thing(ThingKind::route, route.pattern)),
        });
    }
    return rows;
}

void write_getting_out(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                       Language language, ScreenText& screen) {
    const Snapshot& snapshot = input.snapshot;
    // The secret counts like the other fields: a form that came back with nothing else in it still
    // opens the sheet.
    const SheetState trunk_sheet = sheet_state_of(
        form, {"trunk_name", "trunk_host", "trunk_user", "trunk_secret", "trunk_from_user", "trunk_caller"});
    // Not the shape: a Choice always holds one of its values, so it tells nothing of a form that
    // was filled in.
    const SheetState route_sheet =
        sheet_state_of(form, {"route_pattern", "route_trunk", "route_fallback_1", "route_fallback_2", "route_caller",
                              "route_strip", "route_prepend", "route_position"});
    // Both states go in, because after_head may write the sentence only when neither sheet is
    // open. If both are open, the trunk sheet takes it, being written first.
    SaidPlace said_place(said, language, trunk_sheet == SheetState::open || route_sheet == SheetState::open);
    const Form values{form, language};

    screen += write_area_head(language, "Getting out",
                              "The trunks that carry calls to the outside, and the routes that say which trunk carries "
                              "what. A row opens the trunk or the route.",
                              Area::of(AreaKind::overview));
    // The sheets are written while the head is still open and so belong to it; the write_close
    // after them ends the head, not a sheet.
    write_trunk_sheet(values, trunk_sheet, said_place, screen);
    write_route_sheet(snapshot.trunks, values, route_sheet, said_place, screen);
    screen += write_close();  // the head
    screen += said_place.after_head();

    screen += write_section(translated(language, "Trunks"));
    // Without trunks the table gives way to a sentence saying what that means for calls. The
    // routes below are handled alike.
    if (snapshot.trunks.empty()) {
        screen += write_soft_note(translated(
            language, "No trunk. Extensions can ring each other, and nothing can be dialled outside this system."));
    } else {
        write_table(screen, language, {{"Name", "text"}, {"Host", "text"}, {"Caller id", "text"}, {"State", "chip"}},
                    trunk_rows(snapshot.trunks, language));
    }
    screen += write_close();

    screen += write_section(translated(language, "Routes"));
    if (snapshot.outbound.empty()) {
        screen += write_soft_note(translated(
            language, "No route. Nothing dialled here leaves this system until one says which trunk carries it."));
    } else {
        // Six columns for the six cells of route_rows. The third has no heading and holds the
        // route's note, so leaving it out would shift the trunk, caller id and state under the
        // wrong heads.
        write_table(screen, language,
                    {{"Order", "figure"},
                     {"Which calls", "text"},
                     {"", "sub"},
                     {"Carried by", "text"},
                     {"Caller id", "text"},
                     {"State", "chip"}},
                    route_rows(snapshot.outbound, snapshot.trunks, language));
    }
    screen += write_close();
}

}  // namespace quolix
