#include "actions/checks_times.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "core/text.hpp"

namespace quolix {
namespace {

constexpr unsigned long long last_hour = 23;
constexpr unsigned long long last_minute = 59;

// The days of the week an office can be open, as the time spec writes them.
constexpr std::array<std::string_view, 3> opening_days = {"mon-fri", "mon-sat", "mon-sun"};

struct Month {
    std::string_view word;  // as the time spec writes it
    std::string_view name;  // the full English name, a catalogue text
    unsigned length;        // the longest it gets, so that a leap day is a day off too
};

constexpr std::array<Month, 12> months = {{
    {"jan", "January", 31},
    {"feb", "February", 29},
    {"mar", "March", 31},
    {"apr", "April", 30},
    {"may", "May", 31},
    {"jun", "June", 30},
    {"jul", "July", 31},
    {"aug", "August", 31},
    {"sep", "September", 30},
    {"oct", "October", 31},
    {"nov", "November", 30},
    {"dec", "December", 31},
}};

// A part of a time: a plain number (a leading "+" allowed) no larger than `largest`.
std::optional<unsigned long long> read_time_part(std::string_view text, unsigned long long largest) {
    unsigned long long value = 0;
    if (!parse_unsigned(trim(text), std::numeric_limits<std::uint32_t>::max(), value)) return std::nullopt;
    if (value > largest) return std::nullopt;
    return value;
}

bool is_opening_days(std::string_view days) {
    return std::find(opening_days.begin(), opening_days.end(), days) != opening_days.end();
}

}  // namespace

std::optional<std::string> parse_time_of_day(std::string_view text) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto hours = read_time_part(text.substr(0, colon), last_hour);
    auto minutes = read_time_part(text.substr(colon + 1), last_minute);
    if (!hours || !minutes) return std::nullopt;
    return fmt::format("{:02}:{:02}", *hours, *minutes);
}

Result<std::string> read_hours(Language language, const Arguments& args) {
    auto days = args.text("hours_days");
    // Hours kept from a schedule open all day ("*", as moving over makes them) stay all day: an
    // update that names only the days or the closed path keeps them.
    if (args.text("hours_from") == "*" && args.text("hours_to") == "*") {
        if (!is_opening_days(days)) {
            return Error::sentence(say(language, "Pick which days the office is open: mon-fri, mon-sat or mon-sun."));
        }
        return fmt::format("*,{},*,*", days);
    }
    auto from = parse_time_of_day(args.text("hours_from"));
    auto until = parse_time_of_day(args.text("hours_to"));
    if (!from || !until) {
        return Error::sentence(say(language, "Give both times as hours and minutes, for example 08:00 and 17:00."));
    }
    if (!is_opening_days(days)) {
        return Error::sentence(say(language, "Pick which days the office is open: mon-fri, mon-sat or mon-sun."));
    }
    if (!(*from < *until)) {
        return Error::sentence(say(language,
                                   "{from} is not before {until}. An office that closes before it opens is never open, "
                                   "and every call would fall outside the hours.",
                                   {{"from", *from}, {"until", *until}}));
    }
    return fmt::format("{}-{},{},*,*", *from, *until, days);
}

Result<std::string> holiday_spec(Language language, std::string_view day, std::string_view month) {
    auto found = std::find_if(months.begin(), months.end(), [&](const Month& m) { return m.word == month; });
    if (found == months.end()) {
        return Error::sentence(
            say(language, "Pick the month: jan, feb, mar, apr, may, jun, jul, aug, sep, oct, nov or dec."));
    }

    unsigned long long number = 0;
    if (!parse_unsigned(day, std::numeric_limits<std::uint32_t>::max(), number) || number == 0) {
        return Error::sentence(say(language, "The day of the month is a number from 1 to 31."));
    }
    if (number > found->length) {
        auto day_text = std::to_string(number);
        auto last = std::to_string(found->length);
        return Error::sentence(say(language,
                                   "There is no {day} {name}. {name} is {last} days long, so that day off would never "
                                   "come round, and nothing would say why the office was open.",
                                   {{"day", day_text}, {"name", translate(language, found->name)}, {"last", last}}));
    }
    return fmt::format("*,*,{},{}", number, found->word);
}

}  // namespace quolix
