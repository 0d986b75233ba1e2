/*
 * Works on weekday sets as bit masks: checks a text strictly, picks the schedule that covers a
 * set, and writes a set as words. Parsing itself is left to read_weekday_field.
 */
#include "moving/freepbx_weekdays.hpp"

#include <array>

#include <fmt/format.h>

#include "core/text.hpp"
#include "moving/freepbx_time_entries.hpp"

namespace quolix::moving {
namespace {

constexpr std::array<std::string_view, 7> day_words = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

Weekdays bit(int day) { return static_cast<Weekdays>(1u << day); }

}  // namespace

std::optional<Weekdays> read_weekdays(std::string_view text) {
    std::vector<std::string_view> unread;
    const Weekdays days = read_weekday_field(text, &unread);
    if (!unread.empty() || days == 0) return std::nullopt;
    return days;
}

// Monday and Saturday (0x21) have a bit outside 0x1f but none outside 0x3f, which gives "mon-sat";
// an empty set gives "mon-fri".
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
        // Runs stop at Sunday: 0x71 becomes "mon, fri-sun", not "fri-mon".
        int last = day;
        while (last + 1 < 7 && (days & bit(last + 1))) ++last;
        if (!words.empty()) words += ", ";
        words += last == day ? std::string(day_words[day]) : fmt::format("{}-{}", day_words[day], day_words[last]);
        day = last + 1;
    }
    return words;
}

}  // namespace quolix::moving
