#include "moving/3cx_office_hours.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "moving/3cx_sections.hpp"
#include "moving/plan.hpp"
#include "moving/xml_ledger.hpp"

namespace quolix::moving {
namespace {

constexpr std::array<std::string_view, 7> week = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                  "Friday", "Saturday", "Sunday"};
constexpr std::string_view midnight = "24:00";
constexpr std::string_view last_minute = "23:59";

std::string_view without_midnight(std::string_view end) { return end == midnight ? last_minute : end; }

// The periods of every `PeriodsOfDay` that names its day; a later one of the same day replaces it.
WeekHours periods_of(XmlElement hours) {
    WeekHours week_hours;
    for (XmlElement day : named_children(hours, "PeriodsOfDay")) {
        const std::optional<std::string_view> name = attribute_value(day, "DayOfWeek");
        if (!name) continue;
        std::vector<TextPair> periods = day_periods(day);
        if (!periods.empty()) week_hours[*name] = std::move(periods);
    }
    return week_hours;
}

// A time written "H:MM" or "HH:MM" in minutes after midnight ("24:00" is 1440); none when it is
// written otherwise. Times are compared as times, so "8:00" comes before "13:00".
std::optional<int> minutes_of(std::string_view time) {
    const std::size_t colon = time.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || time.size() != colon + 3) return std::nullopt;
    int hours = 0;
    int minutes = 0;
    for (char c : time.substr(0, colon)) {
        if (c < '0' || c > '9') return std::nullopt;
        hours = hours * 10 + (c - '0');
    }
    for (char c : time.substr(colon + 1)) {
        if (c < '0' || c > '9') return std::nullopt;
        minutes = minutes * 10 + (c - '0');
    }
    if (minutes > 59 || hours * 60 + minutes > 24 * 60) return std::nullopt;
    return hours * 60 + minutes;
}

// Whether `a` is earlier than `b`; a time that is not readable comes after every readable one.
bool earlier(std::string_view a, std::string_view b) {
    const std::optional<int> first = minutes_of(a);
    const std::optional<int> second = minutes_of(b);
    if (first && second) return *first < *second;
    return first.has_value() && !second.has_value();
}

// Whether `a` is later than `b`; a time that is not readable comes before every readable one.
bool later(std::string_view a, std::string_view b) {
    const std::optional<int> first = minutes_of(a);
    const std::optional<int> second = minutes_of(b);
    if (first && second) return *first > *second;
    return first.has_value() && !second.has_value();
}

// The one span a day's periods make: from its earliest begin to its latest end, a break between
// them included, so that nobody who reached the old box in either period is shut out here.
TextPair day_span(const std::vector<TextPair>& periods) {
    TextPair span = periods.front();
    for (const auto& [begin, end] : periods) {
        if (earlier(begin, span.first)) span.first = begin;
        if (later(end, span.second)) span.second = end;
    }
    return span;
}

// How many weekdays, from Monday, the span of days covers.
std::size_t span_length(std::string_view days) {
    if (days == "mon-sun") return 7;
    if (days == "mon-sat") return 6;
    return 5;
}

// Leaves out the periods of the hours that say no hours (a day's periods without their
// `DayOfWeek`, a period without its begin or its end) and gives how many there were.
std::size_t leave_incomplete_periods(XmlElement hours) {
    std::size_t incomplete = 0;
    for (XmlElement day : named_children(hours, "PeriodsOfDay")) {
        if (!attribute_value(day, "DayOfWeek")) {
            incomplete += std::max<std::size_t>(named_children(day, "PeriodOfDay").size(), 1);
            account_for(day);
            continue;
        }
        for (XmlElement period : named_children(day, "PeriodOfDay")) {
            if (begin_and_end(period)) continue;
            ++incomplete;
            account_for(period);
        }
    }
    return incomplete;
}

// The first `BreakTime` there is of the places a break is kept.
XmlElement break_element(XmlElement tenant) {
    const XmlElement group = default_group(child_element(tenant, "Groups"));
    for (XmlElement holder : {child_element(group, "Hours"), group, child_element(tenant, "Hours"), tenant}) {
        if (const XmlElement found = child_element(holder, "BreakTime")) return found;
    }
    return {};
}

}  // namespace

std::string describe_break_time(XmlElement tenant) {
    const XmlElement taken = break_element(tenant);
    if (!taken) return {};
    WeekHours days = periods_of(taken);
    // A break kept for every day alike holds its periods directly.
    if (std::vector<TextPair> every_day = day_periods(taken); !every_day.empty()) days["every day"] = every_day;
    std::vector<std::pair<std::string, std::vector<std::string_view>>> spans;
    auto add = [&spans](std::string_view day, const std::vector<TextPair>& periods) {
        std::string text = fmt::format("{}", fmt::join(period_texts(periods), ", "));
        auto found = std::find_if(spans.begin(), spans.end(), [&](const auto& entry) { return entry.first == text; });
        if (found == spans.end()) found = spans.insert(spans.end(), {std::move(text), {}});
        found->second.push_back(day);
    };
    for (std::string_view day : week) {
        if (auto found = days.find(day); found != days.end()) add(day, found->second);
    }
    for (const auto& [day, periods] : days) {
        if (std::find(week.begin(), week.end(), day) == week.end()) add(day, periods);
    }
    std::vector<std::string> texts;
    for (const auto& [periods, on] : spans) texts.push_back(fmt::format("{} on {}", periods, fmt::join(on, ", ")));
    return fmt::format("{}", fmt::join(texts, "; "));
}

