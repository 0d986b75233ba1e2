// The office holidays of a 3CX configuration, as days off here. A day off is one date that comes
// back every year, so a holiday becomes one day off per day it covers; one that lay wholly before
// today stays behind, one meant for a single year to come is kept with a note that it comes back
// every year and is to be removed by hand, and another when its date moves from year to year. A
// day the holiday covers only part of (it begins at noon) is left behind with a note, since a
// day off here closes the whole day.

#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "core/text.hpp"
#include "moving/3cx_access.hpp"
#include "moving/3cx_departments.hpp"
#include "moving/3cx_lookups.hpp"
#include "moving/3cx_sections.hpp"
#include "moving/month_words.hpp"
#include "moving/plan.hpp"
#include "moving/xml_ledger.hpp"

namespace quolix::moving {
namespace {

// February counted with 29 days, so that a day off on the 29th comes along.
constexpr std::array<int, 12> days_in_month = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// A walk that never meets its last day (the 31st of a 30-day month) stops after a year.
constexpr std::size_t most_days = 366;

struct Date {
    std::uint32_t day;
    std::uint32_t month;
    bool operator==(const Date&) const = default;
};

// A holiday's number field: a whole number, or 0 for an empty, unreadable or too large text.
std::uint32_t whole_number(XmlElement holiday, std::string_view name) {
    unsigned long long value = 0;
    if (!parse_unsigned(child_text(holiday, name), std::numeric_limits<std::uint32_t>::max(), value)) return 0;
    return static_cast<std::uint32_t>(value);
}

bool readable(Date date) { return date.day >= 1 && date.day <= 31 && date.month >= 1 && date.month <= 12; }

Date next_day(Date date) {
    if (date.day + 1 <= static_cast<std::uint32_t>(days_in_month[date.month - 1])) return {date.day + 1, date.month};
    return {1, date.month == 12 ? 1 : date.month + 1};
}

// Every day from the first to the last, over the turn of the year when the last comes earlier.
std::vector<Date> days_between(Date first, Date last) {
    std::vector<Date> days;
    for (Date day = first; days.size() < most_days; day = next_day(day)) {
        days.push_back(day);
        if (day == last) break;
    }
    return days;
}

// A day whose date moves from year to year, and where it lies in a year.
struct MovingDay {
    std::string_view name;
    std::chrono::year_month_day (*in)(std::chrono::year);
};

// Easter Sunday of a year of the Gregorian calendar (the anonymous Gregorian algorithm).
std::chrono::sys_days easter_sunday(std::chrono::year year) {
    const int y = static_cast<int>(year);
    const int a = y % 19;
    const int b = y / 100;
    const int c = y % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    return std::chrono::sys_days{year / month / day};
}

template <int offset>
std::chrono::year_month_day after_easter(std::chrono::year year) {
    return std::chrono::year_month_day{easter_sunday(year) + std::chrono::days{offset}};
}

// The Wednesday before 23 November: the one Wednesday from the 16th to the 22nd.
std::chrono::year_month_day repentance_day(std::chrono::year year) {
    const std::chrono::sys_days sixteenth{year / std::chrono::November / 16};
    return std::chrono::year_month_day{sixteenth + (std::chrono::Wednesday - std::chrono::weekday{sixteenth})};
}

// The public holidays of German offices whose date moves from year to year.
constexpr std::array<MovingDay, 8> moving_days = {{
    {"Good Friday", after_easter<-2>},
    {"Easter Sunday", after_easter<0>},
    {"Easter Monday", after_easter<1>},
    {"Ascension Day", after_easter<39>},
    {"Whit Sunday", after_easter<49>},
    {"Whit Monday", after_easter<50>},
    {"Corpus Christi", after_easter<60>},
    {"Repentance Day", repentance_day},
}};

// The moving days among the holiday's days, the first day lying in `year` and the walk going on
// into the next year after December.
std::vector<std::string> moving_days_among(const std::vector<Date>& days, std::uint32_t year) {
    std::vector<std::string> found;
    std::uint32_t in_year = year;
    for (std::size_t index = 0; index < days.size(); ++index) {
        if (index > 0 && days[index].month < days[index - 1].month) ++in_year;
        const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(in_year)},
                                               std::chrono::month{days[index].month}, std::chrono::day{days[index].day}};
        if (!date.ok()) continue;
        for (const MovingDay& moving : moving_days) {
            if (moving.in(date.year()) == date) found.push_back(fmt::format("{} of {}", moving.name, in_year));
        }
    }
    return found;
}

