// The calls through the HTTP API, served on the test database with a recordings directory of the
// test's own: the call history as JSON and CSV, a recorded call's audio, and the answer shaping
// the two audio reads share.
#include "api/call_reads.hpp"

#include <algorithm>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/served_api.hpp"
#include "core/text.hpp"
#include "support/temp_dir.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;
using quolix::testing::TempDir;
using web::testing::Reply;

// The line end is part of the constant, so a comparison with it also shows where the header stops.
// A row's second field, index 1 after a split at commas, is the caller.
constexpr const char* csv_header =
    "started,from,dialled,answered_by,answered,gave_up,queue,waited_seconds,talk_seconds,recorded\n";

// answer_audio is called directly here, with no request in between. A 200 comes back as it went
// in; the other statuses tried keep their number, while their text becomes a JSON object with
// "error" and "refused".
TEST(AnswerAudio, PassesAudioThroughAndTurnsAFailureIntoTheRefusal) {
    // The length is given because a string built from the literal alone would end at the NUL after
    // RIFF, with four bytes instead of seven.
    const web::Response audio = web::Response::bytes(200, "audio/wav", std::string("RIFF\0\xff\xfe", 7));
    const web::Response passed = answer_audio(audio);
    EXPECT_EQ(passed.status, 200u);
    EXPECT_EQ(passed.body, audio.body) << "the bytes go out untouched, also where they are not text";
    EXPECT_EQ(passed.headers.get("content-type"), "audio/wav");

    struct Case {
        const char* name;
        unsigned status;
        std::string body;
        std::string error;
    };
    // The last two rows stand on either side of the limit: 4096 bytes are handed on whole, 4097
    // leave an empty error but keep the status 500. In the row before them the lone byte ff, which
    // cannot occur in UTF-8, comes out as ef bf bd, the encoding of U+FFFD.
    const Case cases[] = {
        {"a missing message", 404, "no such message", "no such message"},
        {"a vanished recording", 410, "the audio of that call is no longer here", "the audio of that call is no longer here"},
        {"bytes that are not UTF-8", 404, "bad \xff byte", "bad \xef\xbf\xbd byte"},
        {"a body at the limit", 404, std::string(4'096, 'x'), std::string(4'096, 'x')},
        {"a body past the limit", 500, std::string(4'097, 'x'), ""},
    };
    for (const Case& c : cases) {
        const web::Response answer = answer_audio(web::Response::text(c.status, c.body));
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.headers.get("content-type"), "application/json") << c.name;
        EXPECT_EQ(Json::parse(answer.body), (Json{{"error", c.error}, {"refused", true}})) << c.name;
        // None of these inputs carried a retry-after, so the answer must not make one up.
        EXPECT_FALSE(answer.headers.get("retry-after")) << c.name;
    }
    const web::Response busy = answer_audio(web::Response::text(503, "later").with_header("retry-after", "5"));
    EXPECT_EQ(Json::parse(busy.body), (Json{{"error", "later"}, {"refused", true}}));
    EXPECT_EQ(busy.headers.get("retry-after"), "5") << "the wait it asks for goes with the refusal";
}

// Being given is what counts, not having content: an empty filter is still sent as calls_filter,
// and the spaces around 700 are kept, so no trimming happens at this step. The keys are the
// choices' names with calls_ in front.
TEST(CallsArguments, CarryEachGivenChoiceAsSentAndLeaveTheOthersOut) {
    EXPECT_EQ(calls_arguments({}), ArgumentMap{});
    EXPECT_EQ(calls_arguments({.since = "all", .filter = "", .queue = " 700 "}),
              (ArgumentMap{{"calls_since", "all"}, {"calls_filter", ""}, {"calls_queue", " 700 "}}));
    EXPECT_EQ(calls_arguments({.only = "missed"}), (ArgumentMap{{"calls_only", "missed"}}));
}

struct CallReads : testing::ServedApi {
    // root is a member and therefore built before this body runs, so its path can be used here.
    // The recordings lie one level down, in monitor, which leaves room beside them for a file that
    // must not be served.
    CallReads() { t.state->recordings = (root.path() / "monitor").string(); }

    // The status check is an EXPECT because googletest's ASSERT macros need a function that
    // returns void. After a wrong status the body is still parsed, and a caller reading an absent
    // field with at() then throws.
    Json calls(const std::string& query = "") {
        const Reply reply = ask("GET", "/api/v1/calls" + query, "read");
        EXPECT_EQ(reply.status, 200u) << query << ": " << reply.body;
        return Json::parse(reply.body);
    }
    // The headers are checked on each read, so a test that takes its CSV through here holds them
    // too. The text is returned unsplit, since a quoted field may contain commas and line ends.
    std::string csv(const std::string& query = "") {
        const Reply reply = ask("GET", "/api/v1/calls.csv" + query, "read");
        EXPECT_EQ(reply.status, 200u) << query;
        EXPECT_EQ(reply.headers.get("content-type"), "text/csv; charset=utf-8") << query;
        EXPECT_EQ(reply.headers.get("content-disposition"), std::nullopt) << query;
        return reply.body;
    }
    // The callers of the listed calls, in order.
    std::vector<std::string> callers(const std::string& query) {
        // The order of the answer is kept, so comparing the result with a list of callers also
        // tests the sorting.
        const Json listed = calls(query);
        std::vector<std::string> from;
        for (const Json& call : listed.at("calls")) from.push_back(call.at("from").get<std::string>());
        return from;
    }
    // The whole reply is returned without a check of its status, because the tests look at
    // refusals as well as at audio. The id goes into the path as it is, so it must need no
    // escaping.
    Reply audio(const std::string& call_id) { return ask("GET", "/api/v1/recordings/" + call_id, "audio"); }

    TempDir root;
};

// Four calls of the last days and one of last month: newest first they are new, queued, missed,
// old; "month" is older than seven days.
constexpr const char* calls_sql = R"sql(
INSERT INTO contacts (number, name) VALUES ('0309', 'Müller GmbH');
INSERT INTO calls (id, pbx_domain, from_number, dialled, answered_by, started_at, human_answered_at, talk_ms,
                   queue, waited_ms, abandoned) VALUES
    ('new', 'x', '0301', '100', '101', now() - interval '1 minute', now(), 61999, NULL, NULL, false),
    ('queued', 'x', '0302', '700', NULL, now() - interval '1 hour', NULL, NULL, '700', 30500, true),
    ('missed', 'x', '0309', '100', NULL, now() - interval '2 days', NULL, NULL, NULL, NULL, false),
    ('old', 'x', '0304', '100', '102', now() - interval '6 days', now(), 1000, '700', 1999, false),
    ('month', 'x', '0305', '100', '101', now() - interval '20 days', now(), 1000, NULL, NULL, false);
INSERT INTO recordings (call_id, file) VALUES ('new', 'new.wav');
)sql";

