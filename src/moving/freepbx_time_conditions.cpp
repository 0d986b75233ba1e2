#include "moving/freepbx_time_conditions.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <numeric>
#include <set>
#include <tuple>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "core/minutes_of_day.hpp"
#include "core/text.hpp"
#include "moving/freepbx_days_off_numbers.hpp"
#include "moving/freepbx_destinations.hpp"
#include "moving/freepbx_greetings.hpp"
#include "moving/freepbx_night_service.hpp"
#include "moving/freepbx_recordings.hpp"
#include "moving/freepbx_sections.hpp"
#include "moving/freepbx_time_entries.hpp"
#include "moving/freepbx_weekdays.hpp"
#include "moving/month_words.hpp"
#include "moving/plan.hpp"

namespace quolix::moving {
namespace {

using IdSet = std::set<std::string, std::less<>>;

constexpr std::string_view reach_marker = "timeconditions,";

bool is_whole_week_span(std::string_view weekdays) {
    return weekdays == "mon-fri" || weekdays == "mon-sat" || weekdays == "mon-sun";
}

// The text before the first '|', all of it without one.
std::string_view span_of(std::string_view entry) { return entry.substr(0, entry.find('|')); }

// The minute a span ending at `to` closes here. FreePBX's Asterisk keeps a span's last minute open
// ("08:00-17:00" takes calls until 17:00:59), and here hours close at the minute written, so the
// closing minute is the one after it. 23:59 stays: it already stands for the end of the day. A
// time that cannot be read is carried as it is.
std::string closing_minute(std::string_view to) {
    const std::optional<int> minutes = minutes_of_day(to);
    constexpr int last_minute_of_day = 23 * 60 + 59;
    if (!minutes || *minutes == last_minute_of_day) return std::string(to);
    return fmt::format("{:02}:{:02}", (*minutes + 1) / 60, (*minutes + 1) % 60);
}

// True when the time of day comes before the other: as times when both are ("8:00" before
// "10:00"), as text otherwise.
bool earlier_time(std::string_view time, std::string_view other) {
    const std::optional<int> minutes = minutes_of_day(time);
    const std::optional<int> other_minutes = minutes_of_day(other);
    if (minutes && other_minutes) return *minutes < *other_minutes;
    return time < other;
}

// The text before and after the first '-'; both empty without one.
std::pair<std::string_view, std::string_view> split_span(std::string_view span) {
    const std::size_t dash = span.find('-');
    if (dash == std::string_view::npos) return {};
    return {span.substr(0, dash), span.substr(dash + 1)};
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) joined.append(separator);
        joined.append(pieces[i]);
    }
    return joined;
}

// Calls `reach` with every id that the value reaches: the digits right after each
// "timeconditions,".
template <typename Reach>
void reached_ids(std::string_view value, Reach&& reach) {
    for (std::size_t at = value.find(reach_marker); at != std::string_view::npos;
         at = value.find(reach_marker, at + reach_marker.size())) {
        const std::size_t start = at + reach_marker.size();
        std::size_t end = start;
        while (end < value.size() && value[end] >= '0' && value[end] <= '9') ++end;
        if (end > start) reach(value.substr(start, end - start));
    }
}

// The positions of a table's values that a row map shows: those paired with a column, of a name
// that occurs twice only the later one.
std::vector<std::size_t> shown_positions(const DumpTable& table) {
    const TextList& columns = table.columns();
    std::vector<std::size_t> positions;
    std::unordered_set<std::string_view> seen;
    for (std::size_t position = columns.size(); position-- > 0;) {
        if (seen.insert(columns[position]).second) positions.push_back(position);
    }
    std::reverse(positions.begin(), positions.end());
    return positions;
}

template <typename Reach>
void reached_ids_of_row(const DumpTable& table, const std::vector<std::size_t>& positions, std::size_t row,
                        Reach&& reach) {
    const std::size_t values = table.value_count(row);
    for (std::size_t position : positions) {
        if (position >= values) break;
        reached_ids(table.value(row, position).value_or(""), reach);
    }
}

// What a destination becomes, for a note: its target here, or the destination as written.
std::string destination_words(const DumpContext& context, std::string_view destination) {
    const MappedDestination mapped = map_destination(context, destination);
    return mapped.target ? *mapped.target : std::string(destination);
}

// Where the announcement a destination names went on to after playing; the empty text when it
// names none, and for one that hung up.
std::string_view after_announcement(const DumpContext& context, std::string_view destination) {
    if (!starts_with(destination, announcement_prefix)) return {};
    std::string_view id = destination.substr(announcement_prefix.size());
    const std::optional<RowMap> announcement = find_announcement_row(context, id.substr(0, id.find(',')));
    const std::string_view after = announcement ? announcement->text("post_dest") : std::string_view();
    return starts_with(after, "app-blackhole") ? std::string_view() : after;
}

