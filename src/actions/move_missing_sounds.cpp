#include "actions/move_missing_sounds.hpp"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "core/text.hpp"

namespace quolix {
namespace {

constexpr std::string_view moved_sound_prefix = "quolix/";
constexpr std::string_view sound_argument_ending = "announcement";
// What a schedule outside its hours and a menu play when they have nothing of their own.
constexpr std::string_view built_in_announcement = "vm-goodbye";

bool needs_announcement(std::string_view argument) {
    return argument == "closed_announcement" || argument == "menu_announcement";
}

// The reference an argument names when it is an uploaded sound, else empty.
std::string_view own_sound(std::string_view argument, const nlohmann::json& value) {
    // The view returned points into the string held by `value`, so it has to be copied before that
    // value is assigned to. Blanks around the text are dropped: " quolix/night " gives
    // "quolix/night", while "vm-goodbye" gives empty.
    if (!ends_with(argument, sound_argument_ending) || !value.is_string()) return {};
    const std::string_view reference = trim(value.get_ref<const std::string&>());
    return starts_with(reference, moved_sound_prefix) ? reference : std::string_view();
}

// The first of the named arguments that is a text that is not blank, else empty.
std::string first_text(const nlohmann::json& arguments, std::initializer_list<std::string_view> names) {
    // Order matters: callers put the descriptive argument first and "key" last, so "key" is used
    // only when the other is absent, not a text or blank.
    for (std::string_view name : names) {
        auto found = arguments.find(name);
        if (found == arguments.end() || !found->is_string()) continue;
        const std::string_view text = trim(found->get_ref<const std::string&>());
        if (!text.empty()) return std::string(text);
    }
    return "";
}

// Where a step's sound argument plays, as a person finds it, with the area that changes it.
std::string place(const Step& step, std::string_view argument, Language language) {
    const nlohmann::json& arguments = step.arguments;
    // A closed_announcement in an action outside "schedule." falls through to the step's own
    // description.
    if (argument == "closed_announcement" && starts_with(step.action, "schedule.")) {
        return say(language, "schedule {name} outside its hours (Schedules)",
                   {{"name", first_text(arguments, {"schedule_name", "key"})}});
    }
    if (argument == "menu_announcement") {
        return say(language, "menu {number} (Menus)", {{"number", first_text(arguments, {"menu_number", "key"})}});
    }
    if (argument == "holiday_announcement") {
        return say(language, "day off {name} (Coming in)", {{"name", first_text(arguments, {"holiday_name", "key"})}});
    }
    if (argument == "inbound_announcement") {
        return say(language, "number {number} (Coming in)", {{"number", first_text(arguments, {"inbound_did", "key"})}});
    }
    return step.what;
}

}  // namespace

std::map<std::string, std::vector<std::string>> sound_places(const std::vector<Step>& steps, Language language) {
    std::map<std::string, std::vector<std::string>> places;
    for (const Step& step : steps) {
        if (!step.arguments.is_object()) continue;
        for (const auto& [argument, value] : step.arguments.items()) {
            const std::string_view reference = own_sound(argument, value);
            if (reference.empty()) continue;
            std::vector<std::string>& listed = places[std::string(reference)];
            std::string here = place(step, argument, language);
            // A linear search instead of a set keeps the places in plan order.
            if (std::find(listed.begin(), listed.end(), here) == listed.end()) listed.push_back(std::move(here));
        }
    }
    return places;
}

nlohmann::json without_missing_sounds(const nlohmann::json& arguments, const std::set<std::string>& present,
                                      std::set<std::string>& replaced) {
    nlohmann::json kept = arguments;
    if (!kept.is_object()) return kept;
    for (auto& [argument, value] : kept.items()) {
        // A copy, because the assignment below overwrites the text the view would point into.
        const std::string reference(own_sound(argument, value));
        if (reference.empty() || present.contains(reference)) continue;
        // Only ever added to, so one set can gather the references of many steps, each once.
        replaced.insert(reference);
        // With "quolix/night" absent, a menu_announcement becomes "vm-goodbye" and a
        // holiday_announcement becomes "".
        value = needs_announcement(argument) ? std::string(built_in_announcement) : std::string();
    }
    return kept;
}

std::string with_places(std::string why, const std::vector<std::string>& places, Language language) {
    // Without places, `why` goes back untouched, its full stop included.
    if (places.empty()) return why;
    // A refusal of decide ends in a full stop of its own.
    if (ends_with(why, ".")) why.pop_back();
    return say(language,
               "{why}. It is meant for {places}, carried over with the built-in announcement in its place, or with "
               "none where none is needed; once it is there, pick it for each of them again in the area named",
               {{"why", why}, {"places", fmt::format("{}", fmt::join(places, ", "))}});
}

}  // namespace quolix