TEST_F(CallReads, TheChoicesSelectTheSameCallsForTheListAndTheCsv) {
    t.database.execute(calls_sql);
    struct Case {
        const char* query;
        std::vector<std::string> want;
    };
    // Without a since the answer covers seven days, which drops 0305 from twenty days ago; 30 and
    // all bring it back. The abandoned call 0302 was not answered either, yet it is not among the
    // missed. The filter looks beyond the caller: m%C3%BCller decodes to müller and finds 0309
    // through its contact Müller GmbH, whatever the case, and 102 finds 0304 through the extension
    // that answered.
    const Case cases[] = {
        {"", {"0301", "0302", "0309", "0304"}},
        {"?since=all", {"0301", "0302", "0309", "0304", "0305"}},
        {"?since=30", {"0301", "0302", "0309", "0304", "0305"}},
        {"?only=answered", {"0301", "0304"}},
        {"?only=missed", {"0309"}},
        {"?only=abandoned", {"0302"}},
        {"?only=recorded", {"0301"}},
        {"?filter=&queue=", {"0301", "0302", "0309", "0304"}},
        {"?queue=700", {"0302", "0304"}},
        {"?filter=m%C3%BCller", {"0309"}},
        {"?filter=102", {"0304"}},
        {"?filter=nobody", {}},
        {"?since=all&only=answered&queue=700", {"0304"}},
    };
    for (const Case& c : cases) {
        // List and CSV are held against the same expectation, so a choice cannot come to mean
        // different things in the two reads.
        EXPECT_EQ(callers(c.query), c.want) << c.query;
        std::vector<std::string> csv_callers;
        const std::vector<std::string> lines = split(csv(c.query), '\n');
        EXPECT_EQ(lines.front() + "\n", csv_header) << c.query;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            // An empty piece, as behind the last line end, is passed over. Cutting at each comma
            // is enough because no field of these rows needs quoting.
            if (!lines[i].empty()) csv_callers.push_back(split(lines[i], ',').at(1));
        }
        EXPECT_EQ(csv_callers, c.want) << c.query;
    }
}