// Step 13 of the reading: what a time condition of dates played on them.
void read_days_off_condition(const DumpContext& context, const RowMap& row, std::string_view group, Plan& plan,
                             HolidayAnnouncements& announcements) {
    const std::string_view truegoto = row.text("truegoto");
    if (std::optional<std::string> sound = announcement_sound(context, truegoto, plan)) {
        // A day off here plays its announcement and goes on where the closed hours go.
        if (const std::string_view after = after_announcement(context, truegoto); !after.empty()) {
            plan.skipped.push_back(fmt::format(
                "days off played {} and then went on to {}; a day off here plays its announcement and then rings what "
                "the number's schedule rings outside its hours, or hangs up where that is nothing",
                *sound, destination_words(context, after)));
        }
        announcements.insert_or_assign(std::string(group), std::move(*sound));
        return;
    }
    if (!starts_with(truegoto, announcement_prefix)) return;
    std::string_view id = truegoto.substr(announcement_prefix.size());
    id = id.substr(0, id.find(','));
    const std::optional<RowMap> announcement = find_announcement_row(context, id);
    if (!announcement) return;
    std::string label(trim(announcement->text("description")));
    if (label.empty()) {
        auto found = context.recording_lookup.find(std::string(announcement->text("recording_id")));
        if (found == context.recording_lookup.end()) return;
        label = found->second.name.empty() ? found->second.file : found->second.name;
    }
    plan.skipped.push_back(fmt::format(
        "days off played {} and the dump carries no file for it; put it on this system and name it on each day off, "
        "or they play the schedule's closed announcement",
        label));
}

struct DayGroup {
    std::string weekdays;
    std::vector<std::string> entries;
};

std::vector<DayGroup> day_groups(std::vector<std::string> entries) {
    std::vector<DayGroup> groups;
    std::map<std::string, std::size_t, std::less<>> by_weekdays;
    for (std::string& entry : entries) {
        std::string weekdays = "*";
        if (entry.find('|') != std::string::npos) {
            const std::vector<std::string> fields = split(entry, '|');
            weekdays = fields[1];
        }
        auto [found, added] = by_weekdays.try_emplace(weekdays, groups.size());
        if (added) groups.push_back({std::move(weekdays), {}});
        groups[found->second].entries.push_back(std::move(entry));
    }
    return groups;
}

// The id of the time condition a destination goes on to; none for another destination.
std::optional<std::string_view> condition_id(std::string_view destination) {
    if (!starts_with(destination, reach_marker)) return std::nullopt;
    const std::string_view rest = destination.substr(reach_marker.size());
    return rest.substr(0, rest.find(','));
}

// The entry's times as a note says them: "all day", or its spans as written.
std::string times_in_words(const TimeEntry& entry) {
    if (entry.all_day) return "all day";
    std::vector<std::string> spans;
    for (const TimeSpan& span : entry.spans) {
        spans.push_back(span.single ? std::string(span.from) : fmt::format("{}-{}", span.from, span.to));
    }
    return join(spans, ", ");
}

// The dates an entry names, as a note says them: "1-7 jul", "days 1-7 of each month", "every day
// in jun-aug", with its weekdays in front where it names some ("fri among 1-7 jul").
std::string dates_in_words(const TimeEntry& entry) {
    std::string dates;
    if (entry.any_day) {
        dates = fmt::format("every day in {}", entry.months_text);
    } else if (entry.any_month) {
        dates = fmt::format("days {} of each month", entry.days_text);
    } else {
        dates = fmt::format("{} {}", entry.days_text, entry.months_text);
    }
    if (entry.weekdays == every_weekday) return dates;
    return fmt::format("{} among {}", weekday_words(entry.weekdays), dates);
}

// What the schedule made of a time condition leaves of its group's entries, each said: the hours
// kept on some days of the month or some months only, which a schedule here keeps every week; the
// dates the old box was open on besides, which a schedule here has no place for; single minutes;
// a time zone; and what Asterisk itself could not read.
void note_hours_entries(const std::string& name, const TimeGroupDetails& details, std::string_view group, Plan& plan) {
    for (std::string_view time : details.times(group)) {
        const std::optional<TimeEntry> entry = read_time_entry(time);
        if (!entry) {
            plan.skipped.push_back(fmt::format(
                "schedule {}: the time entry {} has more fields than Asterisk reads (times, weekdays, days, months and "
                "a time zone), so it never matched on the old box and was left behind",
                name, time));
            continue;
        }
        if (!entry->unread.empty()) {
            plan.skipped.push_back(fmt::format(
                "schedule {}: the time entry {} names {}, which Asterisk could not read and passed over, so {} left "
                "out here too",
                name, time, join(std::vector<std::string>(entry->unread.begin(), entry->unread.end()), ", "),
                entry->never() ? "the entry never matched on the old box and is" : "they are"));
        }
        if (entry->never()) continue;
        if (!entry->zone.empty()) {
            plan.skipped.push_back(fmt::format(
                "schedule {}: the time entry {} kept the time zone {}; here the hours follow the server's clock", name,
                time, entry->zone));
        }
        if (!gives_hours(*entry)) {
            plan.skipped.push_back(fmt::format(
                "schedule {} was also open {} on {}; here a schedule keeps hours by weekday, not by date, so on those "
                "days callers reach what the schedule does at that hour on any other day",
                name, times_in_words(*entry), dates_in_words(*entry)));
            continue;
        }
        for (const TimeSpan& span : entry->spans) {
            if (!span.single) continue;
            plan.skipped.push_back(fmt::format(
                "schedule {}: the time entry {} opens for the single minute {}; here a schedule keeps spans of hours, so "
                "that minute was left out",
                name, time, span.from));
        }
        if (!entry->undated()) {
            plan.skipped.push_back(fmt::format(
                "schedule {} was open {} on {} only on {}; here a schedule keeps hours by weekday, not by date, so it "
                "keeps those hours every week, where the old box was closed on the other days",
                name, times_in_words(*entry),
                entry->weekdays == every_weekday ? std::string("every day") : weekday_words(entry->weekdays),
                entry->any_day ? fmt::format("the days in {}", entry->months_text)
                               : fmt::format("days {} of each month", entry->days_text)));
        }
    }
}

