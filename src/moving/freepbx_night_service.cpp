/*
 * Decides whether a schedule's closed branch can take over the target of a second time condition
 * that runs over midnight. Both sets of hours become one bit per minute of a day, so coverage is
 * set arithmetic: the closed minutes less the night's minutes must leave nothing. The early checks
 * settle whether there is a usable night at all; past them, either outcome of the comparison
 * leaves a note in the plan.
 */
#include "moving/freepbx_night_service.hpp"

#include <bitset>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/minutes_of_day.hpp"
#include "core/text.hpp"
#include "moving/freepbx_destinations.hpp"
#include "moving/freepbx_time_conditions.hpp"
#include "moving/freepbx_time_entries.hpp"

namespace quolix::moving {
namespace {

constexpr int minutes_per_day = 24 * 60;

using DayMinutes = std::bitset<minutes_per_day>;

// Minute 391 gives 06:31 and minute 1350 gives 22:30.
std::string clock(int minute) { return fmt::format("{:02}:{:02}", minute / 60, minute % 60); }

// The minutes of every day that the night's entries cover. FreePBX counts an entry's last minute
// in; an entry of some weekdays only covers no whole day and is passed over.
struct NightHours {
    DayMinutes minutes;
    std::vector<std::string> spans;  // as the dump writes them
};

// Merges the usable entries of one time group into a single set, so overlapping spans count once.
// A span from 22:30 to 06:30 sets minutes 1350 to 1439, wraps to 0 and goes on through 390.
// Entries that are unreadable, dated or limited to some weekdays add neither minutes nor text,
// which is why an empty list of spans tells the caller that nothing was usable.
NightHours night_hours(const TimeGroupDetails& details, std::string_view group) {
    NightHours night;
    for (std::string_view time : details.times(group)) {
        const std::optional<TimeEntry> entry = read_time_entry(time);
        if (!entry || entry->never() || !entry->undated() || entry->weekdays != every_weekday) continue;
        for (const TimeSpan& span : entry->spans) {
            if (span.single) continue;
            night.spans.push_back(fmt::format("{}-{}", span.from, span.to));
            for (int minute = span.from_minute; minute != (span.to_minute + 1) % minutes_per_day;
                 minute = (minute + 1) % minutes_per_day) {
                night.minutes.set(static_cast<std::size_t>(minute));
            }
        }
    }
    return night;
}

// The minutes of a day on which the schedule is open: from its opening up to, not including, its
// closing minute.
DayMinutes open_minutes(int from, int to) {
    // Hours whose start is not before their end set no bit, so the caller then sees the whole day
    // as closed.
    DayMinutes open;
    for (int minute = from; minute < to; ++minute) open.set(static_cast<std::size_t>(minute));
    return open;
}

}  // namespace

std::optional<std::string> night_service_target(const DumpContext& context, std::string_view falsegoto,
                                                const std::string& schedule, const CarriedHours& hours, Plan& plan) {
    if (!starts_with(falsegoto, time_condition_prefix)) return std::nullopt;
    // The id runs up to the first comma; without a comma the whole rest is taken as the id.
    const std::string_view rest = falsegoto.substr(time_condition_prefix.size());
    const std::optional<RowMap> condition = find_time_condition(context, rest.substr(0, rest.find(',')));
    if (!condition) return std::nullopt;
    const TimeGroupDetails details(table_rows(context.tables, "timegroups_details"));
    const std::string_view group = condition->text("time");
    if (!runs_over_midnight(details, group)) return std::nullopt;
    const std::optional<int> from = minutes_of_day(hours.from);
    const std::optional<int> to = minutes_of_day(hours.to);
    if (!from || !to) return std::nullopt;

    const NightHours night = night_hours(details, group);
    if (night.spans.empty()) return std::nullopt;
    const std::string night_name = time_condition_name(*condition);
    const std::string label = fmt::format("schedule {}, at night through {}", schedule, night_name);
    // This call is handed the plan, so it comes after the checks that can still rule the night
    // out.
    const std::string target = target_or_skip(context, condition->text("truegoto"), label, plan);
    if (target.empty()) return std::nullopt;

    // With hours from 08:00 to 17:00, minutes 480 to 1019 are open and the other 960 are closed.
    const DayMinutes closed = ~open_minutes(*from, *to);
    const bool every_day = hours.days == "mon-sun";
    // Days outside the schedule are closed from midnight to midnight, so a schedule of fewer than
    // seven days goes on to the note below, however well the night fits its working days.
    if (every_day && (closed & ~night.minutes).none()) {
        plan.skipped.push_back(fmt::format(
            "schedule {} went on to {} outside its hours, whose hours ({}) cover the rest of the day; here {} rings "
            "outside the hours of {}",
            schedule, night_name, fmt::join(night.spans, ", "), target, schedule));
        return target;
    }
    // The closed minutes the night does not cover, as spans.
    std::vector<std::string> lost;
    // For a schedule open 08:00 to 17:00 and a night of 22:30 to 06:30, what is left is 391 to 479
    // and 1020 to 1349, written as "06:31 to 08:00" and "17:00 to 22:30".
    const DayMinutes uncovered = closed & ~night.minutes;
    for (int minute = 0; minute < minutes_per_day;) {
        if (!uncovered.test(static_cast<std::size_t>(minute))) {
            ++minute;
            continue;
        }
        const int begin = minute;
        while (minute < minutes_per_day && uncovered.test(static_cast<std::size_t>(minute))) ++minute;
        lost.push_back(fmt::format("{} to {}", clock(begin), minute == minutes_per_day ? "24:00" : clock(minute)));
    }
    // The list cannot be empty after this: either some closed minute was uncovered or the schedule
    // leaves out days.
    if (!every_day) lost.push_back(fmt::format("all day on the days outside {}", hours.days));
    plan.skipped.push_back(fmt::format(
        "schedule {} went on to {} outside its hours, which rang {} during {} but left the rest of the time outside "
        "the hours ({}) to another way; here a schedule sends every call outside its hours one way, so calls during "
        "{} no longer reach {}",
        schedule, night_name, target, fmt::join(night.spans, ", "), fmt::join(lost, ", "), fmt::join(night.spans, ", "),
        target));
    return std::nullopt;
}

}  // namespace quolix::moving