TEST_F(CallReads, TheListCarriesEachCallItsCountsAndTheQueues) {
    t.database.execute(calls_sql);
    // calls_sql only names queue 700 on its calls; this row gives it the label shown among the
    // queues.
    t.database.execute("INSERT INTO call_queues (number, label) VALUES ('700', 'Sales')");
    const Json got = calls();
    EXPECT_EQ(got.at("matched"), 4);
    EXPECT_EQ(got.at("listed"), 4);
    // A copy, because the start depends on when the test runs and is taken out before the rest is
    // compared as text.
    Json first = got.at("calls").at(0);
    // A moment a program can read whole: date with its year, time, and the zone (UTC).
    ASSERT_TRUE(first.at("started").is_string());
    EXPECT_TRUE(std::regex_match(first.at("started").get<std::string>(),
                                 std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)")))
        << first.at("started");
    first.erase("started");
    // ordered_json keeps the fields in the order received, so this comparison pins their order
    // too. The talk time stays in milliseconds, and recording holds the call's id, not the file
    // name new.wav.
    EXPECT_EQ(first.dump(),
              R"({"from":"0301","dialled":"100","answered_by":"101","answered":true,"talk_ms":61999,"queue":null,)"
              R"("waited_ms":null,"abandoned":false,"recording":"new","queues":[],"circle":null})");
    // Two calls waited, 30500 and 1999 ms. Their mean of 16249.5 ms is told as 16 seconds and the
    // longest as 30. Extension 101 counts one call, not two, because its other one is the call of
    // last month.
    EXPECT_EQ(got.at("totals").dump(),
              R"({"calls":4,"answered":2,"missed":1,"abandoned":1,"average_wait":16,"longest_wait":30,)"
              R"("answered_by":[{"extension":"101","calls":1},{"extension":"102","calls":1}]})");
    // Only "queued" and "old" went through queue 700. Its waits equal those of the totals because
    // the two other calls have no wait and do not pull the average down.
    EXPECT_EQ(got.at("queues").dump(),
              R"([{"number":"700","label":"Sales","calls":2,"answered":1,"abandoned":1,"average_wait":16,"longest_wait":30}])");
}

TEST_F(CallReads, TheCsvQuotesWhatWouldSplitAFieldAndCutsWaitsToWholeSeconds) {
    // The raw string passes \n on as two characters, and PostgreSQL's E'' form turns them into a
    // line feed inside the caller. The three rows bring one reason for quoting each: a comma, a
    // quote and a line end.
    t.database.execute(R"sql(
INSERT INTO calls (id, pbx_domain, from_number, dialled, answered_by, started_at, human_answered_at, talk_ms,
                   queue, waited_ms, abandoned) VALUES
    ('comma', 'x', '030,1', '100', '101', now() - interval '3 minutes', now(), 61999, '700', 1999, false),
    ('quote', 'x', 'say "hi"', 'a"b', NULL, now() - interval '2 minutes', NULL, NULL, NULL, NULL, true),
    ('lines', 'x', E'two\nlines', NULL, NULL, now() - interval '1 minute', NULL, 999, NULL, 999, false);
INSERT INTO recordings (call_id, file) VALUES ('comma', 'comma.wav');
)sql");
    const std::string text = csv();
    // The walk below starts behind the first line end, so a wrong header ends the test here.
    ASSERT_EQ(text.rfind(csv_header, 0), 0u) << text;
    // The start is written in the database session's time zone: everything after it is compared.
    std::vector<std::string> rest;
    // The text cannot simply be split at line ends, as one caller contains one. Each round skips
    // the start up to the first comma, keeps the rest of the row and moves on behind its line end.
    for (std::size_t at = text.find('\n') + 1; at < text.size();) {
        const std::size_t comma = text.find(',', at);
        std::size_t end = text.find("\n", comma);
        // For this row the line end found first lies inside the quoted caller, so the search goes
        // on to the next one. The 10 is the length of the compared text: a quote, "two", a line
        // feed and "lines".
        if (text.compare(comma + 1, 10, "\"two\nlines") == 0) end = text.find('\n', end + 1);
        rest.push_back(text.substr(comma + 1, end - comma - 1));
        at = end + 1;
    }
    // Newest first, so in the reverse of the order inserted. Seconds are cut, not rounded: 999 ms
    // gives 0, 1999 gives 1 and 61999 gives 61. A missing wait or talk time is written as 0, a
    // missing text as an empty field, and a quote inside a field is doubled.
    EXPECT_EQ(rest, (std::vector<std::string>{
                        "\"two\nlines\",,,false,false,,0,0,false",
                        "\"say \"\"hi\"\"\",\"a\"\"b\",,false,true,,0,0,false",
                        "\"030,1\",100,101,true,false,700,1,61,true",
                    }));
    EXPECT_EQ(csv("?filter=nobody"), csv_header) << "the header alone when nothing matches";
}

TEST_F(CallReads, TwoHundredAreListedAndEveryOneIsInTheCsv) {
    // Call n started n seconds ago, so caller1 is the newest and the expected order can be read
    // off the names. All 250 lie well inside the default period.
    t.database.execute(
        "INSERT INTO calls (id, pbx_domain, from_number, started_at) "
        "SELECT 'c' || n, 'x', 'caller' || n, now() - n * interval '1 second' FROM generate_series(1, 250) AS n");
    // matched and the totals count past the cap of 200, so a client can tell from matched and
    // listed that the list was cut.
    const Json got = calls();
    EXPECT_EQ(got.at("matched"), 250);
    EXPECT_EQ(got.at("listed"), 200);
    // front() and back() must not be called on an empty array, so a wrong size stops the test
    // here.
    ASSERT_EQ(got.at("calls").size(), 200u);
    EXPECT_EQ(got.at("calls").front().at("from"), "caller1");
    EXPECT_EQ(got.at("calls").back().at("from"), "caller200");
    EXPECT_EQ(got.at("totals").at("calls"), 250);

    const std::string text = csv();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 251) << "the header and 250 lines";
}

