/*
 * Pins the text of a duration: under sixty it is a count of seconds, from sixty on minutes and
 * two-digit seconds.
 */
#include "core/durations.hpp"

#include <gtest/gtest.h>

namespace quolix {
namespace {

TEST(FormatDuration, SecondsUnderAMinuteElseMinutesAndSeconds) {
    struct Case {
        std::int64_t seconds;
        const char* want;
    };
    // Minutes never roll over into hours, so 86400 gives 1440:00. A negative count stays in
    // seconds.
    const Case cases[] = {{0, "0s"},       {59, "59s"},     {60, "1:00"},        {61, "1:01"},
                          {130, "2:10"},   {3599, "59:59"}, {3600, "60:00"},     {86400, "1440:00"},
                          {-5, "-5s"},     {-600, "-600s"}, {1, "1s"}};
    for (const auto& c : cases) EXPECT_EQ(format_duration(c.seconds), c.want) << c.seconds;
}

TEST(FormatDuration, MillisecondsDropThePartOfASecond) {
    struct Case {
        std::int64_t milliseconds;
        const char* want;
    };
    // 187'400 ms is cut to 187 s, 3 times 60 plus 7.
    const Case cases[] = {{0, "0s"}, {999, "0s"}, {59'999, "59s"}, {60'000, "1:00"}, {95'000, "1:35"}, {187'400, "3:07"}};
    for (const auto& c : cases) EXPECT_EQ(format_duration_ms(c.milliseconds), c.want) << c.milliseconds;
}

}  // namespace
}  // namespace quolix
