/*
 * Runs the overview's call figures against a real database: calls are inserted, a snapshot is
 * loaded or count_calls is run, and the rows that come back are compared with sums worked out by
 * hand. The shared set of eight calls hangs on the start of the database's today, so the expected
 * numbers hold at whatever hour the tests run. Three periods meet here: the week runs back from
 * now, the hour chart and queue figures cover today, and the list follows its filter. Two tests
 * swap in a traced client to look at the statements themselves, and the last one needs no
 * database.
 */
#include "snapshot/call_figures.hpp"

#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <pqxx/pqxx>

#include "snapshot/call_counts.hpp"
#include "snapshot_fixture.hpp"
#include "support/statement_trace.hpp"

namespace quolix {
namespace {

// Calls over eight days, told relative to the start of the database's today: three queues (one
// of them removed since), every outcome, waits on both sides of a service time.
constexpr const char* calls = R"sql(
INSERT INTO endpoints (extension, secret) VALUES ('12', 's'), ('21', 's'), ('31', 's'), ('100', 's');
INSERT INTO call_queues (number, label, service_seconds, is_active) VALUES
    ('700', 'Support', 30, true), ('701', 'Aus', 20, false), ('702', 'Kasse', 20, true);
INSERT INTO call_queue_members (queue_number, extension, position, signed_in, paused) VALUES
    ('700', '12', 0, true, false), ('700', '21', 1, true, true), ('700', '100', 2, false, false),
    ('702', '31', 0, true, false), ('702', '100', 1, true, false), ('702', '21', 2, true, false),
    ('702', '12', 3, true, false);
INSERT INTO contacts (number, name) VALUES ('0301777', 'Mustermann GmbH');
CREATE TEMP TABLE day AS SELECT date_trunc('day', now()) AS start;
INSERT INTO calls (id, pbx_domain, from_number, dialled, answered_by, started_at, human_answered_at, talk_ms,
                   queue, waited_ms, abandoned)
SELECT id, 'x', from_number, dialled, answered_by, (SELECT start FROM day) + at,
       CASE WHEN answered THEN (SELECT start FROM day) + at + interval '10 seconds' END, talk_ms, queue, waited_ms, abandoned
FROM (VALUES
    ('c1', '0301111', '0301', '21',  interval '1 hour 15 minutes',  true,  60000,  '700', 1500,  false),
    ('c2', '0301222', '0301', '12',  interval '1 hour 40 minutes',  true,  NULL,   '700', 2600,  false),
    ('c3', '0301333', '0301', NULL,  interval '9 hours 5 minutes',  false, NULL,   '700', 40000, true),
    ('c4', '0301777', '21',   NULL,  interval '9 hours 30 minutes', false, NULL,   NULL,  NULL,  false),
    ('c5', NULL,      '0302', '12',  interval '23 hours',           true,  5000,   '799', 1000,  false),
    ('c6', '0301111', '0301', '21',  interval '-14 hours',          true,  1000,   '700', 30001, false),
    ('c7', '0301444', '12',   NULL,  interval '-6 days' + interval '12 hours', false, NULL, NULL, NULL, false),
    ('c8', '0301111', '12',   '21',  interval '-8 days',            true,  2000,   NULL,  NULL,  false)
) AS v(id, from_number, dialled, answered_by, at, answered, talk_ms, queue, waited_ms, abandoned);
INSERT INTO recordings (call_id, file) VALUES ('c2', 'c2.wav');
)sql";

// Takes the expected dates from the same database that holds the calls, so its idea of today and
// its time zone enter both sides. An offset is pasted into the SQL as interval text, such as '1
// hour 40 minutes', and counts from midnight.
class CallStatistics : public testing::SnapshotTest {
protected:
    std::string db_text(const std::string& sql) { return t_.database.first_text(sql); }
    std::string started(const char* offset) {
        return db_text(std::string("SELECT to_char(date_trunc('day', now()) + interval '") + offset +
                       "', 'DD.MM. HH24:MI')");
    }
    // The same moment as programs are given it.
    std::string started_at(const char* offset) {
        // AT TIME ZONE 'UTC' must come before the formatting: it turns the moment into UTC wall
        // time, and the Z is just a quoted letter that would otherwise be put on local time.
        return db_text(std::string("SELECT to_char((date_trunc('day', now()) + interval '") + offset +
                       "') AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')");
    }
};

// Seven of the eight calls are in the week. c7, at noon six days ago, is less than seven days old
// at any hour, and c8 at eight days is outside; c5 at 23:00 may still lie ahead and counts because
// the period has no upper end. Missed means neither answered nor abandoned: c4 and c7. The average
// wait is taken over the five calls that have one.
TEST_F(CallStatistics, TheWeekTheChartsAndTodaysQueues) {
    execute(calls);
    // Lays what queues and phones are doing now over the flags in the database. Extensions 21 in
    // 700 and 31 in 702 get no entry and so show the fallback: the first keeps its paused flag
    // from the table, the second counts as free.
    state().live->with([](LiveStatus& live) {
        live.waiting["700"] = 3;
        live.members[{"700", "12"}] = {.paused = false, .status = device_status::in_use};
        live.members[{"700", "100"}] = {.paused = false, .status = device_status::busy};
        live.members[{"702", "100"}] = {.paused = true, .status = device_status::not_in_use};
        live.members[{"702", "21"}] = {.paused = false, .status = device_status::unavailable};
        live.members[{"702", "12"}] = {.paused = false, .status = device_status::on_hold};
    });

    const Snapshot s = load(SnapshotArea::overview);

    EXPECT_EQ(s.week.totals, (TotalsRow{.calls = 7, .answered = 4, .missed = 2, .abandoned = 1, .average_wait = 15,
                                        .longest_wait = 40}))
        << "seven days back from now; the waits 1500, 2600, 40000, 1000 and 30001 ms average 15020 ms";
    EXPECT_EQ(s.week.answered_by, (std::vector<AnsweredByRow>{{"12", 2}, {"21", 2}})) << "equal counts by extension";

    std::vector<ChartRow> hours(24);
    for (int h = 0; h < 24; ++h) hours[h].at = h;
    // The hour chart holds today's calls alone: c1 and c2 started in hour 1, c3 and c4 in hour 9,
    // c5 in hour 23. Yesterday's c6 at 10:00 leaves its hour empty.
    hours[1].answered = 2;
    hours[9].missed = 1;
    hours[9].abandoned = 1;
    hours[23].answered = 1;
    EXPECT_EQ(s.week.by_hour, hours);

    ASSERT_EQ(s.week.by_weekday.size(), 7U);
    const int today = std::stoi(db_text("SELECT extract(isodow FROM now())::int"));
    for (std::size_t i = 0; i < 7; ++i) {
        // The sum comes down to (today + i) % 7 + 1, with 1 for Monday and 7 for Sunday. On a
        // Wednesday, 3, the first bar is 4, the Thursday six days ago, and the last is 9 % 7 + 1 =
        // 3, today itself.
        EXPECT_EQ(s.week.by_weekday[i].at, (today + static_cast<int>(i) + 7 - 6 - 1) % 7 + 1) << "oldest day first";
    }
    EXPECT_EQ(s.week.by_weekday[0], (ChartRow{s.week.by_weekday[0].at, 0, 1, 0})) << "six days ago";
    EXPECT_EQ(s.week.by_weekday[5], (ChartRow{s.week.by_weekday[5].at, 1, 0, 0})) << "yesterday";
    EXPECT_EQ(s.week.by_weekday[6], (ChartRow{today, 3, 1, 1})) << "today";
    for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(s.week.by_weekday[i], (ChartRow{s.week.by_weekday[i].at, 0, 0, 0}));

    // The waits of 700 are 1500, 2600 and 40000 ms, 14700 on average and cut to 14 seconds; the
    // two answered ones are within 30 seconds. Queue 799 of call c5 has no row because it is not
    // in call_queues.
    EXPECT_EQ(s.queue_figures,
              (std::vector<QueueFigures>{
                  {.number = "700", .label = "Support", .waiting = 3, .free = 0, .busy = 1, .paused = 1, .answered = 2,
                   .abandoned = 1, .average_wait = 14, .in_time = 2, .service_seconds = 30},
                  {.number = "702", .label = "Kasse", .waiting = 0, .free = 1, .busy = 1, .paused = 1,
                   .service_seconds = 20},
              }))
        << "700: today's three calls, 21 paused in the database, 100 not signed in; 702: 31 unknown to the live "
           "status is free, 100 paused live, 21 unavailable counts nowhere, 12 on hold is busy; 701 is off";
}

// The week's figures beside the list are the same whatever the list's filter. With no filter the
// list's own totals and answerers are the week's, so they are not counted a second time.
TEST_F(CallStatistics, TheWeekWhateverTheFilterAndCountedOnce) {
    execute(calls);
    testing::StatementTrace trace;
    state().db = testing::traced_client(t_.database.conninfo(), trace);
    const TotalsRow week{.calls = 7, .answered = 4, .missed = 2, .abandoned = 1, .average_wait = 15, .longest_wait = 40};
    const std::vector<AnsweredByRow> answerers{{"12", 2}, {"21", 2}};
    struct Case {
        const char* name;
        nlohmann::json arguments;
        std::int64_t matched;
    };
    const Case cases[] = {
        {"no filter", nlohmann::json::object(), 7},
        {"everything kept", {{"calls_since", "all"}}, 8},
        {"missed only", {{"calls_only", "missed"}}, 2},
        {"a text", {{"calls_filter", "0301111"}}, 2},
    };
    std::vector<std::size_t> statements;
    for (const Case& c : cases) {
        // Throws away what has been counted so far, so that the next take holds one load alone.
        trace.take_count();
        const Snapshot s = load(SnapshotArea::overview, c.arguments);
        statements.push_back(trace.take_count());
        EXPECT_EQ(s.call_counts.matched, c.matched) << c.name;
        EXPECT_EQ(s.week.totals, week) << c.name;
        EXPECT_EQ(s.week.answered_by, answerers) << c.name;
    }
    // A filter costs exactly one statement more, whichever it is. Keeping everything is a filter
    // too, since its period differs from the week: it matches 8 calls where the week has 7.
    for (std::size_t i = 1; i < statements.size(); ++i) {
        EXPECT_EQ(statements[0] + 1, statements[i]) << cases[i].name << ": the week's totals and answerers apart, in one";
    }
    state().db.reset();  // its connection writes into the trace, which ends with this test
}

// Every statement of a load that reads calls finds them through an index, whatever the period,
// the text or the queue: at a million calls a week is two in a hundred of them. Sequential scans
// are priced out, so a plan that still reads the whole table has no index it can use.
TEST_F(CallStatistics, TheStatementsOverAPeriodReachTheCallsThroughAnIndex) {
    execute(calls);
    testing::StatementTrace trace;
    state().db = testing::traced_client(t_.database.conninfo(), trace);
    const nlohmann::json choices[] = {
        nlohmann::json::object(),
        {{"calls_since", "today"}},
        {{"calls_since", "30"}, {"calls_filter", "muster"}},
        {{"calls_queue", "700"}, {"calls_only", "answered"}},
    };
    for (const nlohmann::json& arguments : choices) load(SnapshotArea::overview, arguments);
    state().db.reset();  // its connection writes into the trace
    const auto taken = trace.take();

    pqxx::connection connection(t_.database.conninfo());
    pqxx::nontransaction work(connection);
    work.exec0("SET enable_seqscan = off");
    // Goes by the upper-case keyword and the bare table name. A statement that writes them
    // differently would be passed over here, and the count after the loop would then come out too
    // low.
    const std::regex reads_calls(R"(\b(FROM|JOIN) calls\b)");
    std::size_t over_calls = 0;
    for (const auto& statement : taken.sent) {
        if (!std::regex_search(statement.text, reads_calls)) continue;
        ++over_calls;
        std::string plan;
        // EXPLAIN plans the statement without running it and returns the plan as rows of text. The
        // recorded parameters go along because the statement still holds its $1 and $2.
        for (const auto& row :
             work.exec_params("EXPLAIN " + statement.text, pqxx::prepare::make_dynamic_params(statement.parameters))) {
            plan += row[0].as<std::string>() + "\n";
        }
        EXPECT_EQ(plan.find("Seq Scan on calls"), std::string::npos) << statement.text << "\n" << plan;
        EXPECT_NE(plan.find("Index"), std::string::npos) << statement.text << "\n" << plan;
    }
    // Makes sure the loop has looked at statements at all: 4 loads with 4 each and 3 for the
    // week's figures are 19. A statement over calls that is added to the overview, or merged into
    // another, changes this number.
    EXPECT_EQ(over_calls, 4u * 4u + 3u) << "each load: the list, its figures, the charts and today's queues; the "
                                           "three filtered ones also the week's figures";
}

// List and totals come from one run of count_calls and must describe the same calls. The default
// filter repeats the week's numbers; with everything kept, c8 adds a call and an answer but no
// wait, so average and longest stay at 15 and 40.
TEST_F(CallStatistics, CallsOfAFilterListedAndCounted) {
    execute(calls);
    struct Case {
        const char* name;
        CallsFilter filter;
        std::vector<std::string> listed_from;  // the callers of the listed calls, newest first
        TotalsRow totals;
    };
    const Case cases[] = {
        {"the default seven days",
         {},
         {"", "0301777", "0301333", "0301222", "0301111", "0301111", "0301444"},
         {7, 4, 2, 1, 15, 40}},
        {"everything kept",
         {.since = "all"},
         {"", "0301777", "0301333", "0301222", "0301111", "0301111", "0301444", "0301111"},
         {8, 5, 2, 1, 15, 40}},
        {"missed only", {.since = "all", .only = "missed"}, {"0301777", "0301444"}, {2, 0, 2, 0, 0, 0}},
        {"a phone-book name in any case", {.filter = "MUSTER", .since = "all"}, {"0301777"}, {1, 0, 1, 0, 0, 0}},
        {"an answering extension", {.filter = "2", .since = "today", .only = "answered"}, {"", "0301222", "0301111"},
         {3, 3, 0, 0, 1, 2}},
        {"recorded", {.since = "all", .only = "recorded"}, {"0301222"}, {1, 1, 0, 0, 2, 2}},
        {"one queue today", {.queue = "700", .since = "today"}, {"0301333", "0301222", "0301111"}, {3, 2, 0, 1, 14, 40}},
    };
    for (const auto& c : cases) {
        CountedCalls counted;
        // The coroutine reads its captures from the lambda object, which lives until this
        // statement ends, so run_task has to finish the task before it returns. The checks below
        // read counted right after.
        testing::run_task([&]() -> Task<> { counted = co_await count_calls(*state().db, c.filter); });
        std::vector<std::string> from;
        for (const auto& call : counted.calls) from.push_back(call.from_number.value_or(""));
        EXPECT_EQ(from, c.listed_from) << c.name;
        EXPECT_EQ(counted.counts.figures.totals, c.totals) << c.name;
        EXPECT_EQ(counted.counts.matched, c.totals.calls) << c.name;
        EXPECT_EQ(counted.counts.listed, c.listed_from.size()) << c.name;
        // count_calls fills the totals and answerers but leaves the two charts empty; a snapshot's
        // week has them filled.
        EXPECT_TRUE(counted.counts.figures.by_hour.empty() && counted.counts.figures.by_weekday.empty()) << c.name;
    }
}

// Newest first, the rows are c5, c4, c3, c2 and so on, which puts c3 at 2 and c2 at 3. Fields an
// expected row does not name must be at their defaults: c5 has no caller, and c2 no talk time
// though it was answered.
TEST_F(CallStatistics, ListedCallsAndQueueTotalsFieldByField) {
    execute(calls);
    CountedCalls counted;
    testing::run_task([&]() -> Task<> { counted = co_await count_calls(*state().db, CallsFilter{.since = "all"}); });
    ASSERT_EQ(counted.calls.size(), 8U);
    EXPECT_EQ(counted.calls[0], (CallRow{.dialled = "0302",
                                         .answered_by = "12",
                                         .answered = true,
                                         .talk_ms = 5000,
                                         .started = started("23 hours"),
                                         .started_at = started_at("23 hours"),
                                         .queue = "799",
                                         .waited_ms = 1000,
                                         .queues = {"799"}}));
    // The recording is given as the call's id, c2, not as the file name c2.wav.
    EXPECT_EQ(counted.calls[3], (CallRow{.from_number = "0301222",
                                         .dialled = "0301",
                                         .answered_by = "12",
                                         .answered = true,
                                         .started = started("1 hour 40 minutes"),
                                         .started_at = started_at("1 hour 40 minutes"),
                                         .recording = "c2",
                                         .queue = "700",
                                         .waited_ms = 2600,
                                         .queues = {"700"}}));
    EXPECT_EQ(counted.calls[2], (CallRow{.from_number = "0301333",
                                         .dialled = "0301",
                                         .answered = false,
                                         .started = started("9 hours 5 minutes"),
                                         .started_at = started_at("9 hours 5 minutes"),
                                         .queue = "700",
                                         .waited_ms = 40000,
                                         .abandoned = true,
                                         .queues = {"700"}}));
    EXPECT_EQ(counted.counts.figures.answered_by, (std::vector<AnsweredByRow>{{"21", 3}, {"12", 2}}));
    // After the label come calls, answered, abandoned, average and longest wait. The four waits of
    // 700, 74101 ms together, average 18525 ms and are cut to 18 seconds.
    EXPECT_EQ(counted.counts.queues, (std::vector<QueueTotalsRow>{
                                         {"700", "Support", 4, 3, 1, 18, 40},
                                         {"799", "", 1, 1, 0, 1, 1},
                                     }))
        << "a removed queue keeps its figures with an empty label";
}

// The order of the two steps shows in the last cases: 999 and 1000 average 999.5 ms, round to 1000
// and give 1 second, while 998 and 1000 average 999 and give 0. Cutting straight away would make
// the first of them 0 as well.
TEST_F(CallStatistics, WaitsAreRoundedToMillisecondsThenCut) {
    struct Case {
        std::vector<int> waits;
        std::int64_t average;
        std::int64_t longest;
    };
    const Case cases[] = {
        {{1999}, 1, 1},        {{2500}, 2, 2},  {{1500, 2600}, 2, 2}, {{999, 1000}, 1, 1},
        {{998, 1000}, 0, 1},   {{}, 0, 0},
    };
    for (const auto& c : cases) {
        // The row without a wait keeps the INSERT valid when a case has no waits, and it must not
        // pull the average down: counted as 0 it would turn 2500 into 1250 ms and 1 second.
        std::string sql = "DELETE FROM calls; INSERT INTO calls (id, pbx_domain, started_at, waited_ms) VALUES ('none', 'x', now(), NULL)";
        for (std::size_t i = 0; i < c.waits.size(); ++i) {
            sql += ", ('w" + std::to_string(i) + "', 'x', now(), " + std::to_string(c.waits[i]) + ")";
        }
        execute(sql);
        const Snapshot s = load();
        EXPECT_EQ(s.week.totals.average_wait, c.average) << ::testing::PrintToString(c.waits);
        EXPECT_EQ(s.week.totals.longest_wait, c.longest) << ::testing::PrintToString(c.waits);
    }
}

// The limit itself still counts: 20000 ms at 20 seconds is in time, 20001 is not. The abandoned
// call waited just 100 ms but got no answer, and the answered call without a measured wait counts
// as answered, yet neither as in time nor in the average.
TEST_F(CallStatistics, InTimeUpToTheServiceTimeAndOnlyWhenAnswered) {
    execute(R"sql(
        INSERT INTO call_queues (number, label, service_seconds) VALUES ('700', 'Support', 20);
        INSERT INTO calls (id, pbx_domain, started_at, human_answered_at, queue, waited_ms, abandoned) VALUES
            ('exact', 'x', now(), now(), '700', 20000, false),
            ('late',  'x', now(), now(), '700', 20001, false),
            ('gone',  'x', now(), NULL,  '700', 100,   true),
            ('unmeasured', 'x', now(), now(), '700', NULL, false);
    )sql");
    const Snapshot s = load();
    ASSERT_EQ(s.queue_figures.size(), 1U);
    EXPECT_EQ(s.queue_figures[0].in_time, 1);
    EXPECT_EQ(s.queue_figures[0].answered, 3);
    EXPECT_EQ(s.queue_figures[0].abandoned, 1);
    EXPECT_EQ(s.queue_figures[0].average_wait, 13) << "40101 ms over three waits";
}

// A call the first queue sent on to a second (its longest wait ran out) counts in both: in the
// first with the wait it spent there, in the second as answered or given up there. Looked for by
// either queue it is found. A call written down before calls kept their queues counts in its one.
TEST_F(CallStatistics, ACallThroughTwoQueuesCountsInEach) {
    execute(R"sql(
        INSERT INTO call_queues (number, label, service_seconds) VALUES ('706', 'Erste', 20), ('707', 'Zweite', 20);
        INSERT INTO calls (id, pbx_domain, started_at, human_answered_at, queue, waited_ms, abandoned, queue_stays)
        VALUES
            ('gave up', 'x', now(), NULL, '707', 12000, true,
             '[{"queue": "706", "waited_ms": 5000, "answered": false, "abandoned": false},
               {"queue": "707", "waited_ms": 7000, "answered": false, "abandoned": true}]'),
            ('taken', 'x', now() - interval '1 second', now(), '707', 8000, false,
             '[{"queue": "706", "waited_ms": 5000, "answered": false, "abandoned": false},
               {"queue": "707", "waited_ms": 3000, "answered": true, "abandoned": false}]'),
            ('before', 'x', now() - interval '2 seconds', now(), '707', 1000, false, NULL);
    )sql");
    // Figures are built from the stays, not from the call's own columns, so the whole waits of
    // 12000 and 8000 ms show up in neither queue. A stay that ended without an answer or
    // abandonment adds to the average of 706 but to neither count. The call 'before' has no stays,
    // so its queue column and its 1000 ms are used.
    const Snapshot s = load();
    EXPECT_EQ(s.queue_figures,
              (std::vector<QueueFigures>{
                  {.number = "706", .label = "Erste", .average_wait = 5, .service_seconds = 20},
                  {.number = "707", .label = "Zweite", .answered = 2, .abandoned = 1, .average_wait = 3, .in_time = 2,
                   .service_seconds = 20},
              }))
        << "706 holds two waits of five seconds; 707 three waits, 11000 ms in all";

    CountedCalls first;
    testing::run_task([&]() -> Task<> {
        first = co_await count_calls(*state().db, CallsFilter{.queue = "706", .since = "all"});
    });
    ASSERT_EQ(first.calls.size(), 2U) << "the call from before waited in 707 alone";
    // Queues are listed in the order the call went through them, while its queue is the last one
    // and its wait the sum of both stays, 5000 + 7000.
    EXPECT_EQ(first.calls[0].queues, (std::vector<std::string>{"706", "707"}));
    EXPECT_EQ(first.calls[0].queue, "707");
    EXPECT_EQ(first.calls[0].waited_ms, 12000);
    // Totals count a call once with its whole wait: 12000 and 8000 ms average 10 seconds.
    EXPECT_EQ(first.counts.figures.totals, (TotalsRow{.calls = 2, .answered = 1, .abandoned = 1, .average_wait = 10,
                                                      .longest_wait = 12}));
    // The filter picks calls, not stays, so 707 appears too, with the 7000 and 3000 ms spent
    // there. The call 'before' is not picked, and its 1000 ms are not in this average.
    EXPECT_EQ(first.counts.queues, (std::vector<QueueTotalsRow>{
                                       {"706", "Erste", 2, 0, 0, 5, 5},
                                       {"707", "Zweite", 2, 1, 1, 5, 7},
                                   }));
    CountedCalls second;
    testing::run_task([&]() -> Task<> {
        second = co_await count_calls(*state().db, CallsFilter{.queue = "707", .since = "all"});
    });
    EXPECT_EQ(second.calls.size(), 3U);
    EXPECT_EQ(second.calls[2].queues, (std::vector<std::string>{"707"})) << "the call from before";
}

// Equal counts are ordered by extension, so of the ten with one answer, 20 to 28 fill the nine
// places after 30 and 29 drops out. Were its older call counted, 29 would have two and come first.
TEST_F(CallStatistics, OnlyTheTenBusiestAnswerers) {
    // These rows name an answering extension but set no human_answered_at: the ranking goes by
    // answered_by alone, and x3, which has none, is left out.
    std::string sql = "INSERT INTO calls (id, pbx_domain, started_at, answered_by) VALUES ('x0', 'x', now(), '30')";
    // Extensions 20 to 29 answer once each in the week, 30 twice; 29 also once before it.
    for (int e = 20; e < 30; ++e) sql += ", ('e" + std::to_string(e) + "', 'x', now(), '" + std::to_string(e) + "')";
    sql += ", ('x1', 'x', now(), '30'), ('x2', 'x', now() - interval '8 days', '29'), ('x3', 'x', now(), NULL)";
    execute(sql);
    const Snapshot s = load();
    std::vector<AnsweredByRow> want = {{"30", 2}};
    for (int e = 20; e < 29; ++e) want.push_back({std::to_string(e), 1});
    EXPECT_EQ(s.week.answered_by, want) << "29 is the eleventh; its older call does not count";
}

// Without calls the shape stays full: averages are 0, the charts keep their 24 hours and seven
// weekdays, and the queue still has its row, with the 20 seconds of service time that the INSERT
// leaves to the default.
TEST_F(CallStatistics, NoCallsAtAll) {
    execute("INSERT INTO call_queues (number, label) VALUES ('700', 'Support')");
    const Snapshot s = load(SnapshotArea::everything);
    EXPECT_EQ(s.week.totals, TotalsRow{});
    EXPECT_TRUE(s.week.answered_by.empty());
    ASSERT_EQ(s.week.by_hour.size(), 24U);
    ASSERT_EQ(s.week.by_weekday.size(), 7U);
    for (const auto& bucket : s.week.by_hour) EXPECT_EQ(bucket, (ChartRow{bucket.at, 0, 0, 0}));
    for (const auto& bucket : s.week.by_weekday) EXPECT_EQ(bucket, (ChartRow{bucket.at, 0, 0, 0}));
    EXPECT_EQ(s.queue_figures, (std::vector<QueueFigures>{{.number = "700", .label = "Support", .service_seconds = 20}}));
    EXPECT_TRUE(s.call_list.empty());
    EXPECT_EQ(s.call_counts, CallCounts{});
}

// One signed-in agent whose phone Asterisk reports in each state: a phone that rings is free for
// the caller it rings for, not on a call; one that rings while in use is on its call.
TEST(QueueFigures, AnAgentCountsByWhatTheirPhoneDoes) {
    struct Case {
        const char* name;
        std::uint8_t status;
        std::int64_t free;
        std::int64_t busy;
    } cases[] = {
        {"no state known", device_status::unknown, 1, 0},
        {"not in use", device_status::not_in_use, 1, 0},
        {"ringing", device_status::ringing, 1, 0},
        {"in use", device_status::in_use, 0, 1},
        {"busy", device_status::busy, 0, 1},
        {"ringing while in use", device_status::ringing_in_use, 0, 1},
        {"on hold", device_status::on_hold, 0, 1},
        {"unavailable", device_status::unavailable, 0, 0},
    };
    const QueueRecord queue{.number = "700", .members = {{.extension = "12", .signed_in = true}}};
    for (const auto& c : cases) {
        // A new status for each row, with paused left at its default, so that the phone's state
        // alone decides. Free and busy are checked together because an unavailable phone must
        // count as neither.
        LiveStatus live;
        live.members[{"700", "12"}] = {.status = c.status};
        const QueueFigures figures = queue_stats_object(queue, {}, live);
        EXPECT_EQ(figures.free, c.free) << c.name;
        EXPECT_EQ(figures.busy, c.busy) << c.name;
    }
}

}  // namespace
}  // namespace quolix