// A limit lists that many of the newest calls and still counts every one that matches; the CSV
// has no cap and takes no limit.
TEST_F(CallReads, ALimitListsThatManyOfTheNewestAndCountsThemAll) {
    t.database.execute(
        "INSERT INTO calls (id, pbx_domain, from_number, started_at) "
        "SELECT 'c' || n, 'x', 'caller' || n, now() - n * interval '1 second' FROM generate_series(1, 250) AS n");
    struct Case {
        const char* query;
        std::size_t listed;
    };
    // %32%30 is 20 in percent encoding: the value is decoded before it is read as a number. 1 and
    // 200 are the two ends of the accepted range.
    const Case cases[] = {{"?limit=50", 50}, {"?limit=1", 1}, {"?limit=200", 200}, {"?since=all&limit=%32%30", 20}};
    for (const Case& c : cases) {
        const Json got = calls(c.query);
        EXPECT_EQ(got.at("matched"), 250) << c.query;
        EXPECT_EQ(got.at("listed"), c.listed) << c.query;
        ASSERT_EQ(got.at("calls").size(), c.listed) << c.query;
        EXPECT_EQ(got.at("calls").front().at("from"), "caller1") << c.query;
        // Call n is the nth newest, so the last entry carries the limit in its name: caller50 for
        // a limit of 50.
        EXPECT_EQ(got.at("calls").back().at("from"), "caller" + std::to_string(c.listed)) << c.query;
        EXPECT_EQ(got.at("totals").at("calls"), 250) << c.query;
    }
    const std::string text = csv();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 251) << "the CSV lists every call";
    const Reply limited = ask("GET", "/api/v1/calls.csv?limit=5", "read");
    EXPECT_EQ(limited.status, 400u) << "the file takes no limit, and is not answered as if it did";
}

