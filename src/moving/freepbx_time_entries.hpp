#pragma once
// A FreePBX time group entry as Asterisk reads it: up to five fields separated by '|', the times
// of day, the weekdays, the days of the month, the months and a time zone. Each of the first four
// is "*" (or empty) for any, or a list joined by '&' of single values and ranges, and a range
// whose end comes before its start runs over the end of the day, week, month or year ("22:00-06:00",
// "fri-mon", "24-6", "nov-feb"). Days and months are independent: "24-6" of "dec-jan" is the 1st
// to the 6th and the 24th to the 31st of December and of January. A value Asterisk cannot read is
// left out of its field; a field left with none never matches.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "moving/freepbx_weekdays.hpp"

namespace quolix::moving {

// One time of the first field: its start and end as written ("8:00", "17:00") and as minutes of
// the day; a single time is its one minute, start and end the same.
struct TimeSpan {
    std::string_view from;
    std::string_view to;
    int from_minute = 0;
    int to_minute = 0;
    bool single = false;
};

struct TimeEntry {
    // The times of day; all_day for "*".
    std::vector<TimeSpan> spans;
    bool all_day = true;
    Weekdays weekdays = every_weekday;
    // The days of the month (1 to 31) and months (1 to 12) named, each once, in the order written;
    // every one of them, in calendar order, for "*".
    std::vector<unsigned> days;
    std::vector<unsigned> months;
    bool any_day = true;
    bool any_month = true;
    // The fields as written (trimmed), four of them, "*" where the text has fewer.
    std::string_view weekdays_text;
    std::string_view days_text;
    std::string_view months_text;
    // The fifth field, empty without one.
    std::string_view zone;
    // The values Asterisk could not read and left out, as written.
    std::vector<std::string_view> unread;
    // Whether a range of days runs over the end of the month ("24-6").
    bool days_over_month_end = false;

    // Whether a field was left with nothing to match: the entry never matched.
    bool never() const;
    // Whether the entry names no date: any day of any month.
    bool undated() const { return any_day && any_month; }
    // Whether it covers whole days: "*" times, or a span from midnight to 23:59.
    bool whole_days() const;
};

// A date of the year: a day of the month and a month, 1 to 12.
struct DayOfYear {
    unsigned day = 0;
    unsigned month = 0;
};

// Whether the entry gives office hours: it names no date, or a span of the day on days that come
// back every month (some days of each month) or every year (some months), which a schedule here
// takes on every week.
bool gives_hours(const TimeEntry& entry);

// The dates the entry names, months first, each in the order written, leaving out those a month
// does not have (the 31st of June; February counts 29 days).
std::vector<DayOfYear> dates_of(const TimeEntry& entry);

// The entry of the text; none for a text of more than five fields.
std::optional<TimeEntry> read_time_entry(std::string_view text);

// The days named by a weekdays field ("*", "mon-fri", "mon&wed&fri", "fri-mon"), and the values
// of it that are no weekday; none of them when nothing in the field is one.
Weekdays read_weekday_field(std::string_view text, std::vector<std::string_view>* unread = nullptr);

}  // namespace quolix::moving
