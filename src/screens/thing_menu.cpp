// The screen of one menu: what a caller hears, where one goes who presses nothing or the wrong
// key, and the list of its keys, each cleared with a tap.

#include <array>

#include "screens/choices.hpp"
#include "screens/forms.hpp"
#include "screens/thing_kinds.hpp"
#include "screens/thing_members.hpp"

namespace quolix {
namespace {

// What a key's text holds between its digit and its target.
constexpr std::string_view arrow = " → ";

// The keys a caller can press, in the order a keypad reads.
constexpr std::array<std::string_view, 12> keypad = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "*", "#"};

// Where a caller goes who presses nothing or the wrong key: the closed announcement, or a number.
Options closed_or_targets(const Snapshot& snapshot, Language language) {
    Options options = {{"", "The closed announcement"}};
    for (Option& option : target_options(snapshot.endpoints, snapshot.groups, snapshot.queues, snapshot.menus, language)) {
        options.push_back(std::move(option));
    }
    return options;
}

ThingFact target_fact(std::string legend, const std::string& target) {
    if (target.empty()) return {std::move(legend), "the closed announcement", FactValue::words};
    return {std::move(legend), target, FactValue::figures};
}

ThingParts describe_menu(const ScreenInput& input, std::string_view key, Language language) {
    const MenuRecord* found = find_by_key(input.snapshot.menus, &MenuRecord::number, key);
    if (!found) return {};
    const MenuRecord& menu = *found;
    const std::string keys = join_texts(menu.choices, ", ");
    return {
        .title = numbered_title(menu.number, menu.label),
        .subtitle = menu.choices.empty() ? say(language, "no keys yet") : keys,
        .facts =
            {
                {"Number", menu.number, FactValue::figures},
                {"They hear", menu.announcement, FactValue::words},
                {"Keys", menu.choices.empty() ? "none yet" : keys, FactValue::words},
                target_fact("Nobody pressed", menu.timeout_target),
                target_fact("Wrong key", menu.invalid_target),
            },
        .stored = {{"menu_label", menu.label},
                   {"menu_announcement", menu.announcement},
                   {"menu_timeout", menu.timeout_target},
                   {"menu_invalid", menu.invalid_target}},
        .state = menu.is_active ? ThingState::on : ThingState::off,
    };
}

void write_menu_fields(const ThingScreen& thing, ScreenText& screen) {
    const Snapshot& snapshot = thing.input.snapshot;
    const Options targets = closed_or_targets(snapshot, thing.form.language);
    screen += write_form_field(thing.form, "Name", "menu_label", "");
    screen += write_thing_choice(thing, "They hear", "menu_announcement", "The recording that names the keys", "",
                                 announcement_options(snapshot.sound_files));
    screen += write_thing_choice(thing, "Nobody pressed", "menu_timeout", "Where the caller goes after waiting", "",
                                 targets);
    screen += write_thing_choice(thing, "Wrong key", "menu_invalid", "Where the caller goes after a key that does nothing",
                                 "", targets);
}

// The label of the first option that names the target, or the target itself.
std::string goes_to(const Options& targets, std::string_view target) {
    for (const Option& option : targets) {
        if (option.value == target) return option.label;
    }
    return std::string(target);
}

void write_keys(const ThingScreen& thing, ScreenText& screen) {
    const Language language = thing.form.language;
    const Snapshot& snapshot = thing.input.snapshot;
    const MenuRecord* menu = find_by_key(snapshot.menus, &MenuRecord::number, thing.key);
    if (!menu) return;
    const std::string number(thing.key);
    const Options targets = target_options(snapshot.endpoints, snapshot.groups, snapshot.queues, snapshot.menus, language);
    screen += write_section(say(language, "Keys"));
    if (menu->choices.empty()) {
        screen += write_soft_note(say(language,
                                      "No keys yet. Until one is set the menu is not in the dial plan: it would ask the "
                                      "caller to press something and nothing would answer."));
    }
    for (const std::string& choice : menu->choices) {
        const auto at = choice.find(arrow);
        if (at == std::string::npos) continue;
        const std::string digit = choice.substr(0, at);
        const std::string target = choice.substr(at + arrow.size());
        // Filled here: the writer would find no sentence in a text that is already filled. The
        // options' labels are in the person's language already.
        screen += write_action_line(
            language, say(language, "Key {digit}", {{"digit", digit}}),
            say(language, "{goes_to} · tap to clear", {{"goes_to", goes_to(targets, target)}}),
            std::nullopt, "menu.choice",
            {{"choice_menu", number}, {"choice_digit", digit}, {"choice_target", ""}, {"area", thing.own_area}});
    }
    screen += write_rule();
    Options digits;
    for (std::string_view digit : keypad) digits.push_back({std::string(digit), std::string(digit)});
    screen += write_form_choice(thing.form, "Key", "choice_set_digit", "What the caller presses", "", digits);
    screen += write_form_choice(thing.form, "Goes to", "choice_set_target", "Where that key sends the caller",
                                "Add an extension first, and a key will have somewhere to send callers.", targets);
    screen += write_action(say(language, "Set the key"), "menu.choice", std::nullopt,
                           {{"choice_menu", number}, {"area", thing.own_area}});
    screen += write_close();
}

}  // namespace

const ThingPart menu_part{describe_menu, write_menu_fields, write_keys, nullptr};

}  // namespace quolix