// The year of the holiday's last day: its `YearEnd`, or its `Year` when that is later; a holiday
// whose last day comes before its first in the calendar ends in the year after.
std::uint64_t last_year_of(std::uint32_t year, std::uint32_t year_end, Date first, Date last) {
    if (year_end > year) return year_end;
    const bool over_the_turn = last.month < first.month || (last.month == first.month && last.day < first.day);
    return over_the_turn ? std::uint64_t{year} + 1 : year;
}

// Whether the day lies before today (a day the calendar lacks, such as the 31st of April, counts
// as the last day of its month's place in the order).
bool before(std::uint64_t year, Date day, std::chrono::year_month_day today) {
    const auto key = [](std::int64_t y, std::uint32_t m, std::uint32_t d) {
        return (y * 13 + static_cast<std::int64_t>(m)) * 32 + static_cast<std::int64_t>(d);
    };
    return key(static_cast<std::int64_t>(year), day.month, day.day) <
           key(static_cast<int>(today.year()), static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day()));
}

// Whether a holiday that does not come back every year lies wholly before today: it stays behind,
// with a note.
bool single_year_past(XmlElement holiday, std::string_view name, Date first, Date last, std::chrono::year_month_day today,
                      Plan& plan) {
    const std::uint32_t year = whole_number(holiday, "Year");
    if (year == 0) return false;
    const std::uint64_t last_year = last_year_of(year, whole_number(holiday, "YearEnd"), first, last);
    if (!before(last_year, last, today)) return false;
    plan.skipped.push_back(fmt::format("the day off {} was for {} only and is past", name, year));
    return true;
}

// A holiday that does not come back every year and comes over: here a day off comes back every
// year on its date, and nothing switches it off, so the note says what happens and what is left
// to do by hand.
void note_single_year(XmlElement holiday, std::string_view name, Date first, Date last, const std::vector<Date>& days,
                      Plan& plan) {
    const std::uint32_t year = whole_number(holiday, "Year");
    if (year == 0) {
        plan.skipped.push_back(fmt::format(
            "the day off {} was for one year only, and the backup does not say which; here a day off comes back every "
            "year on its date: remove it under Coming in, Days off, once it is over",
            name));
        return;
    }
    const std::uint64_t last_year = last_year_of(year, whole_number(holiday, "YearEnd"), first, last);
    const std::string years = last_year == year ? std::to_string(year) : fmt::format("{} to {}", year, last_year);
    plan.skipped.push_back(fmt::format(
        "the day off {} was for {} only; here a day off comes back every year on its date, so it closes the office on "
        "that date in the years after as well: remove it under Coming in, Days off, once it is over",
        name, years));
    const std::vector<std::string> moving = moving_days_among(days, year);
    if (!moving.empty()) {
        plan.skipped.push_back(fmt::format(
            "the day off {} is {}, a day whose date moves from year to year; here it stays fixed to that date, so the "
            "next year's date needs a day off of its own",
            name, fmt::join(moving, ", ")));
    }
}

constexpr int minutes_in_day = 24 * 60;

