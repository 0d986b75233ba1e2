#include "actions/move_plan_values.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "actions/checks.hpp"
#include "actions/steps.hpp"
#include "asterisk/dial_patterns.hpp"
#include "core/text.hpp"
#include "moving/plan.hpp"
#include "moving/plan_notes.hpp"

namespace quolix {
namespace {

using moving::argument_text;
using moving::trimmed_argument;
using nlohmann::json;

// Notes are English, as every note of a plan is.
constexpr Language en = Language::english;

// A name or label of a step and the field its action checks it as. A schedule's name is fitted
// with the numbers that keep it (fit_plan_names), so it is not among them.
struct NameArgument {
    std::string_view action;
    std::string_view argument;
    const TextField* field;
};

constexpr NameArgument name_arguments[] = {
    {"endpoint.add", "display_name", &display_name_field}, {"endpoint.update", "display_name", &display_name_field},
    {"group.add", "group_label", &label_field},            {"group.update", "group_label", &label_field},
    {"queue.add", "queue_label", &label_field},            {"queue.update", "queue_label", &label_field},
    {"menu.add", "menu_label", &label_field},              {"menu.update", "menu_label", &label_field},
    {"holiday.add", "holiday_name", &day_off_name_field},
};

// The arguments naming a number shown outside; one that would be refused is left out.
struct CallerArgument {
    std::string_view action;
    std::string_view argument;
};

constexpr CallerArgument caller_arguments[] = {
    {"endpoint.update", "endpoint_caller"}, {"trunk.add", "trunk_caller"}, {"outbound.add", "route_caller"}};

// The arguments that name the number of the thing a step adds.
constexpr std::pair<std::string_view, std::string_view> number_arguments[] = {
    {"endpoint.add", "extension"}, {"group.add", "group_number"}, {"queue.add", "queue_number"}, {"menu.add", "menu_number"}};

constexpr const char* trunk_arguments[] = {"route_trunk", "route_fallback_1", "route_fallback_2"};


std::string lowered_first(std::string_view text) {
    std::string lowered(text);
    if (!lowered.empty() && lowered[0] >= 'A' && lowered[0] <= 'Z') lowered[0] = static_cast<char>(lowered[0] - 'A' + 'a');
    return lowered;
}

// A name made to pass its field's check, judged one character at a time by the checks' own
// tests: control characters become blanks, characters that turn or hide text go, and what is
// left is cut to what the field holds.
struct FittedName {
    std::string text;
    std::vector<std::string> why;
};

FittedName fit_name(const TextField& field, std::string_view name) {
    std::string kept;
    bool controls = false;
    bool hiding = false;
    for (std::size_t at = 0; at < name.size();) {
        char32_t code_point = 0;
        const std::size_t length = std::max<std::size_t>(decode_utf8(name, at, code_point), 1);
        const std::string_view one = name.substr(at, length);
        at += length;
        if (has_control_character(one)) {
            kept.push_back(' ');
            controls = true;
        } else if (field.shown && has_hiding_character(one)) {
            hiding = true;
        } else {
            kept.append(one);
        }
    }
    std::string fitted(trim(kept));
    bool cut = false;
    while (counted_length(field, fitted) > field.most) {
        std::size_t last = fitted.size() - 1;
        while (last > 0 && (static_cast<unsigned char>(fitted[last]) & 0xC0) == 0x80) --last;
        fitted.erase(last);
        cut = true;
    }
    FittedName result{.text = std::string(trim(fitted)), .why = {}};
    if (cut) {
        result.why.push_back(fmt::format("{} holds at most {} {}", lowered_first(field.label), field.most,
                                         field.bytes ? "bytes" : "characters"));
    }
    if (controls) result.why.emplace_back("control characters became blanks");
    if (hiding) result.why.emplace_back("characters that turn or hide text were dropped");
    return result;
}

// The step's shown text with the old value replaced where it shows it.
void show_instead(std::string& what, const std::string& old_value, const std::string& value) {
    if (old_value.empty()) return;
    if (const std::size_t at = what.find(old_value); at != std::string::npos) what.replace(at, old_value.size(), value);
}

void fit_names(Plan& plan) {
    std::set<std::pair<std::string_view, std::string>> noted;
    for (Step& step : plan.steps) {
        for (const NameArgument& name : name_arguments) {
            if (step.action != name.action || !step.arguments.contains(name.argument)) continue;
            const std::string old_name = trimmed_argument(step.arguments, name.argument);
            if (check_length(en, *name.field, old_name) && !has_control_character(old_name)) continue;
            FittedName fitted = fit_name(*name.field, old_name);
            step.arguments[std::string(name.argument)] = fitted.text;
            show_instead(step.what, old_name, fitted.text);
            if (noted.emplace(name.argument, old_name).second) {
                plan.skipped.push_back(fmt::format("{}: {} {} is {} here; {}", step.what, lowered_first(name.field->label),
                                                   moving::quoted_in_note(old_name),
                                                   fitted.text.empty() ? "empty" : fitted.text,
                                                   fmt::join(fitted.why, ", and ")));
            }
        }
    }
}

// A number of seconds beyond what its action takes comes over as the nearest one it takes, and a
// text that is no number, or a number of no seconds at all (0 or less where the action takes
// more), as what the action takes for none; either with a note, once for a thing.
void fit_seconds(Plan& plan) {
    std::set<std::pair<std::string, std::string_view>> noted;
    for (Step& step : plan.steps) {
        for (const SecondsArgument& seconds : seconds_arguments) {
            if (step.action != seconds.action || !step.arguments.contains(seconds.argument)) continue;
            const std::string old_value = trimmed_argument(step.arguments, seconds.argument);
            if (read_seconds_argument(old_value, seconds)) continue;
            std::int32_t fitted = seconds.usual;
            if (const auto number = parse_whole_number(old_value)) {
                if (*number > 0 || seconds.least <= 0) fitted = std::clamp(*number, seconds.least, seconds.most);
            } else if (is_ascii_digits(old_value)) {
                fitted = seconds.most;  // more digits than any number of seconds has
            }
            step.arguments[std::string(seconds.argument)] = std::to_string(fitted);
            const std::string thing = moving::step_key(step.action, step.arguments).value_or(step.what);
            if (!noted.emplace(thing, seconds.label).second) continue;
            // A value that comes over as 0 where 0 is no number of seconds says what it is.
            const std::string here = fitted == 0 && !seconds.zero_is.empty()
                                         ? std::string(seconds.zero_is)
                                         : fmt::format("{} seconds", fitted);
            plan.skipped.push_back(fmt::format("{}: {} {} is {} here; it is {} to {} seconds", step.what, seconds.label,
                                               old_value.empty() ? "left empty" : moving::quoted_in_note(old_value),
                                               here, seconds.least,
                                               seconds.most));
        }
    }
}

// A day off is known by its name, so two of one name would see the second refused, and one
// without a name is refused too: a day off without one is called after its date, the same day
// listed twice comes over once, and a second day of a name takes its date into its name.
void keep_day_off_names_apart(Plan& plan, const OfficeAsItIs& office) {
    // name -> "day month"; the office's own days off are taken names too.
    std::map<std::string, std::string, std::less<>> dates = office.days_off;
    std::vector<Step> kept;
    kept.reserve(plan.steps.size());
    for (Step& step : plan.steps) {
        if (step.action != "holiday.add") {
            kept.push_back(std::move(step));
            continue;
        }
        const std::string day = trimmed_argument(step.arguments, "holiday_day");
        const std::string month = trimmed_argument(step.arguments, "holiday_month");
        const std::string date = fmt::format("{} {}", day, month);
        const std::string old_name = trimmed_argument(step.arguments, "holiday_name");
        std::string name = old_name.empty() ? fmt::format("{}. {}", day, month) : old_name;
        if (auto found = office.days_off.find(name); found != office.days_off.end() && found->second == date) {
            plan.skipped.push_back(fmt::format("{}: this office has that day off already", step.what));
            continue;
        }
        if (auto found = dates.find(name); found != dates.end() && found->second == date) {
            plan.skipped.push_back(fmt::format("{}: that day off is listed twice, and comes over once", step.what));
            continue;
        }
        if (dates.contains(name)) name = fmt::format("{} ({}. {})", name, day, month);
        for (unsigned counter = 2; dates.contains(name); ++counter) name = fmt::format("{} ({}. {}) {}", old_name, day, month, counter);
        dates.emplace(name, date);
        if (name != old_name) {
            step.arguments["holiday_name"] = name;
            std::string_view why = "two days off may not share a name";
            if (old_name.empty()) why = "a day off needs a name";
            if (office.days_off.contains(old_name)) why = "this office has a day off of that name";
            plan.skipped.push_back(fmt::format("the day off {} on {} is called {} here: {}", old_name.empty() ? "without a name" : old_name,
                                               date, name, why));
            step.what = fmt::format("holiday {} on {}", name, date);
        }
        kept.push_back(std::move(step));
    }
    plan.steps = std::move(kept);
}

// Why the step would be refused for a value it carries, in the action's own sentence; none when
// its values pass.
std::optional<std::string> refused_value(const Step& step, const OfficeAsItIs& office) {
    const json& arguments = step.arguments;
    for (const auto& [action, argument] : number_arguments) {
        if (step.action != action) continue;
        const std::string number = trimmed_argument(arguments, argument);
        if (!is_ascii_digits(number)) return fmt::format("{} is not digits", number);
        if (auto two = check_two_digits(en, number); !two) return two.error().text();
        if (auto length = check_length(en, internal_number_field, number); !length) return length.error().text();
        if (auto taken = office.numbers.find(number); taken != office.numbers.end()) {
            return fmt::format("{} is already {} in this office, and what would lead to it here stays behind too", number,
                               taken->second);
        }
    }
    if (auto taken = taken_from_office(step, office)) return taken;
    if (step.action == "trunk.add") {
        if (const std::string name = trimmed_argument(arguments, "trunk_name"); office.trunks.contains(name)) {
            return fmt::format("this office has a trunk called {} already, and the routes that would go out over it stay "
                               "behind too",
                               name);
        }
        const std::string host = trimmed_argument(arguments, "trunk_host");
        if (auto checked = check_length(en, trunk_name_field, trimmed_argument(arguments, "trunk_name")); !checked) {
            return checked.error().text();
        }
        if (auto checked = check_trunk_host(en, host); !checked) return checked.error().text();
        if (auto checked = check_length(en, trunk_secret_field, trimmed_argument(arguments, "trunk_secret"));
            !checked) {
            return checked.error().text();
        }
        if (auto checked = check_sip_user(en, username_field, trimmed_argument(arguments, "trunk_user")); !checked) {
            return checked.error().text();
        }
    }
    if (step.action == "outbound.add") {
        const std::string pattern = trimmed_argument(arguments, "route_pattern");
        if (is_catch_all_pattern(pattern)) return fmt::format("{} matches every number there is", pattern);
        if (auto form = check_outbound_pattern(en, pattern); !form) return form.error().text();
        const Arguments digits(json{{"arguments", arguments}});
        auto strip_prepend = read_strip_prepend(en, digits);
        if (!strip_prepend) return strip_prepend.error().text();
        if (auto left = check_leaves_a_number(en, pattern, *strip_prepend); !left) return left.error().text();
        // As outbound.add checks it: a route that would carry a number of the office out of the
        // building beats the one that rings it.
        for (const auto& [number, what] : office.numbers) {
            const bool emergency = std::find(asterisk::emergency_numbers.begin(), asterisk::emergency_numbers.end(),
                                             number) != asterisk::emergency_numbers.end();
            if (emergency || !asterisk::match_dial_pattern(pattern, number)) continue;
            return fmt::format("{} would carry {} out of the building, and {} is {} in this office", pattern, number,
                               number, what);
        }
    }
    if (step.action == "inbound.add") {
        const std::string did = trimmed_argument(arguments, "inbound_did");
        if (!did.empty()) {
            if (!is_pattern_text(did)) return fmt::format("{} is not a number Asterisk can match", did);
            if (auto form = check_inbound_did(en, did); !form) return form.error().text();
        }
    }
    if (step.action == "menu.choice") {
        // The keys menu.choice takes, as it words them.
        constexpr std::string_view keys = "0123456789*#";
        const std::string digit = trimmed_argument(arguments, "choice_digit");
        if (digit.size() != 1 || keys.find(digit[0]) == std::string_view::npos) {
            return "a menu takes one key, 0 to 9, * or #";
        }
    }
    if (step.action == "holiday.add") {
        auto spec =
            holiday_spec(en, trimmed_argument(arguments, "holiday_day"), trimmed_argument(arguments, "holiday_month"));
        if (!spec) return spec.error().text();
    }
    const Arguments all(json{{"arguments", arguments}});
    if (auto control = first_argument_with_control_character(all)) {
        return fmt::format("its {} holds a control character, which no stored value holds", *control);
    }
    return std::nullopt;
}

// How many trunks a route step names: its own and its fallbacks.
std::size_t trunk_chain_length(const Step& step) {
    return static_cast<std::size_t>(std::count_if(std::begin(trunk_arguments), std::end(trunk_arguments), [&](const char* argument) {
        return !trimmed_argument(step.arguments, argument).empty();
    }));
}

// Parts a step can do without: a caller number, a trunk's from-user, an extension's password
// (a new one is made). One that would be refused is left out with a note.
void leave_out_refused_parts(Plan& plan) {
    for (Step& step : plan.steps) {
        for (const CallerArgument& caller : caller_arguments) {
            if (step.action != caller.action) continue;
            const std::string number = argument_text(step.arguments, caller.argument);
            if (number.empty() || check_caller_number(en, number)) continue;
            step.arguments[std::string(caller.argument)] = "";
            plan.skipped.push_back(
                fmt::format("{}: the number {} shows outside is left out, since {}", step.what, number,
                            trim_trailing(lowered_first(check_caller_number(en, number).error().text()), '.')));
        }
        if (step.action == "trunk.add") {
            const std::string from_user = trimmed_argument(step.arguments, "trunk_from_user");
            if (auto checked = check_sip_user(en, from_user_field, from_user); !checked) {
                step.arguments["trunk_from_user"] = "";
                plan.skipped.push_back(fmt::format("{}: the from-user {} is left out, since {}", step.what, from_user,
                                                   trim_trailing(lowered_first(checked.error().text()), '.')));
            }
        }
        if (step.action == "endpoint.add" && has_control_character(argument_text(step.arguments, "secret"))) {
            step.arguments.erase("secret");
            plan.skipped.push_back(fmt::format(
                "{}: its password holds a control character, which no stored value holds, so a new one is generated and "
                "the phone needs it",
                step.what));
        }
    }
}

// The first of the numbers that stays behind.
std::optional<std::string> first_left_behind(const std::vector<std::string>& numbers,
                                             const std::set<std::string, std::less<>>& left_behind) {
    for (const std::string& number : numbers) {
        if (left_behind.contains(number)) return number;
    }
    return std::nullopt;
}

// Where a menu leads for a moment only (a caller who presses nothing or a wrong key): a number
// that stays behind is left out there, and the menu comes over without it.
struct PartArgument {
    std::string_view argument;
    std::string_view words;
};

constexpr PartArgument part_arguments[] = {
    {"menu_timeout", "a caller who presses nothing"},
    {"menu_invalid", "a caller who presses a key it does not know"},
};

// Why a number stays behind, for the notes of what would lead to it.
std::string why_left_behind(const std::string& number, const OfficeAsItIs& office) {
    if (auto taken = office.numbers.find(number); taken != office.numbers.end()) {
        return fmt::format("{} is {} in this office", number, taken->second);
    }
    return fmt::format("{} stays behind", number);
}

void clear_parts_left_behind(Step& step, const std::set<std::string, std::less<>>& numbers_left,
                             const OfficeAsItIs& office, Plan& plan) {
    for (const PartArgument& part : part_arguments) {
        const std::string number = trimmed_argument(step.arguments, part.argument);
        if (number.empty() || !numbers_left.contains(number)) continue;
        step.arguments[std::string(part.argument)] = "";
        plan.skipped.push_back(fmt::format("{}: {} no longer goes to {}, since {}", step.what, part.words, number,
                                           why_left_behind(number, office)));
    }
}

// A schedule whose closed target stays behind: one that a number still keeps comes over without
// that target; one that no number keeps any more, made for the numbers that stay behind, stays
// behind with them. So does a schedule that only numbers staying behind kept.
void keep_or_leave_schedules(Plan& plan, std::vector<bool>& left, const std::set<std::string, std::less<>>& numbers_left,
                             const OfficeAsItIs& office) {
    std::set<std::string, std::less<>> kept_schedules;
    std::set<std::string, std::less<>> kept_before;
    for (std::size_t index = 0; index < plan.steps.size(); ++index) {
        const Step& step = plan.steps[index];
        if (step.action != "inbound.add") continue;
        const std::string schedule = trimmed_argument(step.arguments, "inbound_schedule");
        kept_before.insert(schedule);
        if (!left[index]) kept_schedules.insert(schedule);
    }
    for (std::size_t index = 0; index < plan.steps.size(); ++index) {
        Step& step = plan.steps[index];
        if (left[index] || step.action != "schedule.add") continue;
        const std::string name = trimmed_argument(step.arguments, "schedule_name");
        const std::string number = trimmed_argument(step.arguments, "closed_target");
        if (number.empty() || !numbers_left.contains(number)) {
            if (kept_schedules.contains(name) || !kept_before.contains(name)) continue;
            left[index] = true;
            plan.skipped.push_back(fmt::format("{} was not carried over: only numbers that stay behind kept it", step.what));
        } else if (kept_schedules.contains(name)) {
            step.arguments["closed_target"] = "";
            plan.skipped.push_back(fmt::format("{}: a call while it is closed no longer goes to {}, since {}", step.what,
                                               number, why_left_behind(number, office)));
        } else {
            left[index] = true;
            plan.skipped.push_back(fmt::format("{} was not carried over: it leads to {}, and {}", step.what, number,
                                               why_left_behind(number, office)));
        }
    }
}

}  // namespace

void fit_plan_values(Plan& plan, const OfficeAsItIs& office) {
    fit_names(plan);
    fit_seconds(plan);
    keep_day_off_names_apart(plan, office);
    leave_out_refused_parts(plan);
    keep_office_settings(plan, office);

    // Steps whose values would be refused stay behind, and with an add the steps of the same
    // thing and those that would lead to its number (whatever has the number here would take
    // their calls); a trunk left behind takes the routes that go out over it first along.
    std::set<std::string, std::less<>> keys_left;
    std::set<std::string, std::less<>> trunks_left;
    std::set<std::string, std::less<>> numbers_left;
    std::vector<bool> left(plan.steps.size(), false);
    for (std::size_t index = 0; index < plan.steps.size(); ++index) {
        const Step& step = plan.steps[index];
        const std::optional<std::string> why = refused_value(step, office);
        if (!why) continue;
        left[index] = true;
        plan.skipped.push_back(fmt::format("{} was not carried over: {}", step.what, trim_trailing(*why, '.')));
        if (auto key = moving::step_key(step.action, step.arguments); key && step.action.ends_with(".add")) {
            keys_left.insert(*key);
        }
        if (step.action == "trunk.add") trunks_left.insert(trimmed_argument(step.arguments, "trunk_name"));
        if (auto number = moving::added_number(step)) numbers_left.insert(*number);
    }
    // The trunks a route may go out over: those the plan adds and keeps, and the office's own but
    // for a name the plan's own trunk left behind had, which is another trunk than the route's.
    std::set<std::string, std::less<>> trunks_kept;
    for (const std::string& trunk : office.trunks) {
        if (!trunks_left.contains(trunk)) trunks_kept.insert(trunk);
    }
    for (std::size_t index = 0; index < plan.steps.size(); ++index) {
        if (!left[index] && plan.steps[index].action == "trunk.add") {
            trunks_kept.insert(trimmed_argument(plan.steps[index].arguments, "trunk_name"));
        }
    }
    for (std::size_t index = 0; index < plan.steps.size(); ++index) {
        Step& step = plan.steps[index];
        if (left[index]) continue;
        if (auto key = moving::step_key(step.action, step.arguments); key && keys_left.contains(*key)) {
            left[index] = true;
            continue;
        }
        clear_parts_left_behind(step, numbers_left, office, plan);
        // A schedule waits until the numbers that keep it are known (keep_or_leave_schedules).
        if (step.action == "schedule.add") continue;
        if (auto number = first_left_behind(moving::numbers_led_to(step), numbers_left)) {
            left[index] = true;
            plan.skipped.push_back(fmt::format("{} was not carried over: it leads to {}, and {}", step.what, *number,
                                               why_left_behind(*number, office)));
            continue;
        }
        if (step.action != "outbound.add") continue;
        // A route goes out over the first of its trunks that comes over, the others staying its
        // fallbacks in their order; a route none of whose trunks comes over is refused when it is
        // pressed, so it stays behind.
        const std::string first = trimmed_argument(step.arguments, trunk_arguments[0]);
        std::vector<std::string> chain;
        for (std::size_t at = 0; at < std::size(trunk_arguments) && !first.empty(); ++at) {
            const std::string trunk = trimmed_argument(step.arguments, trunk_arguments[at]);
            if (trunk.empty()) continue;
            if (trunks_kept.contains(trunk)) {
                chain.push_back(trunk);
            } else if (at > 0) {
                plan.skipped.push_back(fmt::format("{}: it no longer falls back to {}, which stays behind", step.what, trunk));
            }
        }
        if (chain.empty()) {
            left[index] = true;
            plan.skipped.push_back(trunks_left.contains(first)
                                       ? fmt::format("{} was not carried over: its trunk stays behind", step.what)
                                       : fmt::format("{} was not carried over: its trunk {} does not come over",
                                                     step.what, first));
            continue;
        }
        if (chain.front() != first) {
            plan.skipped.push_back(fmt::format(
                "{}: its first trunk {} {}, so here the route goes out over {}, the trunk the old box tried after it",
                step.what, first, trunks_left.contains(first) ? "stays behind" : "does not come over", chain.front()));
        }
        const std::string pattern = trimmed_argument(step.arguments, "route_pattern");
        const auto over = step.what.find(fmt::format("{} over ", pattern));
        const bool changed = chain.front() != first || chain.size() != trunk_chain_length(step);
        step.arguments[trunk_arguments[0]] = chain[0];
        step.arguments[trunk_arguments[1]] = chain.size() > 1 ? chain[1] : std::string();
        step.arguments[trunk_arguments[2]] = chain.size() > 2 ? chain[2] : std::string();
        // The shown text names the trunks the route goes out over now.
        if (changed && over != std::string::npos) {
            step.what = fmt::format("{}{} over {}{}", step.what.substr(0, over), pattern, chain.front(),
                                    chain.size() > 1 ? fmt::format(", else {}", fmt::join(chain.begin() + 1, chain.end(), ", "))
                                                     : std::string());
        }
    }
    keep_or_leave_schedules(plan, left, numbers_left, office);
    std::vector<Step> kept;
    kept.reserve(plan.steps.size());
    for (std::size_t index = 0; index < plan.steps.size(); ++index) {
        if (!left[index]) kept.push_back(std::move(plan.steps[index]));
    }
    plan.steps = std::move(kept);
    place_routes_after_office(plan, office);
    note_days_off_closing_office_numbers(plan, office);
    // Emergency reach is judged from the steps that will really be pressed.
    moving::note_emergency_numbers_left_out(plan, office.trunks);
    std::vector<moving::RouteHere> routes_here;
    for (const OfficeRoute& route : office.routes) {
        if (route.on) routes_here.push_back({.pattern = route.pattern, .trunk = route.trunk});
    }
    moving::note_emergency_numbers_inside(plan, office.numbers, routes_here, office.trunks);
    // Last, once every note is in: like notes said once, and what changes a call first.
    moving::arrange_notes(plan);
}

}  // namespace quolix