// A time condition that sends calls outside its hours on to another one with office hours of its
// own (a morning going on to an afternoon) was open in the hours of both: their entries join its
// own, with a note per condition joined, and the closed branch becomes that of the last one.
// Ends at a condition without office hours or at one met already.
std::string_view join_fall_through(const DumpContext& context, const TimeGroupDetails& details, const RowMap& row,
                                   const std::string& name, std::vector<std::string>& entries, Plan& plan) {
    std::string_view falsegoto = row.text("falsegoto");
    std::set<std::string_view> met = {row.text("timeconditions_id")};
    for (std::optional<std::string_view> id = condition_id(falsegoto); id && met.insert(*id).second;
         id = condition_id(falsegoto)) {
        const std::optional<RowMap> next = find_time_condition(context, *id);
        if (!next) break;
        take_time_condition(context, *next);
        const std::string_view group = next->text("time");
        if (runs_over_midnight(details, group)) break;
        std::vector<std::string> more = schedule_entries(details, group);
        if (more.empty()) break;
        note_hours_entries(name, details, group, plan);

        const std::string next_name = time_condition_name(*next);
        const std::string open = destination_words(context, row.text("truegoto"));
        const std::string next_open = destination_words(context, next->text("truegoto"));
        std::string note = fmt::format(
            "schedule {} went on to {} outside its hours, which was open at hours of its own; a number keeps one "
            "schedule here, so {} takes in the hours of both",
            name, next_name, name);
        if (next_open != open) {
            note += fmt::format(", and in the hours of {} the number rings {}, where it rang {}", next_name, open,
                                next_open);
        }
        plan.skipped.push_back(std::move(note));
        entries.insert(entries.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        falsegoto = next->text("falsegoto");
    }
    return falsegoto;
}

// Outside the hours: a target, or an announcement. An announcement that goes on to a target is a
// greeting menu in front of it; one that goes on elsewhere is noted, unless it hangs up.
struct ClosedPath {
    std::string announcement = "vm-goodbye";
    std::string target;
    std::string words;  // what callers get, as the step says it
};

// FreePBX's own destination that plays one of its recordings and hangs up.
constexpr std::string_view system_recording_prefix = "play-system-recording,";

ClosedPath closed_path(const DumpContext& context, std::string_view falsegoto, const std::string& name, Plan& plan) {
    ClosedPath closed;
    if (starts_with(falsegoto, system_recording_prefix)) {
        // Played outside the hours, then the call ended: the schedule's closed announcement.
        std::string_view id = falsegoto.substr(system_recording_prefix.size());
        id = trim(id.substr(0, id.find(',')));
        if (std::optional<std::string> sound = recording_sound(context, id, plan)) {
            closed.announcement = std::move(*sound);
        } else {
            const auto found = context.recording_lookup.find(std::string(id));
            plan.skipped.push_back(fmt::format(
                "schedule {} played the recording {} outside its hours, and the dump carries no file for it; put it on "
                "this system and pick it as the schedule's closed announcement, or callers hear {}",
                name, found == context.recording_lookup.end() ? std::string(id) : found->second.name,
                closed.announcement));
        }
        closed.words = fmt::format("they hear {}", closed.announcement);
        return closed;
    }
    if (std::optional<std::string> sound = announcement_sound(context, falsegoto, plan)) {
        closed.announcement = std::move(*sound);
        closed.words = fmt::format("they hear {}", closed.announcement);
        const std::string_view after = after_announcement(context, falsegoto);
        if (after.empty()) return closed;
        const std::string target = target_or_skip(
            context, after, fmt::format("schedule {}, outside the hours, after {}", name, closed.announcement), plan);
        if (target.empty()) return closed;
        closed.target = greeting_menu(context, closed.announcement, target, plan);
        closed.words = fmt::format("they hear {}, then {} rings", closed.announcement, target);
        return closed;
    }
    closed.target = target_or_skip(context, falsegoto, fmt::format("schedule {}, outside the hours", name), plan);
    closed.words = closed.target.empty() ? fmt::format("they hear {}", closed.announcement)
                                         : fmt::format("{} rings", closed.target);
    return closed;
}

// The hours a schedule keeps here: one span, from the first opening to the last closing minute
// the old box kept open.
struct CarriedSpan {
    std::string from;
    std::string last_open;
    std::string days;
};

// The earliest start and the latest end of the entries.
std::pair<std::string, std::string> widest_span(const std::vector<const std::string*>& entries) {
    std::optional<std::string_view> earliest, latest;
    for (const std::string* entry : entries) {
        const auto [from, to] = split_span(span_of(*entry));
        if (!earliest || earlier_time(from, *earliest)) earliest = from;
        if (!latest || earlier_time(*latest, to)) latest = to;
    }
    return {std::string(earliest.value_or("")), std::string(latest.value_or(""))};
}

// Entries on one set of days.
CarriedSpan hours_of_one_day_group(const std::string& name, const DayGroup& group, Plan& plan) {
    std::vector<const std::string*> entries;
    for (const std::string& entry : group.entries) entries.push_back(&entry);
    auto [from, last_open] = widest_span(entries);
    if (group.entries.size() > 1) {
        plan.skipped.push_back(fmt::format(
            "schedule {} had {} time entries ({}); here a schedule keeps one span, and {}-{} was taken so nobody who "
            "reached the old box is shut out",
            name, group.entries.size(), join(entry_spans(group.entries), ", "), from, last_open));
    }
    const std::string_view weekdays = group.weekdays;
    if (weekdays == "*") return {std::move(from), std::move(last_open), "mon-sun"};
    if (is_whole_week_span(weekdays)) return {std::move(from), std::move(last_open), std::string(weekdays)};
    const std::optional<Weekdays> days = read_weekdays(weekdays);
    if (!days) {
        plan.skipped.push_back(fmt::format(
            "schedule {}: {} is not a span this system offers (mon-fri, mon-sat, mon-sun); mon-fri was taken", name,
            weekdays));
        return {std::move(from), std::move(last_open), "mon-fri"};
    }
    const std::string_view covering = covering_days(*days);
    const Weekdays extra = static_cast<Weekdays>(*read_weekdays(covering) & ~*days);
    // Days written otherwise ("mon&tue&wed&thu&fri") that are a span offered here.
    if (extra == 0) return {std::move(from), std::move(last_open), std::string(covering)};
    plan.skipped.push_back(fmt::format(
        "schedule {}: {} is not a span this system offers (mon-fri, mon-sat, mon-sun); {} was taken so nobody who "
        "reached the old box is shut out, and on {} callers now reach the open path where the old box was closed",
        name, weekdays, covering, weekday_words(extra)));
    return {std::move(from), std::move(last_open), std::string(covering)};
}

// Entries on several sets of days, every one of them readable: one span over all of them, on the
// fewest days here that hold them all, and one note naming each day whose hours that widens.
CarriedSpan hours_of_day_groups(const std::string& name, const std::vector<DayGroup>& groups,
                                 const std::vector<Weekdays>& group_days, Plan& plan) {
    std::vector<const std::string*> entries;
    Weekdays open_days = 0;
    std::vector<std::string> kept;
    for (std::size_t group = 0; group < groups.size(); ++group) {
        for (const std::string& entry : groups[group].entries) entries.push_back(&entry);
        open_days |= group_days[group];
        kept.push_back(fmt::format("{} on {}", join(entry_spans(groups[group].entries), ", "),
                                   weekday_words(group_days[group])));
    }
    auto [from, last_open] = widest_span(entries);
    const std::string span = fmt::format("{}-{}", from, last_open);
    const std::string_view days = covering_days(open_days);

    // What the old box kept on each day the schedule is open here, and the days that differ,
    // those of the same hours together.
    std::vector<std::pair<std::string, Weekdays>> widened;
    const Weekdays carried_days = *read_weekdays(days);
    for (int day = 0; day < 7; ++day) {
        const auto bit = static_cast<Weekdays>(1u << day);
        if (!(carried_days & bit)) continue;
        std::vector<std::string> spans;
        for (std::size_t group = 0; group < groups.size(); ++group) {
            if (!(group_days[group] & bit)) continue;
            for (std::string& piece : entry_spans(groups[group].entries)) spans.push_back(std::move(piece));
        }
        // One span of the day as wide as the one taken: that day keeps its hours.
        if (std::find(spans.begin(), spans.end(), span) != spans.end()) continue;
        const std::string old = join(spans, ", ");
        auto same = std::find_if(widened.begin(), widened.end(), [&](const auto& seen) { return seen.first == old; });
        if (same == widened.end()) {
            widened.emplace_back(old, bit);
        } else {
            same->second |= bit;
        }
    }
    if (!widened.empty()) {
        std::vector<std::string> changes;
        for (const auto& [old, on] : widened) {
            changes.push_back(old.empty() ? fmt::format("on {} it was closed all day", weekday_words(on))
                                          : fmt::format("on {} it was open {} only", weekday_words(on), old));
        }
        plan.skipped.push_back(fmt::format(
            "schedule {} was open {}; here a schedule keeps one span on one set of days, and {} on {} was taken so "
            "nobody who reached the old box is shut out, so callers now reach the open path in those hours where the "
            "old box was closed: {}",
            name, join(kept, ", "), span, days, join(changes, "; ")));
    }
    return {std::move(from), std::move(last_open), std::string(days)};
}

// Entries on several sets of days, one of them unreadable: the set of whole weeks, or else the
// first, is kept, and the others are outside the hours.
CarriedSpan hours_of_one_chosen_group(const std::string& name, const std::vector<DayGroup>& groups, Plan& plan) {
    auto chosen = std::find_if(groups.begin(), groups.end(),
                               [](const DayGroup& group) { return is_whole_week_span(group.weekdays); });
    if (chosen == groups.end()) chosen = groups.begin();
    CarriedSpan hours = hours_of_one_day_group(name, *chosen, plan);
    for (auto other = groups.begin(); other != groups.end(); ++other) {
        if (other == chosen) continue;
        plan.skipped.push_back(fmt::format(
            "schedule {} also had {} on {}; here a schedule keeps one set of days, so {} is outside the hours now",
            name, join(entry_spans(other->entries), ", "), other->weekdays, other->weekdays));
    }
    return hours;
}

CarriedSpan carried_hours(const std::string& name, const std::vector<DayGroup>& groups, Plan& plan) {
    if (groups.size() == 1) return hours_of_one_day_group(name, groups.front(), plan);
    std::vector<Weekdays> group_days;
    for (const DayGroup& group : groups) {
        const std::optional<Weekdays> days = read_weekdays(group.weekdays);
        if (!days) return hours_of_one_chosen_group(name, groups, plan);
        group_days.push_back(*days);
    }
    return hours_of_day_groups(name, groups, group_days, plan);
}

void read_schedule(const DumpContext& context, std::string_view falsegoto, const std::string& name,
                   std::vector<std::string> entries, Plan& plan) {
    const CarriedSpan hours = carried_hours(name, day_groups(std::move(entries)), plan);
    const std::string& from = hours.from;
    const std::string to = closing_minute(hours.last_open);
    const std::string& days = hours.days;

    ClosedPath closed;
    if (std::optional<std::string> night = night_service_target(context, falsegoto, name, {from, to, days}, plan)) {
        closed.target = std::move(*night);
        closed.words = fmt::format("{} rings", closed.target);
    } else {
        closed = closed_path(context, falsegoto, name, plan);
    }
    add_step(plan, fmt::format("schedule {}: {} to {}, {}, outside them {}", name, from, to, days, closed.words),
             "schedule.add",
             {{"schedule_name", name},
              {"hours_from", from},
              {"hours_to", to},
              {"hours_days", days},
              {"closed_announcement", closed.announcement},
              {"closed_target", closed.target}});
}

struct DayOff {
    std::string_view group;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::string month;
};


// The numbers of the inbound routes ("(any)" for the catch-all), each once, in their order; a
// route limited to a caller's number is no number here.
std::vector<std::string> inbound_numbers(const DumpContext& context) {
    std::vector<std::string> numbers;
    for (const RowMap route : table_rows(context.tables, "incoming")) {
        if (!route.text("cidnum").empty()) continue;
        const std::string_view did = route.text("extension");
        std::string number = did.empty() ? std::string("(any)") : std::string(did);
        if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) numbers.push_back(std::move(number));
    }
    return numbers;
}