TEST_F(CallReads, ALimitThatIsNoWholeNumberFromOneToTwoHundredIsRefused) {
    // 0 and 201 lie just outside the range. The digits of 5.5, 1e2, +5 and a space before 5 are
    // not read leniently, the twenty nines do not fit 64 bits, and the last entry gives two good
    // limits, refused for being two.
    for (const char* limit : {"0", "201", "-1", "abc", "", "5.5", "1e2", "+5", "%205", "99999999999999999999", "50&limit=60"}) {
        const std::string target = std::string("/api/v1/calls?limit=") + limit;
        const Reply reply = ask("GET", target, "read");
        EXPECT_EQ(reply.status, 400u) << target << ": " << reply.body;
        EXPECT_EQ(reply.headers.get("content-type"), "application/json") << target;
        const Json refusal = Json::parse(reply.body);
        EXPECT_EQ(refusal.at("refused"), true) << target;
        EXPECT_EQ(refusal.at("error").get<std::string>().rfind("Failed to deserialize query string: ", 0), 0u)
            << target << ": " << reply.body;
    }
}

TEST_F(CallReads, AQueryGivingAChoiceTwiceIsRefusedAsEveryRefusalIs) {
    // Each value is a good word on its own, so the 400 comes from the repetition alone. The check
    // stops at the backquote because the name of the field differs between the two.
    for (const char* target : {"/api/v1/calls?since=all&since=7", "/api/v1/calls.csv?only=missed&only=answered"}) {
        const Reply reply = ask("GET", target, "read");
        EXPECT_EQ(reply.status, 400u) << target;
        EXPECT_EQ(reply.headers.get("content-type"), "application/json") << target;
        const Json refusal = Json::parse(reply.body);
        EXPECT_EQ(refusal.at("refused"), true) << target;
        EXPECT_EQ(refusal.at("error").get<std::string>().rfind("Failed to deserialize query string: duplicate field `", 0),
                  0u)
            << reply.body;
    }
}

