// The office holidays of a 3CX configuration, as days off here. A day off is one date that comes
// back every year, so a holiday becomes one day off per day it covers; one meant for a past year
// stays behind, one meant for a single year to come is kept as a yearly one with a note.

#include <array>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "moving/3cx_access.hpp"
#include "moving/3cx_lookups.hpp"
#include "moving/3cx_sections.hpp"
#include "moving/plan.hpp"

namespace quolix::moving {
namespace {

// February counted with 29 days, so that a day off on the 29th comes along.
constexpr std::array<int, 12> days_in_month = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::array<std::string_view, 12> month_words = {"jan", "feb", "mar", "apr", "may", "jun",
                                                          "jul", "aug", "sep", "oct", "nov", "dec"};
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

// Whether a holiday that does not come back every year still comes over, noting why or why not.
bool keep_single_year(XmlElement holiday, std::string_view name, std::int32_t current_year, Plan& plan) {
    const std::uint32_t year = whole_number(holiday, "Year");
    if (year != 0) {
        std::uint32_t last_year = whole_number(holiday, "YearEnd");
        if (last_year < year) last_year = year;
        if (current_year > 0 && last_year < static_cast<std::uint32_t>(current_year)) {
            plan.skipped.push_back(fmt::format("the day off {} was for {} only and is past", name, year));
            return false;
        }
    }
    plan.skipped.push_back(
        fmt::format("the day off {} was for {} only; here it comes back every year, and is switched off after", name, year));
    return true;
}

void read_holiday(const TenantContext& context, XmlElement holiday, std::string_view name, Plan& plan) {
    const Date first{whole_number(holiday, "Day"), whole_number(holiday, "Month")};
    Date last{whole_number(holiday, "DayEnd"), whole_number(holiday, "MonthEnd")};
    if (last.day == 0 || last.month == 0) last = first;
    if (!readable(first) || !readable(last)) {
        plan.skipped.push_back(fmt::format("the day off {} is not on a date this system can read", name));
        return;
    }
    if (child_text(holiday, "IsRecurrent") != "True" && !keep_single_year(holiday, name, context.year, plan)) return;

    const std::string_view prompt = child_text(holiday, "HolidayPrompt");
    const std::optional<std::string> sound = prompt_sound(context.member_names, prompt, plan);
    if (!sound && !prompt.empty()) {
        plan.skipped.push_back(fmt::format(
            "the day off {} played {}, which is not in the backup; the schedule's announcement plays instead", name, prompt));
    }
    const std::string announcement = sound.value_or("");

    const std::vector<Date> days = days_between(first, last);
    for (const Date day : days) {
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
    // A holiday that several groups list comes over once, as the first of them has it.
    std::set<std::string, std::less<>> names_read;
    for (XmlElement group : named_children(child_element(context.tenant, "Groups"), "Group")) {
        for (XmlElement holiday : named_children(child_element(group, "OfficeHolidays"), "OfficeHoliday")) {
            const std::string_view name = child_text(holiday, "Name");
            if (!names_read.emplace(name).second) continue;
            read_holiday(context, holiday, name, plan);
        }
    }
}

}  // namespace quolix::moving