// A day off closes every number here. Where the old box tested its days on the way of some
// numbers only, the others close on them now: each group of days that comes over names them.
void note_newly_closed_numbers(const DumpContext& context, const DaysOffNumbers& passed,
                               const std::unordered_map<std::string_view, std::uint64_t>& days_of_group,
                               const InboundCarried& carried, Plan& plan) {
    // A number whose schedule sends a day off on to what it always rings is not closed by one.
    std::vector<std::string> numbers = inbound_numbers(context);
    std::erase_if(numbers, [&carried](const std::string& number) {
        return !carried.numbers.contains(number) || carried.open_on_days_off.contains(number);
    });
    std::set<std::string_view, std::less<>> groups;
    for (const auto& [group, days] : days_of_group) groups.insert(group);
    for (std::string_view group : groups) {
        auto found = passed.numbers.find(group);
        if (found == passed.numbers.end()) continue;
        const std::vector<std::string>& closed = found->second;
        std::vector<std::string> newly;
        for (const std::string& number : numbers) {
            if (std::find(closed.begin(), closed.end(), number) == closed.end()) newly.push_back(number);
        }
        if (newly.empty()) continue;
        plan.skipped.push_back(fmt::format(
            "the days off in {} closed only {} on the old box; here a day off closes every number, so on them {} no "
            "longer {} as on any other day but {} where {} outside {} hours",
            time_group_label(context, group), join(closed, ", "), join(newly, ", "), newly.size() == 1 ? "rings" : "ring",
            newly.size() == 1 ? "goes" : "go", newly.size() == 1 ? "it goes" : "they go",
            newly.size() == 1 ? "its" : "their"));
    }
}

}  // namespace

