#include "moving/plan_whole.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "asterisk/sounds.hpp"
#include "core/text.hpp"

namespace quolix::moving {
namespace {

std::string text_of(const Step& step, std::string_view name) {
    const auto found = step.arguments.find(name);
    return found != step.arguments.end() && found->is_string() ? std::string(trim(found->get<std::string>()))
                                                               : std::string();
}

// A number a second step routes again would be refused when it is carried over ("there is
// already a number ..."): the first way stays, and the note names both.
void keep_first_way_of_each_number(Plan& plan) {
    std::map<std::string, std::string, std::less<>> first_way;
    std::vector<Step> kept;
    kept.reserve(plan.steps.size());
    for (Step& step : plan.steps) {
        if (step.action == "inbound.add") {
            const std::string did = text_of(step, "inbound_did");
            const auto [found, first] = first_way.try_emplace(did, step.what);
            if (!first) {
                plan.skipped.push_back(fmt::format(
                    "number {} is routed twice, and a number has one way here: {} is carried over, {} is not",
                    did.empty() ? "(any)" : did, found->second, step.what));
                continue;
            }
        }
        kept.push_back(std::move(step));
    }
    plan.steps = std::move(kept);
}

// Two days off on one date with announcements of their own: on that date one of them plays,
// so the other's is not heard.
void note_days_off_sharing_a_date(Plan& plan) {
    struct OnADate {
        std::vector<std::string> names;
        std::set<std::string> announcements;
    };
    std::vector<std::pair<std::string, OnADate>> dates;
    for (const Step& step : plan.steps) {
        if (step.action != "holiday.add") continue;
        const std::string date = fmt::format("{} {}", text_of(step, "holiday_day"), text_of(step, "holiday_month"));
        auto found = std::find_if(dates.begin(), dates.end(), [&](const auto& entry) { return entry.first == date; });
        if (found == dates.end()) found = dates.insert(dates.end(), {date, {}});
        found->second.names.push_back(text_of(step, "holiday_name"));
        if (std::string announcement = text_of(step, "holiday_announcement"); !announcement.empty()) {
            found->second.announcements.insert(std::move(announcement));
        }
    }
    // A recording the plan asks for plays only once it is handed in; until then neither plays.
    for (const auto& [date, on] : dates) {
        if (on.names.size() < 2 || on.announcements.size() < 2) continue;
        plan.skipped.push_back(fmt::format(
            "the days off {} are all on {}, each with an announcement of its own; a day plays one announcement here, so "
            "on that date callers hear at most one of them, and none until its recording is there",
            fmt::join(on.names, ", "), date));
    }
}

// A schedule open at every hour of every day still closes on the days off, as every schedule
// does here; where the old box rang such a number on those days too (an on-call line) and the
// schedule's closed target is something else, it no longer does. The schedule open at any hour
// says so itself when it is made.
void note_round_the_clock_schedules(Plan& plan) {
    std::vector<std::string> dates;
    std::vector<std::string> announced;
    for (const Step& step : plan.steps) {
        if (step.action != "holiday.add") continue;
        std::string date = fmt::format("{} {}", text_of(step, "holiday_day"), text_of(step, "holiday_month"));
        if (!text_of(step, "holiday_announcement").empty() &&
            std::find(announced.begin(), announced.end(), date) == announced.end()) {
            announced.push_back(date);
        }
        if (std::find(dates.begin(), dates.end(), date) == dates.end()) dates.push_back(std::move(date));
    }
    if (dates.empty()) return;
    for (const Step& step : plan.steps) {
        if (step.action != "schedule.add" || text_of(step, "hours_from") != "00:00" ||
            text_of(step, "hours_to") != "23:59" || text_of(step, "hours_days") != "mon-sun") {
            continue;
        }
        const std::string name = text_of(step, "schedule_name");
        if (plan.any_hour_schedule && *plan.any_hour_schedule == name) continue;
        // A day off goes on to the closed target: a number that rings that anyway rings on it.
        const std::string closed = text_of(step, "closed_target");
        std::vector<std::string> numbers;
        std::vector<std::string> ringing;
        for (const Step& number : plan.steps) {
            if (number.action != "inbound.add" || text_of(number, "inbound_schedule") != name) continue;
            const std::string did = text_of(number, "inbound_did");
            const bool rings = !closed.empty() && text_of(number, "inbound_target") == closed;
            (rings ? ringing : numbers).push_back(did.empty() ? "(any)" : did);
        }
        // On its way to the closed target a day off plays its own announcement first.
        if (!ringing.empty() && !announced.empty()) {
            plan.skipped.push_back(fmt::format(
                "schedule {} rings {} on the days off as the old box did, but on {} callers first hear that day off's "
                "own announcement, which the old box did not play for {}",
                name, fmt::join(ringing, ", "), fmt::join(announced, ", "), ringing.size() == 1 ? "it" : "them"));
        }
        if (numbers.empty()) continue;
        plan.skipped.push_back(fmt::format(
            "schedule {} is open around the clock, but the days off close it as they close every schedule here, so {} "
            "{} not ring on {}, where the old box rang {} on those days too",
            name, fmt::join(numbers, ", "), numbers.size() == 1 ? "does" : "do", fmt::join(dates, ", "),
            numbers.size() == 1 ? "it" : "them"));
    }
}

// The menus that have a key: a menu without one is left out of the dial plan, so its
// announcement plays nowhere.
std::set<std::string, std::less<>> menus_with_a_key(const Plan& plan) {
    std::set<std::string, std::less<>> menus;
    for (const Step& step : plan.steps) {
        if (step.action == "menu.choice") menus.insert(text_of(step, "choice_menu"));
    }
    return menus;
}

// Whether a step that comes over plays the sound reference.
bool plays(const Step& step, const std::string& reference, const std::set<std::string, std::less<>>& keyed_menus) {
    if (step.action == "menu.add" && !keyed_menus.contains(text_of(step, "menu_number"))) return false;
    if (step.action == "menu.update" && !keyed_menus.contains(text_of(step, "key"))) return false;
    for (const auto& [name, value] : step.arguments.items()) {
        if (value.is_string() && value.get_ref<const std::string&>() == reference) return true;
    }
    return false;
}

// The plan asks for every recording it names; one that nothing coming over plays (the days off
// that played it stayed behind, the menu that plays it has no key and is left out of the dial
// plan) is said so, so that nobody hunts for a file to no end.
void note_recordings_nothing_plays(Plan& plan) {
    const std::set<std::string, std::less<>> keyed_menus = menus_with_a_key(plan);
    for (const PlanSound& sound : plan.sounds) {
        const std::string reference = asterisk::format_sound_ref(asterisk::make_sound_name(sound.name));
        if (std::any_of(plan.steps.begin(), plan.steps.end(),
                        [&](const Step& step) { return plays(step, reference, keyed_menus); })) {
            continue;
        }
        std::vector<std::string> menus;
        for (const Step& step : plan.steps) {
            if (step.action == "menu.add" && text_of(step, "menu_announcement") == reference) {
                menus.push_back(text_of(step, "menu_number"));
            }
        }
        if (menus.empty()) {
            plan.skipped.push_back(fmt::format(
                "recording {} is asked for, but nothing that comes over plays it: what played it stayed behind",
                sound.name));
        } else {
            plan.skipped.push_back(fmt::format(
                "recording {} is asked for, but it plays only in {} {}, which {} no key yet: the dial plan leaves a "
                "menu without a key out, so the recording plays nowhere until one is given",
                sound.name, menus.size() == 1 ? "menu" : "menus", fmt::join(menus, ", "),
                menus.size() == 1 ? "has" : "have"));
        }
    }
}

}  // namespace

// A schedule that no number of the plan keeps changes nothing: it is named, so that nobody looks
// for the callers it would close on.
void note_schedules_no_number_keeps(Plan& plan) {
    std::set<std::string, std::less<>> kept;
    for (const Step& step : plan.steps) {
        if (step.action == "inbound.add") kept.insert(text_of(step, "inbound_schedule"));
    }
    for (const Step& step : plan.steps) {
        if (step.action != "schedule.add") continue;
        const std::string name = text_of(step, "schedule_name");
        if (kept.contains(name)) continue;
        plan.skipped.push_back(fmt::format(
            "schedule {} comes over, but no number of this plan keeps it, so it opens and closes nothing until a "
            "number is given it",
            name));
    }
}

void settle_whole_plan(Plan& plan) {
    keep_first_way_of_each_number(plan);
    note_days_off_sharing_a_date(plan);
    note_round_the_clock_schedules(plan);
    note_recordings_nothing_plays(plan);
    note_schedules_no_number_keeps(plan);
}

}  // namespace quolix::moving