// A mistyped period or outcome read as the default would widen the answer without a word: both
// calls refuse a word that is not one of theirs, as they refuse a limit that is no limit.
TEST_F(CallReads, APeriodOrOutcomeThatIsNoneOfTheirWordsIsRefused) {
    t.database.execute(calls_sql);
    struct Case {
        const char* query;
        const char* error;
    };
    // The backslashes stay in these raw strings because the answer is compared as JSON text, where
    // the quotes around the refused word are escaped. Case and a leading space count: neither ALL
    // nor " today" is taken for the word it resembles.
    const Case cases[] = {
        {"?since=ALL", R"(invalid value for `since`: \"ALL\", expected one of `today`, `7`, `30`, `all`)"},
        {"?since=yesterday", R"(invalid value for `since`: \"yesterday\", expected one of `today`, `7`, `30`, `all`)"},
        {"?since=", R"(invalid value for `since`: \"\", expected one of `today`, `7`, `30`, `all`)"},
        {"?since=%20today", R"(invalid value for `since`: \" today\", expected one of `today`, `7`, `30`, `all`)"},
        {"?only=MISSED",
         R"(invalid value for `only`: \"MISSED\", expected one of `all`, `answered`, `missed`, `abandoned`, `recorded`)"},
        {"?since=all&only=everything",
         R"(invalid value for `only`: \"everything\", expected one of `all`, `answered`, `missed`, `abandoned`, `recorded`)"},
    };
    for (const Case& c : cases) {
        for (const std::string path : {"/api/v1/calls", "/api/v1/calls.csv"}) {
            const Reply reply = ask("GET", path + c.query, "read");
            EXPECT_EQ(reply.status, 400u) << path << c.query << ": " << reply.body;
            EXPECT_EQ(reply.body, std::string(R"({"error":"Failed to deserialize query string: )") + c.error +
                                      R"(","refused":true})")
                << path << c.query;
        }
    }
    // The counterpart of the refusals: each word they offer is accepted. calls() and csv() check
    // for the 200 themselves.
    for (const char* since : {"today", "7", "30", "all"}) EXPECT_EQ(calls(std::string("?since=") + since).is_object(), true);
    for (const char* only : {"all", "answered", "missed", "abandoned", "recorded"}) {
        EXPECT_EQ(csv(std::string("?only=") + only).rfind(csv_header, 0), 0u) << only;
    }
}

// A filter is text to find, not a pattern: "%" and "_" match themselves, and so does a backslash.
TEST_F(CallReads, AFilterMatchesItsTextLetterForLetter) {
    t.database.execute(calls_sql);
    t.database.execute(R"sql(
INSERT INTO calls (id, pbx_domain, from_number, dialled, started_at) VALUES
    ('percent', 'x', '50%off', '100', now() - interval '3 minutes'),
    ('under', 'x', 'a_b', '100', now() - interval '4 minutes'),
    ('slash', 'x', 'c\d', '100', now() - interval '5 minutes');
INSERT INTO contacts (number, name) VALUES ('0304', '100% Sicher');
)sql");
    struct Case {
        const char* query;
        std::vector<std::string> want;
    };
    // Read as a pattern, 0_0 would match 030 in the callers of calls_sql and 5% would match
    // 50%off; as text neither occurs. A lone % finds 0304 too, through its contact 100% Sicher,
    // and %5C is the backslash.
    const Case cases[] = {
        {"?filter=%25", {"50%off", "0304"}},
        {"?filter=_", {"a_b"}},
        {"?filter=0_0", {}},
        {"?filter=%5C", {"c\\d"}},
        {"?filter=c%5Cd", {"c\\d"}},
        {"?filter=50%25o", {"50%off"}},
        {"?filter=5%25", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(callers(c.query), c.want) << c.query;
        std::vector<std::string> csv_callers;
        const std::vector<std::string> lines = split(csv(c.query), '\n');
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (!lines[i].empty()) csv_callers.push_back(split(lines[i], ',').at(1));
        }
        EXPECT_EQ(csv_callers, c.want) << c.query;
    }
}

// A list read from a database that failed is not a list without calls: a client that keeps a copy
// would drop what it has. Both reads say they could not read the calls, and the line says why.
TEST_F(CallReads, ADatabaseThatDoesNotAnswerIsSaidAsSuchAndWithALine) {
    const std::string unread =
        R"({"error":"Could not read the calls from the database just now, so this cannot say what is there. Ask )"
        R"(again once the database answers.","refused":true})";
    t.database.execute(calls_sql);
    // With the table renamed, the connection still works but the statement fails, which must give
    // a 503 and not an empty list.
    t.database.execute("ALTER TABLE calls RENAME TO gone");
    ::testing::internal::CaptureStderr();
    const Reply listed = ask("GET", "/api/v1/calls?since=all", "read");
    const std::string list_said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(listed.status, 503u);
    EXPECT_EQ(listed.body, unread);
    EXPECT_NE(list_said.find("could not read the calls: "), std::string::npos) << list_said;

    ::testing::internal::CaptureStderr();
    // This local hides the fixture's csv(), which would expect a 200 anyway.
    const Reply csv = ask("GET", "/api/v1/calls.csv?since=all", "read");
    const std::string csv_said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(csv.status, 503u);
    EXPECT_EQ(csv.body, unread);
    EXPECT_EQ(csv_said.rfind("could not read the calls for a CSV: ", 0), 0u) << csv_said;
    EXPECT_NE(csv_said.find("\"calls\" does not exist"), std::string::npos) << csv_said;
}

