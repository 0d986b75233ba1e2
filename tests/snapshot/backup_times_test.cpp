/*
 * Pins down how backup times are read, worded and judged: text to seconds since 1970, spans to
 * rounded English or German phrases, and ages to a standby state or a stale pull. The tests walk
 * through tables of cases, and a failing row shows its own text, number or name. The present is
 * passed in as text like the other times, so no result depends on the clock. Both judging tests
 * work with limits of three intervals and have rows at the limit and one second past it.
 */
#include "snapshot/backup_times.hpp"

#include <gtest/gtest.h>

namespace quolix {
namespace {

// Fields are checked one by one, not against the calendar: day 31 passes in February, and
// 2024-02-31 runs on to 2 March, 1709337600. Second 60 passes and gives the first second of 2027,
// while 61 is refused. Blanks around the text and trailing Zs are dropped and a fourth field in
// date or time is ignored, but a sign, a letter or a missing field gives no value.
TEST(BackupTimes, ParseTimestamp) {
    struct Case {
        const char* text;
        // An optional keeps failure apart from real moments, since 0 is the start of 1970 and -1
        // the second before it.
        std::optional<std::int64_t> want;
    } cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"1970-01-01T00:00:00", 0},
        {"2026-03-04T12:30:15Z", 1772627415},
        {"2000-02-29T00:00:00Z", 951782400},
        {"2026-12-31T23:59:60Z", 1798761600},
        {"1969-12-31T23:59:59Z", -1},
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-00-01T00:00:00Z", std::nullopt},
        {"2026-01-32T00:00:00Z", std::nullopt},
        {"2026-01-00T00:00:00Z", std::nullopt},
        {"2026-01-01T24:00:00Z", std::nullopt},
        {"2026-01-01T00:60:00Z", std::nullopt},
        {"2026-01-01T00:00:61Z", std::nullopt},
        {"2026-01-01 00:00:00Z", std::nullopt},
        {"2026-01-01T00:00Z", std::nullopt},
        {"2026-01-01-01T00:00:00:99Z", 1767225600},
        {"2026-+1-01T00:00:00Z", std::nullopt},
        {"+2026-01-01T00:00:00Z", std::nullopt},
        {"2026-0a-01T00:00:00Z", std::nullopt},
        {"  1970-01-02T00:00:00ZZ \n", 86400},
        {"2024-02-31T00:00:00Z", 1709337600},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_timestamp(c.text), c.want) << c.text;
}

