#include "screens/routing_words.hpp"

#include <optional>
#include <vector>

#include "core/text.hpp"

namespace quolix {
namespace {

// The English words of the weekdays part that the screens offer, or none for any other.
std::optional<std::string_view> days_words(std::string_view days) {
    if (days == "mon-fri") return "Monday to Friday";
    if (days == "mon-sat") return "Monday to Saturday";
    if (days == "mon-sun" || days == "*") return "every day";
    return std::nullopt;
}

}  // namespace

Options month_options() {
    Options options;
    for (const Month& month : months) options.push_back({std::string(month.value), std::string(month.label)});
    return options;
}

std::string describe_hours(std::string_view hours, Language language) {
    if (hours.find(',') == std::string_view::npos) return std::string(hours);
    const std::vector<std::string> parts = split(hours, ',');
    const std::string& span = parts[0];
    const std::string& days = parts[1];
    const auto words = days_words(days);
    if (!words) return span + ", " + days;
    std::string span_text = span;
    if (const auto dash = span.find('-'); dash != std::string::npos) {
        span_text = say(language, "{from} to {until}", {{"from", span.substr(0, dash)}, {"until", span.substr(dash + 1)}});
    }
    return say(language, "{span}, {days}", {{"span", span_text}, {"days", translate(language, *words)}});
}

std::string describe_outside_hours(const ScheduleRecord& schedule, Language language) {
    if (!schedule.closed_target.empty()) return say(language, "{target} rings", {{"target", schedule.closed_target}});
    return say(language, "they hear {announcement}", {{"announcement", schedule.closed_announcement}});
}

std::string describe_day_off(std::string_view spec, Language language) {
    const std::vector<std::string> parts = split(spec, ',');
    if (parts.size() != 4) return std::string(spec);
    for (const Month& month : months) {
        if (parts[3] == month.value) return parts[2] + " " + std::string(translate(language, month.label));
    }
    return std::string(spec);
}

}  // namespace quolix