TEST_F(CallReads, ARecordingIsTheStoredWavOfItsNameInTheRecordingsDirectory) {
    // Eighteen bytes with NULs among them, so the length is given; the comparison below then shows
    // that the audio is not cut at a NUL.
    const std::string wav("RIFF\x24\0\0\0WAVEfmt \xff\xfe", 18);
    root.write("monitor/abc.wav", wav);
    root.write("monitor/passwd", "RIFF-inside");
    // If the stored path ../etc/passwd were followed from monitor, it would lead to this file, and
    // its text would show up in the answer.
    root.write("etc/passwd", "outside the recordings");
    t.database.execute(
        "INSERT INTO recordings (call_id, file) VALUES ('plain', 'abc.wav'), ('dated', '/var/spool/other/2024/abc.wav'),"
        " ('climbing', '../etc/passwd')");
    struct Case {
        const char* call_id;
        std::string bytes;
    };
    // Only the last part of a stored path counts, looked up in the recordings directory: the dated
    // path ends at monitor/abc.wav and the climbing one at monitor/passwd.
    const Case cases[] = {{"plain", wav}, {"dated", wav}, {"climbing", "RIFF-inside"}};
    for (const Case& c : cases) {
        const Reply reply = audio(c.call_id);
        EXPECT_EQ(reply.status, 200u) << c.call_id;
        EXPECT_EQ(reply.body, c.bytes) << c.call_id;
        EXPECT_EQ(reply.headers.get("content-type"), "audio/wav") << c.call_id;
    }
}

TEST_F(CallReads, AMissingRecordingIs404AVanishedOne410AndAFailedLookup503) {
    // Both calls have a row but no audio on disk, which tells them apart from a call without a
    // row.
    t.database.execute("INSERT INTO recordings (call_id, file) VALUES ('vanished', 'vanished.wav'), ('nameless', '')");
    ::testing::internal::CaptureStderr();
    const Reply unknown = audio("unknown");
    // A call without a recording is an ordinary answer and writes no line, unlike the two failures
    // below.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(unknown.status, 404u);
    EXPECT_EQ(unknown.headers.get("content-type"), "application/json");
    EXPECT_EQ(unknown.body, R"({"error":"no recording of that call","refused":true})");

    for (const char* call_id : {"vanished", "nameless"}) {
        ::testing::internal::CaptureStderr();
        const Reply gone = audio(call_id);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(gone.status, 410u) << call_id;
        EXPECT_EQ(gone.body, R"({"error":"the audio of that call is no longer here","refused":true})") << call_id;
        EXPECT_EQ(said.rfind(std::string("recording ") + call_id + " is written down but not on disk: ", 0), 0u) << said;
        // Counting the line ends makes sure that the failure is reported once and on a single
        // line.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }

    t.database.execute("ALTER TABLE recordings RENAME TO gone");
    ::testing::internal::CaptureStderr();
    // The same call answered 410 a moment ago, so the 503 is due to the failed lookup alone.
    const Reply failed = audio("vanished");
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(failed.status, 503u) << "a lookup that fails never answers as if there were no recording";
    EXPECT_EQ(failed.body,
              R"({"error":"could not look up the recording just now; ask again once the database answers","refused":true})");
    EXPECT_EQ(said.rfind("could not look up a recording: ", 0), 0u) << said;
}

}  // namespace
}  // namespace quolix::api
