// A FreePBX time entry is read as the Asterisk under FreePBX reads it, as a real Asterisk's IFTIME
// answers for such entries: every field a list of values and ranges, a range running over its
// end, days and months each for itself, what it cannot read left out.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "moving/freepbx_time_entries.hpp"

namespace quolix::moving {
namespace {

std::vector<unsigned> numbers(std::initializer_list<unsigned> values) { return values; }

TEST(FreePbxTimeEntries, AreReadAsAsteriskReadsThem) {
    // Days and months each for themselves: 30-2 of dec-jan is the 30th to the 2nd of December and
    // of January, not the days from the 30th of December to the 2nd of January.
    const std::optional<TimeEntry> year_end = read_time_entry("*|*|30-2|dec-jan");
    ASSERT_TRUE(year_end);
    EXPECT_EQ(year_end->days, numbers({30, 31, 1, 2}));
    EXPECT_EQ(year_end->months, numbers({12, 1}));
    EXPECT_TRUE(year_end->days_over_month_end);
    EXPECT_EQ(dates_of(*year_end).size(), 8u);

    // Weekdays over the end of the week, and lists of both kinds.
    EXPECT_EQ(read_time_entry("*|fri-wed|*|*")->weekdays, every_weekday & ~Weekdays{1u << 3});
    EXPECT_EQ(read_time_entry("*|mon-tue&THU|*|*")->weekdays, Weekdays{0b1011});
    EXPECT_EQ(read_time_entry("*|*|18-16|*")->days.size(), 30u);
    EXPECT_EQ(read_time_entry("*|*|3&17|dec")->days, numbers({3, 17}));

    // Times: lists, a span over midnight, a single minute, a time without a leading zero.
    const std::optional<TimeEntry> times = read_time_entry("00:00-00:01&01:00-00:30&01:31&8:00-9:00");
    ASSERT_TRUE(times);
    ASSERT_EQ(times->spans.size(), 4u);
    EXPECT_GT(times->spans[1].from_minute, times->spans[1].to_minute);
    EXPECT_TRUE(times->spans[2].single);
    EXPECT_EQ(times->spans[3].from_minute, 8 * 60);

    // An empty field is any; a field of fewer than four is any; a fifth names a time zone.
    EXPECT_TRUE(read_time_entry("|*||dec")->all_day);
    EXPECT_TRUE(read_time_entry("|*||dec")->any_day);
    EXPECT_TRUE(read_time_entry("*|*|17")->any_month);
    EXPECT_EQ(read_time_entry("*|*|17|dec|Europe/Berlin")->zone, "Europe/Berlin");
    EXPECT_FALSE(read_time_entry("*|*|17|dec|a|b"));

    // What it cannot read is left out, and a field left with nothing never matches.
    const std::optional<TimeEntry> partly = read_time_entry("*|*|x&17|dec");
    EXPECT_EQ(partly->days, numbers({17}));
    EXPECT_EQ(partly->unread, (std::vector<std::string_view>{"x"}));
    for (const char* never : {"*|*|0|dec", "*|*|32|dec", "*|xyz|*|*", "*|*|*|xyz", "25:00-26:00|*|*|*", "*|*|17-40|dec"}) {
        SCOPED_TRACE(never);
        EXPECT_TRUE(read_time_entry(never)->never());
    }

    // Office hours are entries without a date, or a span on some days of each month or in some
    // months; whole days on dates, and spans on calendar dates, are none.
    EXPECT_TRUE(gives_hours(*read_time_entry("08:00-17:00|mon-fri|*|*")));
    EXPECT_TRUE(gives_hours(*read_time_entry("09:00-11:00|sat|1-7|*")));
    EXPECT_TRUE(gives_hours(*read_time_entry("08:00-13:00|mon-fri|*|jun-aug")));
    EXPECT_FALSE(gives_hours(*read_time_entry("12:00-23:59|*|24|dec")));
    EXPECT_FALSE(gives_hours(*read_time_entry("*|fri|1-7|jul")));
    EXPECT_TRUE(read_time_entry("00:00-23:59|*|24|dec")->whole_days());

    // The 31st of a month of thirty days is no date; the 29th of February is.
    EXPECT_TRUE(dates_of(*read_time_entry("*|*|31|jun")).empty());
    EXPECT_EQ(dates_of(*read_time_entry("*|*|29-31|feb")).size(), 1u);
}

}  // namespace
}  // namespace quolix::moving
