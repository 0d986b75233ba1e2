#include "moving/3cx_office_hours.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "moving/3cx_sections.hpp"
#include "moving/plan.hpp"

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

// How many weekdays, from Monday, the span of days covers.
std::size_t span_length(std::string_view days) {
    if (days == "mon-sun") return 7;
    if (days == "mon-sat") return 6;
    return 5;
}

}  // namespace

WeekHours read_office_hours(XmlElement tenant) {
    const XmlElement group = default_group(child_element(tenant, "Groups"));
    WeekHours hours = periods_of(child_element(group, "Hours"));
    if (hours.empty()) hours = periods_of(child_element(tenant, "Hours"));
    return hours;
}

std::optional<OfficeHours> choose_office_hours(const WeekHours& hours) {
    std::map<TextPair, std::size_t> counts;
    for (const auto& [day, periods] : hours) {
        for (const TextPair& period : periods) ++counts[period];
    }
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
            plan.skipped.push_back(fmt::format("{} had {} periods ({}); here a day has one, and {} to {} was taken", day,
                                               periods.size(), fmt::join(period_texts(periods), ", "), start, end));
        }
    }
    const bool around_the_clock = std::any_of(hours.begin(), hours.end(), [](const auto& day) {
        return std::any_of(day.second.begin(), day.second.end(), [](const TextPair& period) { return period.second == midnight; });
    });
    if (around_the_clock) {
        plan.skipped.push_back("the office was open around the clock; here the hours end at 23:59, one minute before midnight");
    }
    add_step(plan, fmt::format("hours {} to {}, {}", start, end, days), "hours.set",
             {{"hours_from", start}, {"hours_to", end}, {"hours_days", days}});
}

}  // namespace quolix::moving