// A time of day as 3CX writes it, "12:00:00", a date with its time "2026-12-24T12:00:00" (a zone
// behind it is the office's own) or the duration "PT12H30M", in minutes; none for an empty or
// unreadable text.
std::optional<int> minute_of_day(std::string_view text) {
    text = trim(text);
    if (text.empty()) return std::nullopt;
    // A date in front: "YYYY-MM-DD" followed by "T" or a blank and the time.
    if (text.size() > 11 && text[4] == '-' && text[7] == '-' && (text[10] == 'T' || text[10] == ' ')) {
        text.remove_prefix(11);
        const std::size_t zone = text.find_first_of("Z+-");
        text = text.substr(0, zone);
        if (text.find('.') != std::string_view::npos) text = text.substr(0, text.find('.'));
    }
    int hours = 0;
    int minutes = 0;
    if (starts_with(text, "PT")) {
        text.remove_prefix(2);
        while (!text.empty()) {
            std::size_t digits = 0;
            while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9') ++digits;
            if (digits == 0 || digits == text.size()) return std::nullopt;
            const int value = std::stoi(std::string(text.substr(0, digits)));
            const char unit = text[digits];
            if (unit == 'H') hours = value;
            else if (unit == 'M') minutes = value;
            else if (unit != 'S') return std::nullopt;
            text.remove_prefix(digits + 1);
        }
    } else {
        const std::size_t colon = text.find(':');
        unsigned long long h = 0;
        unsigned long long m = 0;
        const std::string_view rest = colon == std::string_view::npos ? "" : text.substr(colon + 1);
        if (colon == std::string_view::npos || !parse_unsigned(text.substr(0, colon), 99, h) ||
            !parse_unsigned(rest.substr(0, rest.find(':')), 99, m)) {
            return std::nullopt;
        }
        hours = static_cast<int>(h);
        minutes = static_cast<int>(m);
    }
    const int total = hours * 60 + minutes;
    return total <= minutes_in_day ? std::optional<int>(total) : std::nullopt;
}

std::string clock_text(int minute) { return fmt::format("{:02}:{:02}", minute / 60, minute % 60); }

// The hours of the holiday's first and last day: from its start on the first day and until its
// end on the last; a start at midnight and an end at midnight or 23:59 (or none) leave the whole day.
struct DayPart {
    int from = 0;
    int to = minutes_in_day;
    bool whole() const { return from == 0 && to == minutes_in_day; }
};

// The minute of the day the holiday's time element says; none without one, and none with a note
// for a time that cannot be read, which leaves the whole day.
std::optional<int> time_or_note(XmlElement holiday, std::string_view element, std::string_view name,
                                std::string_view begins, Plan& plan) {
    const std::string_view written = child_text(holiday, element);
    if (written.empty()) return std::nullopt;
    const std::optional<int> minute = minute_of_day(written);
    if (!minute) {
        plan.skipped.push_back(fmt::format(
            "the day off {} {} at {}, which is not a time this reads; it was taken as {} of the day", name, begins,
            debug_quote(std::string(written)), begins == "begins" ? "the beginning" : "the end"));
    }
    return minute;
}

// Whether the day is one the holiday covers only part of; such a day is noted and left behind.
bool part_of_day_left_behind(std::string_view name, Date day, const DayPart& part, Plan& plan) {
    if (part.whole()) return false;
    plan.skipped.push_back(fmt::format(
        "the day off {} covers only {} to {} of {} {}; here a day off is a whole day, so that day was left behind and "
        "the numbers ring on it as on any other day",
        name, clock_text(part.from), clock_text(part.to), day.day, month_words[day.month - 1]));
    return true;
}

