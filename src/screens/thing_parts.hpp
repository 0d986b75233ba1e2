#pragma once
// What one kind of configured thing hands to the frame of its screen: its title, subtitle, facts,
// stored values and switch, and the writers of the parts that only that kind has.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/language.hpp"
#include "screens/screen_input.hpp"
#include "surface/widget_text.hpp"
#include "surface/widgets.hpp"

namespace quolix {

// The switch of a thing: on, off, or none for a kind that has no switch.
enum class ThingState { none, on, off };

struct ThingFact {
    std::string legend;  // English; the frame translates it
    std::string value;   // looked up in the catalogue too: a value that is no sentence stays as it is
    FactValue kind = FactValue::words;
};

struct ThingParts {
    std::string title;
    std::string subtitle;
    std::vector<ThingFact> facts;
    // The thing's stored value under each field name of its change form.
    FormValues stored;
    ThingState state = ThingState::none;
    // The extension's wake switch: whether it is woken before it rings; none for other kinds.
    std::optional<bool> woken;
    // Further head actions of the kind's own (a person's, a message's), written after the switch.
    std::string head_actions;
};

// A found thing as its kind's writers see it.
struct ThingScreen {
    const ScreenInput& input;
    std::string_view key;
    // The thing's own area key: the kind word, ":" and the key.
    const std::string& own_area;
    // The stored values with the request's form values laid over them, and the language.
    Form form;
    // The request's own form values, for what only the request can ask (a confirmation).
    const FormValues& request;
    const ThingParts& parts;
};

// The pieces of one kind: `describe` always; each writer only for a kind that has that part.
struct ThingPart {
    ThingParts (*describe)(const ScreenInput& input, std::string_view key, Language language);
    // The fields of the "Change" section, before its "Save".
    void (*write_change_fields)(const ThingScreen& thing, ScreenText& screen);
    // The kind's own list under the change form (a ring group's members, a queue's agents, ...).
    void (*write_own_section)(const ThingScreen& thing, ScreenText& screen);
    // A danger zone of the kind's own in place of the frame's two-press remove.
    void (*write_danger_zone)(const ThingScreen& thing, ScreenText& screen);
};

// The record of the list whose key field equals the key exactly; none when there is no such record.
template <class Record>
const Record* find_by_key(const std::vector<Record>& list, std::string Record::*field, std::string_view key) {
    for (const Record& record : list) {
        if (record.*field == key) return &record;
    }
    return nullptr;
}

// A `Choice` of a thing's change form, with the merged value as its value. A value that none of
// the options has is offered as one more option (value and label alike), so that a client that
// falls back to the first option cannot change it on "Save"; with no options at all the sentence
// for none stands in the choice's place, as with any form choice.
std::string write_thing_choice(const ThingScreen& thing, std::string_view english_legend, std::string_view name,
                               std::string_view english_hint, std::string_view english_none_sentence,
                               const Options& options);

}  // namespace quolix
