/*
 * Checks the way a choice of calls takes from request arguments to SQL: a download's short keys
 * get their prefix, arguments become a filter of known words, and the filter becomes a condition
 * with its parameters. Typed text and queue numbers travel as parameters, while period and outcome
 * pick fixed pieces of SQL. No database is needed, since the results are compared as plain values.
 */
#include "snapshot/call_filter.hpp"

#include <gtest/gtest.h>

namespace quolix {
namespace {

// Unknown words are not refused but replaced by the defaults, 7 and all, and matching is exact, so
// TODAY counts as unknown. Values are trimmed first, which turns blanks into no text.
TEST(CallFilter, ReadFromArguments) {
    struct Case {
        const char* name;
        ArgumentMap arguments;
        CallsFilter want;
    };
    const Case cases[] = {
        {"nothing given", {}, {.filter = "", .queue = "", .since = "7", .only = "all"}},
        {"words kept, trimmed",
         {{"calls_since", " today "}, {"calls_only", "missed"}, {"calls_filter", " Anna "}, {"calls_queue", " 700 "}},
         {.filter = "Anna", .queue = "700", .since = "today", .only = "missed"}},
        {"30 and all", {{"calls_since", "30"}, {"calls_only", "recorded"}}, {.since = "30", .only = "recorded"}},
        {"all periods", {{"calls_since", "all"}, {"calls_only", "abandoned"}}, {.since = "all", .only = "abandoned"}},
        {"capitals are unknown words", {{"calls_since", "TODAY"}, {"calls_only", "Missed"}}, {.since = "7", .only = "all"}},
        {"other numbers and the report's own words", {{"calls_since", "14"}, {"calls_only", "yesterday"}},
         {.since = "7", .only = "all"}},
        {"week is the report's alone", {{"calls_since", "week"}}, {.since = "7"}},
        {"blank text is no text", {{"calls_filter", "   "}, {"calls_queue", "\t"}}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(read_calls_filter(c.arguments), c.want) << c.name;
}

// The parts are joined in the order period, outcome, text, queue, and parameters are numbered as
// they are added: after a text the queue is $2, alone it is $1. The builder also knows yesterday
// and week, which the reader above turns into 7. Week means the seven whole days before today; 7
// counts back from this moment.
TEST(CallFilter, ConditionAndParameters) {
    const std::string seven_days = "c.started_at > now() - interval '7 days'";
    // Compared letter for letter, so line breaks and indentation count. A typed % or _ gets a
    // backslash to match itself; the quote in o'k needs nothing, being inside a parameter.
    const std::string text_part =
        "(c.from_number ILIKE $1 OR c.dialled ILIKE $1 OR c.answered_by ILIKE $1\n"
        "                  OR EXISTS (SELECT 1 FROM contacts ct WHERE ct.number = c.from_number AND ct.name ILIKE $1))";
    struct Case {
        const char* name;
        CallsFilter filter;
        CallsCondition want;
    };
    const Case cases[] = {
        {"everything", {.since = "all", .only = "all"}, {"true AND true", {}}},
        {"the default week", {}, {seven_days + " AND true", {}}},
        {"unknown words fall back", {.since = "3", .only = "every"}, {seven_days + " AND true", {}}},
        {"today, missed, text matched letter for letter, and queue",
         {.filter = "50%_o'k", .queue = "700", .since = "today", .only = "missed"},
         {"c.started_at >= date_trunc('day', now()) AND c.human_answered_at IS NULL AND NOT c.abandoned AND " +
              text_part + " AND (c.queue = $2 OR c.queue_stays @> jsonb_build_array(jsonb_build_object('queue', $2::text)))",
          {"%50\\%\\_o'k%", "700"}}},
        {"a queue alone is $1",
         {.queue = "701", .since = "30", .only = "answered"},
         {"c.started_at > now() - interval '30 days' AND c.human_answered_at IS NOT NULL AND (c.queue = $1 OR c.queue_stays @> jsonb_build_array(jsonb_build_object('queue', $1::text)))", {"701"}}},
        {"recorded",
         {.since = "all", .only = "recorded"},
         {"true AND EXISTS (SELECT 1 FROM recordings r WHERE r.call_id = c.id)", {}}},
        {"abandoned yesterday",
         {.since = "yesterday", .only = "abandoned"},
         {"c.started_at >= date_trunc('day', now()) - interval '1 day'\n"
          "                            AND c.started_at < date_trunc('day', now()) AND c.abandoned",
          {}}},
        {"the week before today",
         {.since = "week"},
         {"c.started_at >= date_trunc('day', now()) - interval '7 days'\n"
          "                       AND c.started_at < date_trunc('day', now()) AND true",
          {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(build_calls_condition(c.filter), c.want) << c.name;
}

TEST(CallFilter, DownloadQueryRenamed) {
    // The padded value stays padded and the empty one stays, as trimming is left to
    // read_calls_filter. A key that already has the prefix is dropped like page.
    const ArgumentMap query = {{"since", " today"}, {"only", ""}, {"queue", "700"}, {"page", "2"}, {"calls_since", "x"}};
    const ArgumentMap want = {{"calls_since", " today"}, {"calls_only", ""}, {"calls_queue", "700"}};
    EXPECT_EQ(rename_calls_query(query), want) << "values untouched, other keys left behind";
}

}  // namespace
}  // namespace quolix
