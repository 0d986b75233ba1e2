#include "moving/freepbx_weekdays.hpp"

#include <array>

#include <fmt/format.h>

#include "core/text.hpp"

namespace quolix::moving {
namespace {

constexpr std::array<std::string_view, 7> day_words = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

std::optional<int> day_index(std::string_view word) {
    const std::string lower = to_lower_ascii(trim(word));
    for (std::size_t day = 0; day < day_words.size(); ++day) {
        if (lower == day_words[day]) return static_cast<int>(day);
    }
    return std::nullopt;
}

Weekdays bit(int day) { return static_cast<Weekdays>(1u << day); }

}  // namespace

std::optional<Weekdays> read_weekdays(std::string_view text) {
    if (trim(text) == "*") return every_weekday;
    const std::size_t dash = text.find('-');
    const std::optional<int> first = day_index(text.substr(0, dash));
    if (!first) return std::nullopt;
    if (dash == std::string_view::npos) return bit(*first);
    const std::optional<int> last = day_index(text.substr(dash + 1));
    if (!last) return std::nullopt;
    Weekdays days = 0;
    for (int day = *first;; day = (day + 1) % 7) {
        days |= bit(day);
        if (day == *last) break;
    }
    return days;
}

std::string_view covering_days(Weekdays days) {
    if ((days & ~Weekdays{0x1f}) == 0) return "mon-fri";
    if ((days & ~Weekdays{0x3f}) == 0) return "mon-sat";
    return "mon-sun";
}

std::string weekday_words(Weekdays days) {
    std::string words;
    for (int day = 0; day < 7;) {
        if (!(days & bit(day))) {
            ++day;
            continue;
        }
        int last = day;
        while (last + 1 < 7 && (days & bit(last + 1))) ++last;
        if (!words.empty()) words += ", ";
        words += last == day ? std::string(day_words[day]) : fmt::format("{}-{}", day_words[day], day_words[last]);
        day = last + 1;
    }
    return words;
}

}  // namespace quolix::moving