void take_time_condition(const DumpContext& context, const RowMap& row) {
    context.take(row);
    const std::string_view group = row.text("time");
    context.ledger.take_where(context.tables, "timegroups_details", "timegroupid", group);
    context.ledger.take_where(context.tables, "timegroups_groups", "id", group);
}

TimeGroupDetails::TimeGroupDetails(RowMaps details) {
    // A row lacking either column reads it as the empty text.
    for (const RowMap row : details) times_[row.text("timegroupid")].push_back(row.text("time"));
}

const std::vector<std::string_view>& TimeGroupDetails::times(std::string_view group) const {
    static const std::vector<std::string_view> none;
    auto found = times_.find(group);
    return found == times_.end() ? none : found->second;
}

std::string time_condition_name(const RowMap& row) {
    const std::string_view name = trim(row.text("displayname"));
    if (!name.empty()) return std::string(name);
    return fmt::format("Time condition {}", row.text("timeconditions_id"));
}

std::string time_group_label(const DumpContext& context, std::string_view id) {
    if (const std::optional<RowMap> row = find_row_by_id(context, "timegroups_groups", id)) {
        const std::string_view description = trim(row->text("description"));
        if (!description.empty()) return std::string(description);
    }
    return fmt::format("time group {}", id);
}

std::optional<RowMap> find_row_by_id(const DumpContext& context, std::string_view table, std::string_view id) {
    return context.rows.find(table, "id", id);
}

