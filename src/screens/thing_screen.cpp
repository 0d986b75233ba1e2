/*
 * Draws the screen of one thing by running the shared frame around functions supplied by its kind.
 * render_thing_screen settles whether the snapshot holds the thing; if so, write_found_thing has
 * the kind describe it, lays the request's values over the stored ones and writes the pieces from
 * top to bottom. The merged values and the bare request travel together in one ThingScreen: form
 * fields are filled from the first, while the removal question is read from the second. Each
 * writer appends to the same ScreenText, so the order of calls is the order on the screen, and an
 * opened block must be closed by a later write_close.
 */
#include "screens/thing_screen.hpp"

#include <algorithm>

#include "surface/widgets.hpp"

namespace quolix {
namespace {

// The first press of the remove button sends this value and confirming_removal compares against
// it, so both must use the same word.
constexpr std::string_view ask = "ask";

std::string gone_note(ThingKind kind, std::string_view key, Language language) {
    return write_soft_note(fill(translate(language, "There is no {kind} called {key} any more."),
                                {{"kind", translate(language, thing_kind_word(kind))}, {"key", key}}));
}

// Leaves the head open: write_found_thing adds the action buttons and then closes it. The crumb
// leads to the area the kind belongs to.
std::string thing_head(std::string_view title, std::optional<std::string_view> subtitle, ThingKind kind,
                       Language language) {
    const Area parent = area_of_kind(kind);
    return write_head(title, subtitle, Crumb{std::string(translate(language, area_title(parent))), area_key(parent)});
}

// Whether the request asks to confirm the removal of exactly this thing: only the request's own
// values count, never the stored ones.
bool confirming_removal(const FormValues& request, std::string_view key) {
    auto confirm = request.find("confirm");
    auto named = request.find("key");
    // The key must match as well as the word, so a question asked about one thing does not arm the
    // button of another. A request lacking either field counts as not confirming.
    return confirm != request.end() && confirm->second == ask && named != request.end() && named->second == key;
}

void write_head_actions(ScreenText& screen, const ThingKindRow& row, const ThingParts& parts, std::string_view key,
                        const std::string& own_area, Language language) {
    // This tests whether there is a value, not what it is: unset means no button, while a held
    // false still gives "Wake it before it rings".
    if (parts.woken) {
        screen += write_action(translate(language, *parts.woken ? "Stop waking it before it rings" : "Wake it before it rings"),
                               "wake.toggle", std::nullopt, {{"extension", std::string(key)}, {"area", own_area}});
    }
    // The switch needs both a thing that can be on or off and an event to send. The event carries
    // the key under the field name given by the row, since that name differs by kind.
    if (parts.state != ThingState::none && !row.switch_event.empty()) {
        screen += write_action(translate(language, parts.state == ThingState::on ? "Switch off" : "Switch on"),
                               row.switch_event, std::nullopt,
                               {{std::string(row.switch_field), std::string(key)}, {"area", own_area}});
    }
    screen += parts.head_actions;
}

void write_facts_of(ScreenText& screen, const ThingParts& parts, Language language) {
    screen += write_facts();
    // Values are translated here too, so a describer can leave fixed English such as "the trunk's
    // own" in a fact.
    for (const auto& fact : parts.facts) {
        screen += write_fact(translate(language, fact.legend), translate(language, fact.value), fact.kind);
    }
    screen += write_close();
}

// The event name is built from the row's noun, so the caller skips this form when the noun is
// empty. The key sent is the one the thing was opened under, whatever the fields now say.
void write_change_form(ScreenText& screen, const ThingKindRow& row, const ThingPart& part, const ThingScreen& thing,
                       Language language) {
    screen += write_section(translate(language, "Change"));
    if (part.write_change_fields) part.write_change_fields(thing, screen);
    screen += write_action(translate(language, "Save"), std::string(row.noun) + ".update", "ready",
                           {{"key", std::string(thing.key)}, {"area", thing.own_area}});
    screen += write_close();
}

// The first press asks and names the thing's own screen; when the request carries that question
// for this very thing, the button confirms and names the area the thing belongs to.
void write_remove_zone(ScreenText& screen, const ThingKindRow& row, const ThingScreen& thing, Language language) {
    const std::string event = std::string(row.noun) + ".remove";
    const std::string key(thing.key);
    screen += write_danger(language, row.danger);
    if (confirming_removal(thing.request, thing.key)) {
        // After this press the thing is to be gone, so the area sent is its parent's and not its
        // own screen.
        screen += write_action(remove_button_label(language, thing.parts.title), event, "live",
                               {{"key", key}, {"confirm", "yes"}, {"area", area_key(area_of_kind(row.kind))}});
    } else {
        // The next request then carries "ask" and this key, which is what confirming_removal looks
        // for, and the same place shows the confirming button.
        screen += write_action(translate(language, "Remove…"), event, "live",
                               {{"key", key}, {"confirm", std::string(ask)}, {"area", thing.own_area}});
    }
    screen += write_close();
}

}  // namespace

std::string remove_button_label(Language language, std::string_view title) {
    return fill(translate(language, "Yes, remove {title} for good"), {{"title", title}});
}

// Writes a choice that does not lose a value missing from its options. If a route's trunk is
// "north" and only "south" and "east" are offered, "north" is appended with itself as label, so
// the list still has an entry for what is stored. An empty list is passed on as it is, never
// turned into a list of one stale value.
std::string write_thing_choice(const ThingScreen& thing, std::string_view english_legend, std::string_view name,
                               std::string_view english_hint, std::string_view english_none_sentence,
                               const Options& options) {
    auto merged = thing.form.values.find(name);
    const bool offered = merged == thing.form.values.end() || merged->second.empty() ||
                         std::any_of(options.begin(), options.end(), [&](const Option& o) { return o.value == merged->second; });
    if (offered || options.empty()) {
        return write_form_choice(thing.form, english_legend, name, english_hint, english_none_sentence, options);
    }
    Options with_value = options;
    with_value.push_back({merged->second, merged->second});
    return write_form_choice(thing.form, english_legend, name, english_hint, english_none_sentence, with_value);
}

// Expects a key the snapshot holds, as the result of describe is used unchecked. The kind's own
// section comes after the change form and before the danger zone.
void write_found_thing(ScreenText& screen, const ThingKindRow& row, const ThingPart& part, std::string_view key,
                       const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                       Language language) {
    const ThingParts parts = part.describe(input, key, language);
    FormValues merged = parts.stored;
    // The request wins over the stored value, even with an empty text: stored "north" with a
    // requested "south" shows "south". What was typed thus survives a redraw.
    for (const auto& [name, value] : form) merged.insert_or_assign(name, value);
    const std::string own_area = area_key(Area::of_thing(row.kind, std::string(key)));
    const ThingScreen thing{input, key, own_area, Form{merged, language}, form, parts};

    screen += thing_head(parts.title, parts.subtitle, row.kind, language);
    write_head_actions(screen, row, parts, key, own_area, language);
    screen += write_close();
    if (said) screen += write_note(language, *said);
    if (parts.state == ThingState::off) {
        screen += write_soft_note(translate(language, "Switched off. It is still here, and nothing uses it."));
    }
    write_facts_of(screen, parts, language);
    // Without a noun there is no event name to build, so both this form and the usual remove zone
    // are left out.
    if (!row.noun.empty()) write_change_form(screen, row, part, thing, language);
    if (part.write_own_section) part.write_own_section(thing, screen);
    // A kind's own danger zone replaces the usual one and is drawn even when the noun is empty.
    if (part.write_danger_zone) {
        part.write_danger_zone(thing, screen);
    } else if (!row.noun.empty()) {
        write_remove_zone(screen, row, thing, language);
    }
}

void render_thing_screen(ScreenText& screen, ThingKind kind, std::string_view key, const ScreenInput& input,
                         const FormValues& form, const std::optional<std::string>& said, Language language) {
    const ThingKindRow& row = thing_kind_row(kind);
    // This check must come before the part is used, because describe has no way to report a
    // missing thing other than empty parts.
    if (!row.holds(input.snapshot, key)) {
        screen += gone_note(kind, key, language);
        return;
    }
    write_found_thing(screen, row, *row.part, key, input, form, said, language);
}

}  // namespace quolix
