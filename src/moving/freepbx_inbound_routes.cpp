#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/text.hpp"
#include "moving/freepbx_days_off_numbers.hpp"
#include "moving/freepbx_destinations.hpp"
#include "moving/freepbx_greetings.hpp"
#include "moving/freepbx_recordings.hpp"
#include "moving/freepbx_sections.hpp"
#include "moving/freepbx_time_conditions.hpp"
#include "moving/plan.hpp"

namespace quolix::moving {
namespace {


// At most this many time conditions without a schedule are passed on their closed branch; a
// chain of them that loops ends there.
constexpr int max_conditions_passed = 8;
// At most this many announcements in a row are followed; a chain of them that loops ends there.
constexpr int max_announcements_followed = 8;

// What one route's chain of destinations came to.
struct Chain {
    std::string destination;
    std::string announcement;
    std::string schedule;
    bool passed_condition = false;
    // Whether a condition of hours it passed leaves the number on the Standard schedule; days off
    // and nights alone leave it ringing at any hour.
    bool passed_hours = false;
    // Whether a condition of days that come over as days off stood in front: only then did the
    // old box treat the days off otherwise than any other day.
    bool passed_days_off = false;
    // Whether it ended on a schedule open around the clock with no days off in front: the old
    // box rang it on the days off as on any other day.
    bool open_all_year = false;
};

// The plan's step that adds the schedule of that name; none when there is none.
const Step* schedule_step(const Plan& plan, std::string_view name) {
    for (const Step& step : plan.steps) {
        if (step.action != "schedule.add") continue;
        auto found = step.arguments.find("schedule_name");
        if (found != step.arguments.end() && found->is_string() && found->get_ref<const std::string&>() == name) {
            return &step;
        }
    }
    return nullptr;
}

bool is_around_the_clock(const Step& schedule) {
    return schedule.arguments.value("hours_from", "") == "00:00" && schedule.arguments.value("hours_to", "") == "23:59" &&
           schedule.arguments.value("hours_days", "") == "mon-sun";
}

// Follows the announcements standing in a row at the chain's head, keeping the first greeting.
void follow_announcements(const DumpContext& context, Chain& chain, const RowMap& route, Plan& plan) {
    for (int followed = 0; followed < max_announcements_followed; ++followed) {
        const std::string before = chain.destination;
        follow_announcement(context, chain.destination, chain.announcement, route, plan);
        if (chain.destination == before) return;
    }
}

// A route's number as the notes name it: "(any)" for the catch-all.
std::string shown_number(std::string_view did) { return did.empty() ? std::string("(any)") : std::string(did); }

// Walks over announcements and time conditions to where the route's calls end up: a time
// condition with a schedule ends the walk on its open branch; one without is noted and passed
// on its closed branch.
Chain walk_chain(const DumpContext& context, const TimeGroupDetails& groups, const DaysOffNumbers& days_off,
                 const RowMap& route, Plan& plan) {
    Chain chain{.destination = std::string(route.text("destination"))};
    const std::string_view did = route.text("extension");
    const std::string_view description = route.text("description");

    for (int passed = 0; passed < max_conditions_passed;) {
        follow_announcements(context, chain, route, plan);
        if (!starts_with(chain.destination, time_condition_prefix)) break;
        const std::string_view rest = std::string_view(chain.destination).substr(time_condition_prefix.size());
        const std::optional<RowMap> condition = find_time_condition(context, rest.substr(0, rest.find(',')));
        if (!condition) break;
        take_time_condition(context, *condition);

        std::string name = time_condition_name(*condition);
        if (const Step* schedule = schedule_step(plan, name)) {
            chain.open_all_year = !chain.passed_days_off && is_around_the_clock(*schedule);
            chain.schedule = std::move(name);
            chain.destination = std::string(condition->text("truegoto"));
            break;
        }
        const std::string_view group = condition->text("time");
        if (groups.times(group).empty()) {
            chain.passed_hours = true;
            plan.skipped.push_back(fmt::format(
                "inbound route {} {} went through {}, whose time group has no times in the dump; the number rings where "
                "it sent calls outside its hours, on the Standard schedule",
                shown_number(did), description, name));
        } else if (runs_over_midnight(groups, group)) {
            // Outside the night's hours the old box sent calls on at every hour of every day: the
            // number keeps the hours of a schedule further on, or else rings at any hour.
            const MappedDestination night = map_destination(context, condition->text("truegoto"));
            plan.skipped.push_back(fmt::format(
                "inbound route {} {} went through {}, whose hours run over midnight and are no schedule here; the "
                "number rings where the old box sent it outside those hours, within the hours of the schedule it "
                "keeps here, and during those hours it no longer reaches {}",
                shown_number(did), description, name, night.target ? *night.target : std::string(condition->text("truegoto"))));
        } else if (is_days_off_group(groups, group) && !days_off.carried.contains(group) &&
                   days_off.numbers.contains(group)) {
            plan.skipped.push_back(fmt::format(
                "inbound route {} {} went through {}, which names days rather than hours and is no schedule here; "
                "those days closed only some numbers and stay behind, so the number rings on them as on an ordinary "
                "day",
                shown_number(did), description, name));
        } else if (is_days_off_group(groups, group) && has_whole_days_off(groups, group)) {
            chain.passed_days_off = true;
            plan.skipped.push_back(fmt::format(
                "inbound route {} {} went through {}, which names days rather than hours and is no schedule here; "
                "those days are days off, and the number keeps where the chain went on an ordinary day",
                shown_number(did), description, name));
        } else {
            plan.skipped.push_back(fmt::format(
                "inbound route {} {} went through {}, which names days rather than hours and is no schedule here; "
                "none of its days could be carried over as days off either, so the number rings all year as it did "
                "on an ordinary day",
                shown_number(did), description, name));
        }
        chain.destination = std::string(condition->text("falsegoto"));
        chain.passed_condition = true;
        ++passed;
    }
    follow_announcements(context, chain, route, plan);
    return chain;
}

// True when the destination's context is one the mapping can judge: one FreePBX makes itself,
// or one the custom file was given for.
bool can_judge(const DumpContext& context, std::string_view destination) {
    const std::string_view name = trim(destination.substr(0, destination.find(',')));
    return name.empty() || starts_with(name, "ext-") || starts_with(name, "app-") || starts_with(name, "from-") ||
           starts_with(name, "ivr-") || starts_with(name, "timeconditions") || starts_with(name, "macro-") ||
           name == "customdests" || name == "play-system-recording" || name == "outbound-allroutes" ||
           context.custom_gotos.contains(std::string(name)) || context.custom_file_given;
}

// How a time condition's open branch ended a call on its days: "hung up", "played its
// announcement and hung up", or the empty text when it went on somewhere.
std::string_view how_it_hung_up(const DumpContext& context, std::string_view destination) {
        if (starts_with(destination, "app-blackhole")) return "hung up";
    if (!starts_with(destination, announcement_prefix)) return {};
    const std::string_view rest = destination.substr(announcement_prefix.size());
    const std::optional<RowMap> announcement = find_announcement_row(context, rest.substr(0, rest.find(',')));
    if (!announcement) return {};
    const std::string_view after = announcement->text("post_dest");
    return after.empty() || starts_with(after, "app-blackhole") ? "played its announcement and hung up"
                                                               : std::string_view();
}

// On the days off that come over the old box hung up on the numbers that passed them; here a day
// off goes on to the closed target of a number's schedule, so each such number is named with
// where its callers go now.
void note_days_off_going_on(const DumpContext& context, const TimeGroupDetails& groups,
                            const DaysOffNumbers& days_off, const std::map<std::string, std::string>& schedules,
                            Plan& plan) {
    std::set<std::string, std::less<>> seen;
    for (const RowMap condition : table_rows(context.tables, "timeconditions")) {
        const std::string_view group = condition.text("time");
        // A group whose dates all stayed behind brings no day off to speak of.
        if (!days_off.carried.contains(group) || !schedule_entries(groups, group).empty() ||
            !has_whole_days_off(groups, group)) {
            continue;
        }
        auto passed = days_off.numbers.find(group);
        if (passed == days_off.numbers.end() || !seen.emplace(group).second) continue;
        const std::string_view hung_up = how_it_hung_up(context, condition.text("truegoto"));
        if (hung_up.empty()) continue;
        std::vector<std::string> going;
        for (const std::string& number : passed->second) {
            auto schedule = schedules.find(number);
            if (schedule == schedules.end()) continue;
            const std::string target = closed_target_of(plan, schedule->second);
            if (!target.empty()) going.push_back(fmt::format("{} reaches {}", number, target));
        }
        if (going.empty()) continue;
        plan.skipped.push_back(fmt::format(
            "on the days off in {} the old box {}; here a day off goes on where the number goes outside its hours, "
            "after the day off's own announcement, so on them {}",
            time_group_label(context, group), hung_up, fmt::join(going, ", ")));
    }
}

// Each number whose routes were all left behind falls to the catch-all, where the plan carries
// one: its callers now reach the catch-all's target, which no note said before.
void note_numbers_falling_to_catch_all(const std::vector<std::string>& left,
                                       const std::map<std::string, std::string>& schedules, Plan& plan) {
    std::string catch_all;
    for (const Step& step : plan.steps) {
        if (step.action == "inbound.add" && step.arguments.value("inbound_did", "x").empty()) {
            catch_all = step.arguments.value("inbound_target", "");
        }
    }
    if (catch_all.empty()) return;
    std::set<std::string, std::less<>> noted;
    for (const std::string& number : left) {
        if (number == "(any)" || schedules.contains(number) || !noted.insert(number).second) continue;
        plan.skipped.push_back(fmt::format(
            "number {} was not carried over, so the catch-all for any other number takes its calls now and they ring "
            "{}",
            number, catch_all));
    }
}

}  // namespace

InboundCarried inbound_numbers_carried(const DumpContext& context, const Plan& plan) {
    // The greeting menus made on the way are the copy's: the reading proper makes them again.
    const GreetingMenus greetings = context.greeting_menus;
    Plan scratch = plan;
    read_inbound_routes(context, scratch);
    context.greeting_menus = greetings;
    InboundCarried carried;
    for (std::size_t index = plan.steps.size(); index < scratch.steps.size(); ++index) {
        const Step& step = scratch.steps[index];
        if (step.action != "inbound.add") continue;
        std::string number = shown_number(step.arguments.value("inbound_did", ""));
        const std::string target = step.arguments.value("inbound_target", "");
        if (!target.empty() && closed_target_of(scratch, step.arguments.value("inbound_schedule", "")) == target) {
            carried.open_on_days_off.insert(number);
        }
        carried.numbers.insert(std::move(number));
    }
    return carried;
}

void read_inbound_routes(const DumpContext& context, Plan& plan) {
    const TimeGroupDetails groups(table_rows(context.tables, "timegroups_details"));
    const DaysOffNumbers days_off = days_off_numbers(context, groups);
    // Each carried number with the schedule it keeps.
    std::map<std::string, std::string> schedules;
    // The numbers of the routes left behind, in their order.
    std::vector<std::string> left;

    for (const RowMap route : table_rows(context.tables, "incoming")) {
        context.take(route);
        const std::string_view did = route.text("extension");
        const std::string_view description = route.text("description");
        if (const std::string_view caller = route.text("cidnum"); !caller.empty()) {
            plan.skipped.push_back(fmt::format(
                "inbound route {} {} only applied to calls from {}; this system routes by the number called, so it "
                "was not carried over",
                shown_number(did), description, caller));
            left.push_back(shown_number(did));
            continue;
        }

        Chain chain = walk_chain(context, groups, days_off, route, plan);
        if (!can_judge(context, chain.destination)) {
            plan.skipped.push_back(fmt::format(
                "inbound route {} {} points into {}, which the dump does not define; give me extensions_custom.conf "
                "and I will follow it",
                shown_number(did), description, trim(std::string_view(chain.destination).substr(0, chain.destination.find(',')))));
            left.push_back(shown_number(did));
            continue;
        }
        const MappedDestination mapped = map_destination(context, chain.destination);
        if (!mapped.target) {
            plan.skipped.push_back(fmt::format("inbound route {} {}: {}", shown_number(did), description, mapped.note));
            left.push_back(shown_number(did));
            continue;
        }
        // A number's own announcement plays only while it is closed; a greeting heard first is a
        // menu in front of the target.
        std::string target = *mapped.target;
        if (!chain.announcement.empty()) {
            target = greeting_menu(context, chain.announcement, *mapped.target, plan);
            plan.skipped.push_back(fmt::format(
                "inbound route {} {} played {} before it rang {}; a number's own announcement here plays only while it "
                "is closed, so the greeting comes over as menu {}, which plays it whenever the number is open and then "
                "rings {}, after 5 seconds without a key or at once on any key",
                shown_number(did), description, chain.announcement, *mapped.target, target, *mapped.target));
        }

        if (chain.open_all_year) {
            // A day off here reaches the closed target, which the time condition's schedule
            // keeps for where it sent calls outside its hours; this number's own schedule
            // rings its target then, as the old box did.
            std::string own = open_all_year_schedule(plan, target);
            plan.skipped.push_back(fmt::format(
                "inbound route {} {} went through {}, open around the clock, with no days off in front of it; here it "
                "keeps {}, {}",
                shown_number(did), description, chain.schedule, own, open_all_year_words(target)));
            chain.schedule = std::move(own);
        } else if (chain.schedule.empty() && !chain.passed_condition) {
            // Nothing in front looked at the date, so the old box rang it on the days off too.
            chain.schedule = open_all_year_schedule(plan, target);
            plan.skipped.push_back(fmt::format(
                "inbound route {} {}: it rang at any hour, with no time condition in front; here it keeps {}, {}",
                shown_number(did), description, chain.schedule, open_all_year_words(target)));
        } else if (chain.schedule.empty() && !chain.passed_hours) {
            // Only days off or nights stood in front: on an ordinary day it rang at any hour, and on
            // the days off as well unless they were what stood in front.
            chain.schedule = chain.passed_days_off ? any_hour_schedule(plan) : open_all_year_schedule(plan, target);
        }
        schedules.try_emplace(shown_number(did), chain.schedule);
        const std::string keeping = chain.schedule.empty() ? std::string() : ", keeping " + chain.schedule;
        add_step(plan, fmt::format("number {} rings {}{}", did.empty() ? "(any)" : did, target, keeping),
                 "inbound.add",
                 {{"inbound_did", did},
                  {"inbound_target", target},
                  {"inbound_announcement", ""},
                  {"inbound_schedule", chain.schedule}});
    }
    note_days_off_going_on(context, groups, days_off, schedules, plan);
    note_numbers_falling_to_catch_all(left, schedules, plan);
}

}  // namespace quolix::moving