std::optional<RowMap> find_time_condition(const DumpContext& context, std::string_view id) {
    return context.rows.find("timeconditions", "timeconditions_id", id);
}

bool runs_over_midnight(const TimeGroupDetails& details, std::string_view group) {
    return std::any_of(details.times(group).begin(), details.times(group).end(), [](std::string_view time) {
        const std::optional<TimeEntry> entry = read_time_entry(time);
        if (!entry || !gives_hours(*entry)) return false;
        return std::any_of(entry->spans.begin(), entry->spans.end(),
                           [](const TimeSpan& span) { return !span.single && span.from_minute >= span.to_minute; });
    });
}

bool is_days_off_group(const TimeGroupDetails& details, std::string_view group) {
    if (!schedule_entries(details, group).empty()) return false;
    return std::any_of(details.times(group).begin(), details.times(group).end(), [](std::string_view time) {
        const std::optional<TimeEntry> entry = read_time_entry(time);
        return entry && !entry->never() && !entry->undated() && entry->all_day;
    });
}

bool has_whole_days_off(const TimeGroupDetails& details, std::string_view group) {
    if (!is_days_off_group(details, group)) return false;
    return std::any_of(details.times(group).begin(), details.times(group).end(), [](std::string_view time) {
        const std::optional<TimeEntry> entry = read_time_entry(time);
        return entry && !entry->never() && !entry->undated() && entry->all_day && entry->weekdays == every_weekday &&
               !dates_of(*entry).empty();
    });
}

std::vector<std::string> schedule_entries(const TimeGroupDetails& details, std::string_view group) {
    std::vector<std::string> entries;
    for (std::string_view time : details.times(group)) {
        const std::optional<TimeEntry> entry = read_time_entry(time);
        if (!entry || !gives_hours(*entry)) continue;
        const std::string_view weekdays = entry->weekdays_text.empty() ? std::string_view("*") : entry->weekdays_text;
        if (entry->all_day) {
            entries.push_back(fmt::format("00:00-23:59|{}|*|*", weekdays));
            continue;
        }
        // A single minute is no span; the schedule's notes name it.
        for (const TimeSpan& span : entry->spans) {
            if (!span.single) entries.push_back(fmt::format("{}-{}|{}|*|*", span.from, span.to, weekdays));
        }
    }
    return entries;
}

std::uint32_t time_condition_order(const RowMap& row) {
    unsigned long long id = 0;
    const std::optional<std::string_view> text = row.find("timeconditions_id");
    if (!text || !parse_unsigned(*text, std::numeric_limits<std::uint32_t>::max(), id)) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(id);
}

std::vector<std::string> entry_spans(const std::vector<std::string>& entries) {
    std::vector<std::string> spans;
    spans.reserve(entries.size());
    for (const std::string& entry : entries) spans.emplace_back(span_of(entry));
    return spans;
}

std::string column_or_dontcare(const RowMap& row, std::string_view column) {
    return std::string(row.find(column).value_or("dontcare"));
}

void read_time_conditions(const DumpContext& context, Plan& plan) {
    const RowMaps rows = table_rows(context.tables, "timeconditions");
    std::vector<std::pair<std::uint32_t, std::size_t>> order;
    order.reserve(rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row) order.emplace_back(time_condition_order(rows[row]), row);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    const TimeGroupDetails details(table_rows(context.tables, "timegroups_details"));
    HolidayAnnouncements announcements;
    for (const auto& [key, index] : order) {
        const RowMap row = rows[index];
        const std::string name = time_condition_name(row);
        const std::string_view group = row.text("time");
        take_time_condition(context, row);
        if (details.times(group).empty()) {
            // Without times nobody can say when it was open; the routes through it say where they ring.
            plan.skipped.push_back(fmt::format(
                "schedule {}: its time group {} has no times in the dump, so when it was open is not known and it was "
                "left behind; the numbers that went through it ring where it sent calls outside its hours",
                name, time_group_label(context, group)));
            continue;
        }
        if (runs_over_midnight(details, group)) {
            plan.skipped.push_back(fmt::format(
                "schedule {} runs over midnight, which is a night line rather than office hours; here a schedule opens "
                "and closes on the same day, so it was left behind, and the numbers that went through it ring where the "
                "old box sent them outside those hours, within the hours of the schedule they keep here",
                name));
            continue;
        }
        std::vector<std::string> entries = schedule_entries(details, group);
        if (entries.empty()) {
            read_days_off_condition(context, row, group, plan, announcements);
            continue;
        }
        note_hours_entries(name, details, group, plan);
        const std::string_view falsegoto = join_fall_through(context, details, row, name, entries, plan);
        read_schedule(context, falsegoto, name, std::move(entries), plan);
    }
    read_days_off(context, plan, announcements);
}