void read_holiday(const TenantContext& context, XmlElement holiday, std::string_view name, Plan& plan) {
    const Date first{whole_number(holiday, "Day"), whole_number(holiday, "Month")};
    Date last{whole_number(holiday, "DayEnd"), whole_number(holiday, "MonthEnd")};
    if (last.day == 0 || last.month == 0) last = first;
    if (!readable(first) || !readable(last)) {
        plan.skipped.push_back(fmt::format("the day off {} is not on a date this system can read", name));
        account_for(holiday);
        return;
    }
    const std::vector<Date> days = days_between(first, last);
    const bool recurrent = child_text(holiday, "IsRecurrent") == "True";
    if (recurrent) {
        // A day off that comes back every year does so whatever year it was written for.
        account_for(child_element(holiday, "Year"));
        account_for(child_element(holiday, "YearEnd"));
    } else if (single_year_past(holiday, name, first, last, context.today, plan)) {
        account_for(holiday);
        return;
    }

    // The days it covers whole; one it covers only part of is left behind with a note.
    int starts = time_or_note(holiday, "TimeOfStartDate", name, "begins", plan).value_or(0);
    int ends = time_or_note(holiday, "TimeOfEndDate", name, "ends", plan).value_or(minutes_in_day);
    if (starts >= minutes_in_day) starts = 0;
    if (ends == 0 || ends >= minutes_in_day - 1) ends = minutes_in_day;
    std::vector<Date> whole_days;
    for (std::size_t index = 0; index < days.size(); ++index) {
        const DayPart part{index == 0 ? starts : 0, index + 1 == days.size() ? ends : minutes_in_day};
        if (!part_of_day_left_behind(name, days[index], part, plan)) whole_days.push_back(days[index]);
    }
    // Nothing comes over: no day off is made, so there is none to remove later and no prompt to give.
    if (whole_days.empty()) {
        account_for(holiday);
        return;
    }
    if (!recurrent) note_single_year(holiday, name, first, last, days, plan);

    const std::string_view prompt = child_text(holiday, "HolidayPrompt");
    std::optional<std::string> sound = prompt_sound(context.member_names, prompt, plan);
    if (!sound && !prompt.empty()) {
        // The prompt the backup lacks is asked for like any recording, so it can come with the move.
        sound = prompt_sound({}, prompt, plan);
        plan.skipped.push_back(fmt::format(
            "the day off {} plays {}, which is not in the backup; give it with the move, or add it under Coming in and "
            "pick it for the day off afterwards: until then the day off has no announcement of its own",
            name, prompt));
    }
    const std::string announcement = sound.value_or("");

    for (const Date day : whole_days) {
        const std::string_view month = month_words[day.month - 1];
        const std::string day_name =
            days.size() == 1 ? std::string(name) : fmt::format("{} ({}. {})", name, day.day, month);
        add_step(plan, fmt::format("holiday {} on {} {}", day_name, day.day, month), "holiday.add",
                 {{"holiday_name", day_name},
                  {"holiday_day", std::to_string(day.day)},
                  {"holiday_month", month},
                  {"holiday_announcement", announcement}});
    }
}

}  // namespace

void read_3cx_holidays(const TenantContext& context, Plan& plan) {
    // A holiday that several groups list comes over once, as the first of them has it. A
    // department's holidays closed only its own numbers, so they stay behind; one the office
    // keeps under the same name comes over for everybody, the department's numbers among them.
    std::set<std::string, std::less<>> names_read;
    const XmlElement groups = child_element(context.tenant, "Groups");
    const XmlElement main_group = default_group(groups);
    std::set<std::string_view, std::less<>> office_names;
    for (XmlElement holiday : named_children(child_element(main_group, "OfficeHolidays"), "OfficeHoliday")) {
        office_names.insert(child_text(holiday, "Name"));
    }
    for (XmlElement group : named_children(groups, "Group")) {
        for (XmlElement holiday : named_children(child_element(group, "OfficeHolidays"), "OfficeHoliday")) {
            const std::string_view name = child_text(holiday, "Name");
            // A holiday left behind with a note, or carried as another group's of the same name.
            if (is_department(main_group, group)) {
                if (!office_names.contains(name)) note_department_day_off(group, name, plan);
                account_for(holiday);
                continue;
            }
            if (!names_read.emplace(name).second) {
                account_for(holiday);
                continue;
            }
            read_holiday(context, holiday, name, plan);
        }
    }
}

}  // namespace quolix::moving