// A unit takes over at one and a half of itself: 90, 5400 and 129600 seconds. Halves round up, so
// 150 seconds are 3 minutes, and the smallest number shown is 2, which spares a singular.
// INT64_MAX rounds up as well, so adding half a day before dividing would overflow.
TEST(BackupTimes, DescribeSpan) {
    struct Case {
        std::int64_t seconds;
        const char* want;
    } cases[] = {
        {-5, "less than a minute"},  {89, "less than a minute"}, {90, "2 minutes"},   {149, "2 minutes"},
        {150, "3 minutes"},          {5399, "90 minutes"},       {5400, "2 hours"},   {129599, "36 hours"},
        {129600, "2 days"},          {172800, "2 days"},         {216000, "3 days"},  {INT64_MAX, "106751991167301 days"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe_span(c.seconds, Language::english), c.want) << c.seconds;
    EXPECT_EQ(describe_age(7200, Language::english), "2 hours old");
    EXPECT_EQ(describe_age(7200, Language::german), "2 Stunden alt");
}

TEST(BackupTimes, DescribeAgoAndStandbyStates) {
    EXPECT_EQ(describe_ago(90, Language::english), "2 minutes ago");
    EXPECT_EQ(describe_ago(90, Language::german), "vor 2 Minuten");
    // A moment one second ahead gets the smallest wording instead of a negative number.
    EXPECT_EQ(describe_ago(-1, Language::english), "less than a minute ago");
    struct Case {
        StandbyState state;
        const char* english;
        const char* german;
    } cases[] = {
        {StandbyState::nothing_pulled, "nothing pulled yet", "noch nichts geholt"},
        {StandbyState::standing_by, "standing by", "in Bereitschaft"},
        {StandbyState::behind, "behind", "hinterher"},
        {StandbyState::live_gone, "the live machine is gone", "die laufende Maschine ist weg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe_standby_state(c.state, Language::english), c.english);
        EXPECT_EQ(describe_standby_state(c.state, Language::german), c.german);
    }
}

// An unanswered probe decides first, then a copy time or present that is empty or unreadable, and
// after that the age, measured from the catch-up or, without a readable one, from the copy. Behind
// starts above three intervals: with 3600 that is 10800 seconds, so at noon 09:00:00 still stands
// by and 08:59:59 does not.
TEST(BackupTimes, JudgeStandbyState) {
    constexpr const char* now = "2026-03-04T12:00:00Z";
    // Written a day ago, caught up with three pulls of an hour ago.
    const StandbyClock fresh{.copy_written_at = "2026-03-03T12:00:00Z",
                             .caught_up_at = "2026-03-04T09:00:00Z",
                             .now = now,
                             .pull_every = 3600,
                             .live_answered = true};
    struct Case {
        const char* name;
        void (*change)(StandbyClock&);
        StandbyState want;
    } cases[] = {
        {"caught up three pulls ago stands by", [](StandbyClock&) {}, StandbyState::standing_by},
        {"one second more is behind", [](StandbyClock& c) { c.caught_up_at = "2026-03-04T08:59:59Z"; },
         StandbyState::behind},
        {"no answer to the probe is gone, however fresh", [](StandbyClock& c) { c.live_answered = false; },
         StandbyState::live_gone},
        {"no answer and nothing pulled is gone",
         [](StandbyClock& c) {
             c.live_answered = false;
             c.copy_written_at = "";
         },
         StandbyState::live_gone},
        {"no probe yet judges the copy", [](StandbyClock& c) { c.live_answered.reset(); }, StandbyState::standing_by},
        {"nothing pulled", [](StandbyClock& c) { c.copy_written_at = ""; }, StandbyState::nothing_pulled},
        {"a copy time that cannot be read", [](StandbyClock& c) { c.copy_written_at = "2026-03-03"; },
         StandbyState::nothing_pulled},
        {"a now that cannot be read", [](StandbyClock& c) { c.now = "now"; }, StandbyState::nothing_pulled},
        {"without a catch-up the copy's own age counts", [](StandbyClock& c) { c.caught_up_at = ""; },
         StandbyState::behind},
        {"a catch-up that cannot be read counts as none",
         [](StandbyClock& c) {
             c.caught_up_at = "soon";
             c.copy_written_at = "2026-03-04T09:00:00Z";
         },
         StandbyState::standing_by},
        {"interval 0 limits at 10,800 seconds", [](StandbyClock& c) { c.pull_every = 0; }, StandbyState::standing_by},
        {"interval 0, one second past 10,800",
         [](StandbyClock& c) {
             c.pull_every = 0;
             c.caught_up_at = "2026-03-04T08:59:59Z";
         },
         StandbyState::behind},
        {"a catch-up in the future is 0 old", [](StandbyClock& c) { c.caught_up_at = "2026-03-05T00:00:00Z"; },
         StandbyState::standing_by},
        {"a huge interval does not overflow",
         [](StandbyClock& c) {
             // Three times INT64_MAX does not fit in 64 bits, yet a catch-up from 1970 must come
             // out within the limit.
             c.pull_every = INT64_MAX;
             c.caught_up_at = "1970-01-01T00:00:00Z";
         },
         StandbyState::standing_by},
    };
    for (const auto& c : cases) {
        // A new copy for each row, so that one row's change cannot reach the next.
        StandbyClock clock = fresh;
        c.change(clock);
        EXPECT_EQ(judge_standby_state(clock), c.want) << c.name;
    }
}

// The limit is three pulls plus three backups: 3 * 3600 + 3 * 86400 = 270000 seconds, the three
// days and three hours of the first row. A gap is stale only above it. Reversed or unreadable
// times give a gap of 0 that is not stale.
TEST(BackupTimes, PullIsStale) {
    struct Case {
        const char* name;
        const char* earlier;
        const char* later;
        std::int64_t pull_every;
        std::int64_t backup_every;
        PullGap want;
    } cases[] = {
        {"within three times both intervals", "2026-03-01T00:00:00Z", "2026-03-04T03:00:00Z", 3600, 86400,
         {false, 270000}},
        {"one second past", "2026-03-01T00:00:00Z", "2026-03-04T03:00:01Z", 3600, 86400, {true, 270001}},
        {"intervals of 0 take their defaults", "2026-03-01T00:00:00Z", "2026-03-04T03:00:01Z", 0, -5, {true, 270001}},
        {"the later before the earlier", "2026-03-04T00:00:00Z", "2026-03-01T00:00:00Z", 3600, 86400, {false, 0}},
        {"an unreadable time", "", "2026-03-04T00:00:00Z", 3600, 86400, {false, 0}},
        {"huge intervals never overflow", "1970-01-01T00:00:00Z", "2026-03-04T00:00:00Z", INT64_MAX, INT64_MAX,
         {false, 1772582400}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pull_is_stale(c.earlier, c.later, c.pull_every, c.backup_every), c.want) << c.name;
    }
}

}  // namespace
}  // namespace quolix
