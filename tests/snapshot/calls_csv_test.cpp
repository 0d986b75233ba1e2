/*
 * Pins the text of the calls export, from the quoting of a single cell up to whole exports of rows
 * put into a test database. The fixture CallsCsv runs the two coroutines under test through
 * run_task, so a test calls them like plain functions. Both read through the client in state().db,
 * so rows have to be inserted before the call that should see them.
 */
#include "snapshot/calls_csv.hpp"

#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include "snapshot_fixture.hpp"

namespace quolix {
namespace {

// A comma, a double quote, a newline or a carriage return brings quotes around the cell; blanks, a
// semicolon and UTF-8 bytes do not. A quote inside is doubled, so a lone quote comes out as four.
TEST(CsvField, QuotedOnlyWhereAReaderWouldSplitIt) {
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"", ""},
        {"0301234", "0301234"},
        {"49 30 1234", "49 30 1234"},
        {"030,1234", "\"030,1234\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"carriage\rreturn", "\"carriage\rreturn\""},
        {"M\xc3\xbcller; GmbH", "M\xc3\xbcller; GmbH"},
        {"\"", "\"\"\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(csv_field(c.text), c.want) << c.text;
}

// A cell a spreadsheet would read as a formula is written as quoted text behind an apostrophe,
// whatever else it holds.
TEST(CsvField, ACellThatWouldBeAFormulaIsText) {
    struct Case {
        const char* name;
        const char* text;
        const char* want;
    };
    // The first character decides, even where no comma asks for quotes: =1+1 becomes "'=1+1" with
    // the apostrophe inside the quotes. In 030-1234 the minus is not in front, so the cell stays
    // bare.
    const Case cases[] = {
        {"a dialled formula", "+1+HYPERLINK(\"http://evil.example/\")",
         "\"'+1+HYPERLINK(\"\"http://evil.example/\"\")\""},
        {"equals", "=1+1", "\"'=1+1\""},
        {"a number with its plus", "+49 30 1234", "\"'+49 30 1234\""},
        {"minus", "-2+3", "\"'-2+3\""},
        {"at", "@SUM(A1)", "\"'@SUM(A1)\""},
        {"a tab in front", "\t=1", "\"'\t=1\""},
        {"a carriage return in front", "\r=1", "\"'\r=1\""},
        {"with a comma", "=A1,B1", "\"'=A1,B1\""},
        {"a sign inside is no formula", "030-1234", "030-1234"},
    };
    for (const auto& c : cases) EXPECT_EQ(csv_field(c.text), c.want) << c.name;
}

class CallsCsv : public testing::SnapshotTest {
protected:
    std::string db_text(const std::string& sql) { return t_.database.first_text(sql); }
    std::string csv(CallsFilter filter) {
        std::string text;
        testing::run_task([&]() -> Task<> { text = co_await write_calls_csv(*state().db, filter); });
        return text;
    }
    // Starts at -1, which no count can be, so a task that never assigned its result is not
    // mistaken for zero calls.
    std::int64_t busy() {
        std::int64_t count = -1;
        testing::run_task([&]() -> Task<> { count = co_await count_busy_calls(*state().db); });
        return count;
    }
};

TEST_F(CallsCsv, EveryMatchingCallNewestFirst) {
    // Without a limit in time the fixed dates below match on whatever day the test runs.
    const CallsFilter all{.since = "all"};
    EXPECT_EQ(csv(all), "started,from,dialled,answered_by,answered,gave_up,queue,waited_seconds,talk_seconds,recorded\n");
    // The length includes the line break that ends the header.
    EXPECT_EQ(calls_csv_header.size(), 93u);

    // Inserted as oldest, newest, middle, so the expected order can come neither from the
    // insertion nor from its reverse.
    execute(R"sql(
INSERT INTO calls (id, pbx_domain, from_number, dialled, answered_by, started_at, human_answered_at, talk_ms,
                   queue, waited_ms, abandoned) VALUES
    ('old', 'x', '030,1', '0301', '21', '2026-03-02 07:05:09+00', '2026-03-02 07:05:19+00', 61999, '700', 1999, false),
    ('new', 'x', E'a"b\r', NULL, NULL, '2026-03-03 10:00:00+00', NULL, NULL, NULL, NULL, true),
    ('mid', 'x', E'x\ny', '0302', NULL, '2026-03-02 12:00:00+00', NULL, NULL, '700', 30000, false);
INSERT INTO recordings (call_id, file) VALUES ('old', 'old.wav');
)sql");
    // The database formats the expected times in its session's time zone, so the test fixes no
    // zone of its own.
    const std::string old_start = db_text("SELECT to_char(timestamptz '2026-03-02 07:05:09+00', 'YYYY-MM-DD HH24:MI:SS')");
    const std::string mid_start = db_text("SELECT to_char(timestamptz '2026-03-02 12:00:00+00', 'YYYY-MM-DD HH24:MI:SS')");
    const std::string new_start = db_text("SELECT to_char(timestamptz '2026-03-03 10:00:00+00', 'YYYY-MM-DD HH24:MI:SS')");
    // Milliseconds are cut to whole seconds, not rounded: 61999 gives 61 and 1999 gives 1. A NULL
    // text leaves its cell empty, while a NULL duration is written as 0.
    EXPECT_EQ(csv(all), std::string(calls_csv_header) +  //
                            new_start + ",\"a\"\"b\r\",,,false,true,,0,0,false\n" +
                            mid_start + ",\"x\ny\",0302,,false,false,700,30,0,false\n" +
                            old_start + ",\"030,1\",0301,21,true,false,700,1,61,true\n");
    EXPECT_EQ(csv({.since = "all", .only = "recorded"}), std::string(calls_csv_header) + old_start +
                                                             ",\"030,1\",0301,21,true,false,700,1,61,true\n");
    EXPECT_EQ(csv({.filter = "nobody", .since = "all"}), std::string(calls_csv_header));
}

TEST_F(CallsCsv, BusyCallsBeganWithinADayAndHaveNotEnded) {
    EXPECT_EQ(busy(), 0);
    // 'forgotten' is past the day and 'over' has an end, which leaves 'ringing' and 'talking'.
    execute(R"sql(
INSERT INTO calls (id, pbx_domain, started_at, ended_at) VALUES
    ('ringing', 'x', now() - interval '23 hours', NULL),
    ('forgotten', 'x', now() - interval '25 hours', NULL),
    ('talking', 'x', now(), NULL),
    ('over', 'x', now() - interval '1 hour', now());
)sql");
    EXPECT_EQ(busy(), 2);
}

}  // namespace
}  // namespace quolix
