#pragma once
// The local time as Asterisk beside the tests reads it, for cases that judge calls at the minute
// or on the day they run: they pick a moment with room around it and never assert on durations.

#include <chrono>
#include <ctime>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "real_asterisk/office.hpp"

namespace quolix::testing::real {

struct LocalMoment {
    int minute_of_day = 0;
    int second = 0;
    int day = 0;      // of the month
    int month = 0;    // 1 to 12
    int weekday = 0;  // 0 for Sunday to 6 for Saturday
};

inline LocalMoment local_moment() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_hour * 60 + local.tm_min, local.tm_sec, local.tm_mday, local.tm_mon + 1, local.tm_wday};
}

inline std::string hhmm(int minute_of_day) {
    return fmt::format("{:02}:{:02}", minute_of_day / 60, minute_of_day % 60);
}

// Waits for a moment early in a minute, away from midnight by `margin` minutes on either side;
// none when none came within three minutes.
inline std::optional<LocalMoment> roomy_moment(int margin = 2) {
    std::optional<LocalMoment> found;
    poll_until(
        [&] {
            const LocalMoment now = local_moment();
            if (now.second > 40 || now.minute_of_day < margin || now.minute_of_day >= 24 * 60 - margin) return false;
            found = now;
            return true;
        },
        std::chrono::minutes(3));
    return found;
}

// Waits until midnight is more than a minute away on either side; false when that did not come
// within three minutes. A case that counts today's calls then makes them and reads the board on
// one day.
inline bool away_from_midnight() {
    return poll_until(
        [] {
            const int minute = local_moment().minute_of_day;
            return minute >= 1 && minute < 24 * 60 - 1;
        },
        std::chrono::minutes(3));
}

}  // namespace quolix::testing::real