WeekHours read_office_hours(XmlElement tenant) {
    const XmlElement group = default_group(child_element(tenant, "Groups"));
    WeekHours hours = periods_of(child_element(group, "Hours"));
    if (hours.empty()) hours = periods_of(child_element(tenant, "Hours"));
    return hours;
}

std::optional<OfficeHours> choose_office_hours(const WeekHours& hours) {
    // A day counts with the one span its periods make: a lunch break every weekday must not leave
    // the mornings and the afternoons as rivals of which only one is taken.
    std::map<TextPair, std::size_t> counts;
    for (const auto& [day, periods] : hours) ++counts[day_span(periods)];
    if (counts.empty()) return std::nullopt;
    // Ascending order, so ">=" leaves the last of equally frequent pairs.
    auto chosen = counts.begin();
    for (auto pair = counts.begin(); pair != counts.end(); ++pair) {
        if (pair->second >= chosen->second) chosen = pair;
    }
    const auto& [start, end] = chosen->first;
    const char* days = hours.contains("Sunday") ? "mon-sun" : hours.contains("Saturday") ? "mon-sat" : "mon-fri";
    return OfficeHours{.start = std::string(start), .end = std::string(without_midnight(end)), .days = days};
}

// One `hours.set` step with the chosen hours and a note for each weekday that kept other hours,
// or only the note that the office was open at all hours.
void carry_office_hours(const TenantContext& context, Plan& plan) {
    const XmlElement group = default_group(child_element(context.tenant, "Groups"));
    const std::size_t incomplete = leave_incomplete_periods(child_element(group, "Hours")) +
                                   leave_incomplete_periods(child_element(context.tenant, "Hours"));
    if (incomplete > 0) {
        plan.skipped.push_back(fmt::format(
            "the office hours hold {} {} without a day, a begin or an end, which say no hours, so {} left out",
            incomplete, incomplete == 1 ? "period" : "periods", incomplete == 1 ? "it was" : "they were"));
    }
    if (!context.office_hours) {
        plan.skipped.push_back("the office was open at all hours; here the Standard schedule keeps its hours until they are set");
        return;
    }
    const auto& [start, end, days] = *context.office_hours;
    const WeekHours hours = read_office_hours(context.tenant);
    for (std::size_t index = 0; index < week.size(); ++index) {
        const std::string_view day = week[index];
        const auto found = hours.find(day);
        if (found == hours.end()) {
            if (index < span_length(days)) {
                plan.skipped.push_back(fmt::format(
                    "{} had no hours; here the days are a span, so it keeps {} to {} like the rest", day, start, end));
            }
            continue;
        }
        const std::vector<TextPair>& periods = found->second;
        if (periods.size() == 1) {
            const auto [begin, day_end] = periods.front();
            if (begin != start || without_midnight(day_end) != end) {
                plan.skipped.push_back(fmt::format("{} kept {} to {}; here every day keeps the same hours, and {} to {} was taken",
                                                   day, begin, without_midnight(day_end), start, end));
            }
        } else {
            const auto [first_begin, last_end] = day_span(periods);
            const bool covered = !earlier(first_begin, start) && !later(without_midnight(last_end), end);
            plan.skipped.push_back(fmt::format(
                "{} had {} periods ({}); here a day has one, and {} to {} was taken{}", day, periods.size(),
                fmt::join(period_texts(periods), ", "), start, end,
                covered ? ", the break between them included, so nobody who reached the old box is shut out" : ""));
        }
    }
    const bool around_the_clock = std::any_of(hours.begin(), hours.end(), [](const auto& day) {
        return std::any_of(day.second.begin(), day.second.end(), [](const TextPair& period) { return period.second == midnight; });
    });
    if (around_the_clock) {
        plan.skipped.push_back(
            "the office was open until midnight; here the hours end at 23:59, and a schedule that ends then stays open "
            "through that last minute");
    }
    if (!context.break_time.empty()) {
        plan.skipped.push_back(fmt::format(
            "the office took a break ({}); here the Standard schedule keeps one span a day, so a call in the break "
            "rings as in the hours",
            context.break_time));
    }
    add_step(plan, fmt::format("hours {} to {}, {}", start, end, days), "hours.set",
             {{"hours_from", start}, {"hours_to", end}, {"hours_days", days}});
}

}  // namespace quolix::moving