std::set<std::string, std::less<>> reached_time_conditions(const DumpContext& context) {
    IdSet reached;
    std::deque<std::string_view> worklist;
    const auto reach = [&](std::string_view id) {
        if (reached.emplace(id).second) worklist.push_back(id);
    };
    for (const auto& [name, table] : context.tables.tables) {
        if (name == "timeconditions") continue;
        const std::vector<std::size_t> positions = shown_positions(table);
        for (std::size_t row = 0; row < table.row_count(); ++row) reached_ids_of_row(table, positions, row, reach);
    }
    for (const auto& [redirect, destination] : context.custom_gotos) reached_ids(destination, reach);

    // From every reached time condition on through its own values, once per id: the same set
    // as adding one hop per round until a round adds nothing.
    const DumpTable* conditions = context.tables.find("timeconditions");
    if (!conditions) return reached;
    std::unordered_map<std::string_view, std::vector<std::size_t>> rows_by_id;
    const RowMaps rows = rows_of(*conditions);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (const std::optional<std::string_view> id = rows[row].find("timeconditions_id")) {
            rows_by_id[*id].push_back(row);
        }
    }
    const std::vector<std::size_t> positions = shown_positions(*conditions);
    while (!worklist.empty()) {
        const std::string_view id = worklist.front();
        worklist.pop_front();
        auto found = rows_by_id.find(id);
        if (found == rows_by_id.end()) continue;
        for (std::size_t row : found->second) reached_ids_of_row(*conditions, positions, row, reach);
    }
    return reached;
}

std::set<std::string, std::less<>> reached_groups(RowMaps time_conditions,
                                                  const std::set<std::string, std::less<>>& reached) {
    IdSet groups;
    for (const RowMap row : time_conditions) {
        const std::optional<std::string_view> id = row.find("timeconditions_id");
        const std::optional<std::string_view> group = row.find("time");
        if (id && group && reached.contains(*id)) groups.emplace(*group);
    }
    return groups;
}

bool is_group_reached(const std::set<std::string, std::less<>>& groups, std::string_view group) {
    return groups.contains(group);
}

