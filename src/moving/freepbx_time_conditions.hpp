#pragma once
// FreePBX decides by the clock through time conditions: each names a time group (entries of
// hours, weekdays, days and months) and where a call goes inside and outside it. Here a number
// keeps one schedule, so every time condition becomes one schedule step with notes on what it
// loses; time groups of dates become holidays, one per day, when something reaches them.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "moving/dump_rows.hpp"
#include "moving/freepbx_context.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

// A time group's id -> the sound its days off play.
using HolidayAnnouncements = std::map<std::string, std::string, std::less<>>;

// The rows of "timegroups_details" by their "timegroupid", each group's rows in dump order; built
// once so that asking for one group's entries costs only that group's rows.
class TimeGroupDetails {
public:
    explicit TimeGroupDetails(RowMaps details);
    // The "time" of each of the group's rows, in dump order.
    const std::vector<std::string_view>& times(std::string_view group) const;

private:
    std::unordered_map<std::string_view, std::vector<std::string_view>> times_;
};

// Appends a schedule step per time condition and the notes on what they lose, then the days off.
void read_time_conditions(const DumpContext& context, Plan& plan);

// The trimmed "displayname", or "Time condition {id}" when that is empty.
std::string time_condition_name(const RowMap& row);

// The trimmed "description" of the time group, or "time group {id}" when there is none.
std::string time_group_label(const DumpContext& context, std::string_view id);

// The first row of the table whose "id" is the id.
std::optional<RowMap> find_row_by_id(const DumpContext& context, std::string_view table, std::string_view id);

// The first row of "timeconditions" whose "timeconditions_id" is the id.
std::optional<RowMap> find_time_condition(const DumpContext& context, std::string_view id);

// True when an entry of the group's office hours (see schedule_entries) spans hours whose start is
// not before their end.
bool runs_over_midnight(const TimeGroupDetails& details, std::string_view group);

// True when the group holds no office hours and an entry of it is whole days on dates that
// matched on the old box.
bool is_days_off_group(const TimeGroupDetails& details, std::string_view group);

// True when an entry of such a group comes over as days off: whole days on every weekday, on
// dates a month has.
bool has_whole_days_off(const TimeGroupDetails& details, std::string_view group);

// The group's entries that are office hours, one per span of the day as "{from}-{to}|{weekdays}|*|*"
// ("*" hours written as "00:00-23:59"), in dump order: entries without a date, and spans on some
// days of each month or in some months (see gives_hours), which a schedule keeps every week.
std::vector<std::string> schedule_entries(const TimeGroupDetails& details, std::string_view group);

// The time condition is read into the plan or a note, with its time group's name and entries.
void take_time_condition(const DumpContext& context, const RowMap& row);

// The "timeconditions_id" as an unsigned 32-bit number; the largest one when it is not one.
std::uint32_t time_condition_order(const RowMap& row);

// The text of each entry before its first '|'.
std::vector<std::string> entry_spans(const std::vector<std::string>& entries);

// The row's value of the column, or "dontcare" when the row lacks the column.
std::string column_or_dontcare(const RowMap& row, std::string_view column);

// Appends a holiday step per day of the dated entries of the time groups that something on the
// old box reaches, and notes on the dated entries that cannot come over.
void read_days_off(const DumpContext& context, Plan& plan, const HolidayAnnouncements& announcements);

// The ids of the time conditions reached from outside "timeconditions" (every other table and
// the redirects), and from there through the reached time conditions' own values.
std::set<std::string, std::less<>> reached_time_conditions(const DumpContext& context);

// The time groups that a reached time condition names in its "time".
std::set<std::string, std::less<>> reached_groups(RowMaps time_conditions,
                                                  const std::set<std::string, std::less<>>& reached);

// True when a reached time condition names the group.
bool is_group_reached(const std::set<std::string, std::less<>>& groups, std::string_view group);

}  // namespace quolix::moving
