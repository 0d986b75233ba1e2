/*
 * Turns stored stamps into seconds since 1970, words spans of seconds in the asked language, and
 * judges whether a standby or its pulls have fallen behind. Both judgements pass their stamps
 * through parse_timestamp first and work out no gap without a readable pair of times. The wording
 * functions share describe_span, which picks the unit. Nothing is kept between calls and no clock
 * is read: the current time comes in as an argument.
 */
#include "snapshot/backup_times.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "core/text.hpp"

namespace quolix {
namespace {

constexpr std::int64_t seconds_per_minute = 60;
constexpr std::int64_t seconds_per_hour = 3600;
constexpr std::int64_t seconds_per_day = 86400;
constexpr std::int64_t default_pull_every = 3600;
constexpr std::int64_t default_backup_every = 86400;
constexpr std::int64_t stale_pulls = 3;
// A year of more digits than this cannot be counted in seconds anyway.
constexpr unsigned long long largest_year = 99'999'999;

// Days since 1970-01-01 of a civil date, over eras of 400 years counted from 0000-03-01.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // January and February count as the last months of the year before, so that a leap day falls
    // at the very end of a year and shifts no later month.
    year -= month <= 2 ? 1 : 0;
    // Division truncates towards zero, so a negative year is lowered by 399 to land in the era
    // below: January of year 0 becomes year -1, era -1, year_of_era 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t year_of_era = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 31 for April,
    // 61 for May, 306 for January.
    const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // An era has 146097 days, and 719468 moves day 0 to 1970-01-01: that date gives 4 * 146097 +
    // 135080 - 719468 = 0.
    return era * 146097 + day_of_era - 719468;
}

// The first three pieces of the text split at `separator`, each plain digits; pieces after the
// third are not looked at.
bool read_three(std::string_view text, char separator, unsigned long long max, unsigned long long (&out)[3]) {
    const auto parts = split(text, separator);
    if (parts.size() < 3) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        // A refusal can leave `out` partly filled, so its values count only after true.
        if (!is_ascii_digits(parts[i]) || !parse_unsigned(parts[i], max, out[i])) return false;
    }
    return true;
}

// (seconds + half) / unit without overflowing near the top of the range.
std::int64_t rounded(std::int64_t seconds, std::int64_t unit) {
    // Halves round up: 5370 seconds in minutes are 89 + (30 + 30) / 60 = 90.
    return seconds / unit + (seconds % unit + unit / 2) / unit;
}

}  // namespace

std::optional<std::int64_t> parse_timestamp(std::string_view text) {
    text = trim(text);
    const std::size_t t = text.find('T');
    if (t == std::string_view::npos) return std::nullopt;
    std::string_view time_part = text.substr(t + 1);
    while (ends_with(time_part, "Z")) time_part.remove_suffix(1);
    unsigned long long date[3];
    unsigned long long time[3];
    if (!read_three(text.substr(0, t), '-', largest_year, date)) return std::nullopt;
    // An offset such as "12:30:00+01:00" is refused, because its third piece is "00+01".
    if (!read_three(time_part, ':', largest_year, time)) return std::nullopt;
    const auto [year, month, day] = date;
    const auto [hours, minutes, seconds] = time;
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    if (hours > 23 || minutes > 59 || seconds > 60) return std::nullopt;
    const std::int64_t days = days_from_civil(static_cast<std::int64_t>(year), static_cast<std::int64_t>(month),
                                              static_cast<std::int64_t>(day));
    return days * seconds_per_day + static_cast<std::int64_t>(hours * 3600 + minutes * 60 + seconds);
}

std::string describe_span(std::int64_t seconds, Language language) {
    // Each limit is one and a half of the unit that follows, so the rounded count is at least 2
    // and the plural fits: 90 seconds give 2 minutes, 5400 give 2 hours, 129600 give 2 days. A
    // negative span lands here too.
    if (seconds < 90) return std::string(translate(language, "less than a minute"));
    if (seconds < 5400) {
        return say(language, "{minutes} minutes", {{"minutes", fmt::format("{}", rounded(seconds, seconds_per_minute))}});
    }
    if (seconds < 129600) {
        return say(language, "{hours} hours", {{"hours", fmt::format("{}", rounded(seconds, seconds_per_hour))}});
    }
    return say(language, "{days} days", {{"days", fmt::format("{}", rounded(seconds, seconds_per_day))}});
}

std::string describe_age(std::int64_t seconds, Language language) {
    const std::string span = describe_span(seconds, language);
    return say(language, "{span} old", {{"span", span}});
}

std::string describe_ago(std::int64_t seconds, Language language) {
    const std::string span = describe_span(seconds, language);
    return say(language, "{span} ago", {{"span", span}});
}

std::string describe_standby_state(StandbyState state, Language language) {
    switch (state) {
    case StandbyState::nothing_pulled: return std::string(translate(language, "nothing pulled yet"));
    case StandbyState::standing_by: return std::string(translate(language, "standing by"));
    case StandbyState::behind: return std::string(translate(language, "behind"));
    case StandbyState::live_gone: return std::string(translate(language, "the live machine is gone"));
    }
    return {};
}

StandbyState judge_standby_state(const StandbyClock& clock) {
    // An empty live_answered does not equal false, so before the first probe the judgement goes on
    // to the stamps.
    if (clock.live_answered == false) return StandbyState::live_gone;
    const auto now = parse_timestamp(clock.now);
    const auto written = parse_timestamp(clock.copy_written_at);
    if (!now || !written) return StandbyState::nothing_pulled;
    std::int64_t age = std::max<std::int64_t>(0, *now - *written);
    // A confirmation that this machine holds the newest copy there is counts from when it came.
    if (const auto caught_up = parse_timestamp(clock.caught_up_at)) age = std::max<std::int64_t>(0, *now - *caught_up);
    const std::int64_t every = clock.pull_every > 0 ? clock.pull_every : default_pull_every;
    // age > 3 × every, without multiplying a large interval past the range.
    const bool behind = age / stale_pulls > every || (age / stale_pulls == every && age % stale_pulls > 0);
    // With an interval of 3600, an age of 10800 divides to 3600 without remainder and still stands
    // by; 10801 leaves a remainder of 1 and is behind.
    return behind ? StandbyState::behind : StandbyState::standing_by;
}

PullGap pull_is_stale(std::string_view earlier, std::string_view later, std::int64_t pull_every,
                      std::int64_t backup_every) {
    const auto from = parse_timestamp(earlier);
    const auto to = parse_timestamp(later);
    if (!from || !to) return {};
    const std::int64_t gap = std::max<std::int64_t>(0, *to - *from);
    const std::int64_t pull = pull_every > 0 ? pull_every : default_pull_every;
    const std::int64_t backup = backup_every > 0 ? backup_every : default_backup_every;
    // Both intervals come from whole numbers of the environment; keep the sum from overflowing.
    const std::int64_t limit_max = std::numeric_limits<std::int64_t>::max() / stale_pulls;
    // Subtracting backup from the cap, instead of adding it to pull, keeps the test itself from
    // overflowing.
    const std::int64_t sum = pull > limit_max - backup ? limit_max : pull + backup;
    // A sum at the cap means no gap is stale; below it, three times the sum still fits. With both
    // defaults the sum is 90000, so a gap of 270000 seconds passes and 270001 is stale.
    const bool stale = sum >= limit_max ? false : gap > stale_pulls * sum;
    return {.stale = stale, .seconds = gap};
}

}  // namespace quolix