void read_days_off(const DumpContext& context, Plan& plan, const HolidayAnnouncements& announcements) {
    const IdSet groups = reached_groups(table_rows(context.tables, "timeconditions"), reached_time_conditions(context));
    const DaysOffNumbers passed =
        days_off_numbers(context, TimeGroupDetails(table_rows(context.tables, "timegroups_details")));

    // The groups of office hours, of a time condition or of a route out: their dates opened
    // rather than closed, and the schedules and routes speak of them.
    const TimeGroupDetails details(table_rows(context.tables, "timegroups_details"));
    IdSet hours_groups;
    for (const RowMap route : table_rows(context.tables, "outbound_routes")) {
        if (const std::string_view group = trim(route.text("time_group_id")); !group.empty()) hours_groups.emplace(group);
    }
    std::map<std::string_view, bool, std::less<>> hours_of_group;
    const auto is_hours_group = [&](std::string_view group) {
        auto [found, added] = hours_of_group.try_emplace(group, false);
        if (added) found->second = hours_groups.contains(group) || !schedule_entries(details, group).empty();
        return found->second;
    };
    std::vector<DayOff> days_off;
    IdSet unreached;
    IdSet departments;
    for (const RowMap row : table_rows(context.tables, "timegroups_details")) {
        const std::string_view time = row.text("time");
        const std::string_view group = row.text("timegroupid");
        if (is_hours_group(group)) continue;
        const std::optional<TimeEntry> entry = read_time_entry(time);
        if (!entry) {
            context.take(row);
            plan.skipped.push_back(fmt::format(
                "the day off {} has more fields than Asterisk reads (times, weekdays, days, months and a time zone), so "
                "it never matched on the old box and was left behind",
                time));
            continue;
        }
        context.take(row);
        // A date is a day off or a note; an entry without one is hours, which a group of days off
        // has none of but for one that never matched or opened for single minutes only.
        if (entry->undated()) {
            if (entry->never()) {
                plan.skipped.push_back(fmt::format(
                    "the time entry {} in {} names {}, which Asterisk could not read and passed over, so it never "
                    "matched on the old box and was left behind",
                    time, time_group_label(context, group),
                    join(std::vector<std::string>(entry->unread.begin(), entry->unread.end()), ", ")));
            } else {
                plan.skipped.push_back(fmt::format(
                    "the time entry {} in {} opens for single minutes only, which is no span of hours, so it was left "
                    "behind",
                    time, time_group_label(context, group)));
            }
            continue;
        }
        if (!entry->never() && !entry->whole_days()) {
            plan.skipped.push_back(fmt::format(
                "the day off {} covers part of a day; here a day off is the whole day, so it was left behind", time));
            continue;
        }
        if (!entry->never() && entry->weekdays != every_weekday) {
            plan.skipped.push_back(fmt::format(
                "the day off {} falls only on {} among its dates, so its date moves from year to year; here a day off is "
                "one date that comes back every year, so it was left behind: add each year's date under Coming in, "
                "Days off",
                time, weekday_words(entry->weekdays)));
            continue;
        }
        if (!is_group_reached(groups, group)) {
            unreached.emplace(group);
            continue;
        }
        if (passed.numbers.contains(group) && !passed.carried.contains(group)) {
            departments.emplace(group);
            continue;
        }
        const std::vector<DayOfYear> dates = entry->never() ? std::vector<DayOfYear>{} : dates_of(*entry);
        if (dates.empty()) {
            plan.skipped.push_back(fmt::format("the holiday {} is not a day of a month this system can read", time));
            continue;
        }
        if (!entry->unread.empty()) {
            plan.skipped.push_back(fmt::format(
                "the days off {} name {}, which Asterisk could not read and passed over, so they are left out here too",
                time, join(std::vector<std::string>(entry->unread.begin(), entry->unread.end()), ", ")));
        }
        if (entry->days_over_month_end) {
            plan.skipped.push_back(fmt::format(
                "the days off {} run over the end of the month, and the old box took the days {} in each of {}: the end "
                "of the month and its beginning, {} days in all, which come over so",
                time, entry->days_text, entry->months_text, dates.size()));
        }
        if (!entry->zone.empty()) {
            plan.skipped.push_back(fmt::format(
                "the days off {} kept the time zone {}; here a day off begins and ends at midnight on the server's clock",
                time, entry->zone));
        }
        for (const DayOfYear& date : dates) {
            days_off.push_back({group, date.day, date.day, std::string(month_words[date.month - 1])});
        }
    }

    for (const std::string& group : unreached) {
        plan.skipped.push_back(fmt::format(
            "the days off in {} were on a time group nothing on the old box reaches, so they closed nothing there; a "
            "day off here closes every number, so they were left behind",
            time_group_label(context, group)));
    }
    // Only the numbers whose routes come over ring here at all; the others are left behind with
    // notes of their own.
    const InboundCarried inbound = inbound_numbers_carried(context, plan);
    const std::set<std::string, std::less<>>& carried = inbound.numbers;
    for (const std::string& group : departments) {
        const std::vector<std::string>& closed = passed.numbers.find(group)->second;
        std::vector<std::string> ringing;
        for (const std::string& number : closed) {
            if (carried.contains(number)) ringing.push_back(number);
        }
        plan.skipped.push_back(fmt::format(
            "the days off in {} closed only {} on the old box; here a day off closes every number, the main numbers "
            "too, so they were left behind{}",
            time_group_label(context, group), join(closed, ", "),
            ringing.empty() ? std::string()
                            : fmt::format(" and {} {} on them as on any other day", join(ringing, ", "),
                                          ringing.size() == 1 ? "rings" : "ring")));
    }

    // Entries of one group that overlap (25-26 dec beside 24-31 dec) name a day once.
    std::set<std::tuple<std::string_view, std::uint32_t, std::string_view>> days_named;
    std::unordered_map<std::string_view, std::uint64_t> days_of_group;
    for (const DayOff& day_off : days_off) {
        for (std::uint32_t day = day_off.first; day <= day_off.last; ++day) {
            if (days_named.emplace(day_off.group, day, day_off.month).second) ++days_of_group[day_off.group];
        }
    }
    days_named.clear();
    note_newly_closed_numbers(context, passed, days_of_group, inbound, plan);
    for (const DayOff& day_off : days_off) {
        std::string base;
        const std::optional<RowMap> row = find_row_by_id(context, "timegroups_groups", day_off.group);
        if (const std::optional<std::string_view> description = row ? row->find("description") : std::nullopt) {
            base = std::string(*description);
        } else {
            base = fmt::format("{}. {}", day_off.first, day_off.month);
        }
        auto sound = announcements.find(day_off.group);
        const std::string announcement = sound == announcements.end() ? std::string() : sound->second;
        for (std::uint32_t day = day_off.first; day <= day_off.last; ++day) {
            if (!days_named.emplace(day_off.group, day, day_off.month).second) continue;
            const std::string name = days_of_group[day_off.group] == 1
                                         ? base
                                         : fmt::format("{} ({}. {})", base, day, day_off.month);
            add_step(plan, fmt::format("holiday {} on {} {}", name, day, day_off.month), "holiday.add",
                     {{"holiday_name", name},
                      {"holiday_day", std::to_string(day)},
                      {"holiday_month", day_off.month},
                      {"holiday_announcement", announcement}});
        }
    }
}

}  // namespace quolix::moving
