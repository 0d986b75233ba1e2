// The administrators' call list as JSON and as the CSV download, behind the session guard,
// served on a real socket against the test database.

#include "web/call_list.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "admin_routes.hpp"
#include "core/text.hpp"
#include "support/run_task.hpp"

namespace quolix::web {
namespace {

using nlohmann::json;
using testing::as_member;
using testing::Reply;

constexpr const char* csv_header =
    "started,from,dialled,answered_by,answered,gave_up,queue,waited_seconds,talk_seconds,recorded\n";

struct CallList : testing::AdminRoutes {
    CallList() {
        serve([this](RouteGroup& group) {
            group.get("/api/calls", list_calls(t.state));
            group.get("/api/calls.csv", download_calls_csv(t.state));
        });
    }

    // A moment as the database session writes it with the pattern, so that the expected texts
    // follow the cluster's own time zone.
    std::string moment(const std::string& at, const std::string& pattern) {
        std::string text;
        quolix::testing::run_task([&]() -> Task<> {
            auto read = co_await t.state->db->run([&](pqxx::connection& connection) {
                pqxx::nontransaction work(connection);
                return work.exec_params("SELECT to_char($1::timestamptz, $2)", at, pattern)[0][0].as<std::string>();
            });
            text = read ? *read : "";
        });
        return text;
    }
    std::string iso(const std::string& at) { return moment(at, "YYYY-MM-DD\"T\"HH24:MI:SSOF"); }

    // The caller numbers of the CSV's lines, in order.
    static std::vector<std::string> callers(const std::string& csv) {
        std::vector<std::string> from;
        std::vector<std::string> lines = split(csv, '\n');
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (!lines[i].empty()) from.push_back(split(lines[i], ',').at(1));
        }
        return from;
    }
};

TEST(CallsLimit, IsHeldBetweenOneAndFiveHundred) {
    struct Case {
        std::optional<std::string_view> limit;
        std::int64_t want;
    } cases[] = {
        {std::nullopt, 50}, {"", 50},  {"10", 10},     {"+10", 10},   {"0", 1},         {"-5", 1},
        {"10000", 500},     {"500", 500}, {"1", 1},    {"abc", 50},   {"1e3", 50},      {" 5", 50},
        {"5 ", 50},         {"+-5", 50}, {"--5", 50},  {"-", 50},     {"9223372036854775807", 500},
        {"9223372036854775808", 50},    {"-9223372036854775808", 1}, {"-9223372036854775809", 50},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_calls_limit(c.limit), c.want) << (c.limit ? std::string(*c.limit) : "(none)");
    }
}

TEST_F(CallList, OnlyAnAdministratorReadsTheCalls) {
    for (const char* target : {"/api/calls", "/api/calls?limit=3", "/api/calls.csv", "/api/calls.csv?since=all"}) {
        const Reply reply = fetch(target, as_member);
        EXPECT_EQ(reply.status, 403u) << target;
        EXPECT_EQ(reply.body, "administrators only") << target;
    }
    EXPECT_EQ(fetch("/api/calls", "cookie: quolix_session=nobody").status, 401u) << "the guard answers";
}

TEST_F(CallList, NoCallsGiveAnEmptyArrayAndTheHeaderAlone) {
    const Reply list = fetch("/api/calls");
    EXPECT_EQ(list.status, 200u);
    EXPECT_EQ(list.headers.get("content-type"), "application/json");
    EXPECT_EQ(list.body, "[]");
    EXPECT_EQ(fetch("/api/calls.csv?since=all").body, csv_header);
}

TEST_F(CallList, TheLimitChoosesHowManyOfTheNewestCome) {
    t.database.execute(
        "INSERT INTO calls (id, pbx_domain, started_at) "
        "SELECT 'call-' || n, 'x', timestamptz '2026-01-01 00:00:00+00' + n * interval '1 minute' "
        "FROM generate_series(1, 600) AS n");
    struct Case {
        const char* query;
        std::size_t count;
    } cases[] = {
        {"", 50}, {"?limit=0", 1}, {"?limit=-5", 1}, {"?limit=10000", 500}, {"?limit=abc", 50}, {"?limit=7", 7},
    };
    for (const auto& c : cases) {
        const Reply reply = fetch(std::string("/api/calls") + c.query);
        ASSERT_EQ(reply.status, 200u) << c.query;
        const json calls = json::parse(reply.body);
        ASSERT_EQ(calls.size(), c.count) << c.query;
        EXPECT_EQ(calls[0]["id"], "call-600") << c.query << ": newest first";
        EXPECT_EQ(calls.back()["id"], "call-" + std::to_string(601 - c.count)) << c.query;
    }
}

TEST_F(CallList, EachCallCarriesItsTenMembers) {
    t.database.execute(R"sql(
        INSERT INTO calls (id, pbx_domain, from_number, dialled, answered_by, started_at, ended_at,
                           human_answered_at, hangup_cause, ring_ms, talk_ms) VALUES
            ('answered', 'x', '0301', '20', '11', '2026-09-17 08:05:09+00', '2026-09-17 08:06:00+00',
             '2026-09-17 08:05:19+00', 'normal', 10000, 41000),
            ('unanswered', 'x', '0302', '20', NULL, '2026-09-17 08:10:00+00', '2026-09-17 08:10:30+00',
             NULL, 'no answer', 30000, NULL),
            ('open', 'x', NULL, '20', NULL, '2026-09-17 08:20:00+00', NULL, NULL, NULL, NULL, NULL);
    )sql");
    const Reply reply = fetch("/api/calls");
    ASSERT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body.rfind("[{\"answered\":", 0), 0u) << "members in byte order of their names: " << reply.body;
    const json want = json::array({
        {{"answered", false}, {"answered_by", nullptr}, {"dialled", "20"}, {"ended", nullptr},
         {"from_number", nullptr}, {"hangup_cause", nullptr}, {"id", "open"}, {"ring_ms", nullptr},
         {"started", iso("2026-09-17 08:20:00+00")}, {"talk_ms", nullptr}},
        {{"answered", false}, {"answered_by", nullptr}, {"dialled", "20"}, {"ended", iso("2026-09-17 08:10:30+00")},
         {"from_number", "0302"}, {"hangup_cause", "no answer"}, {"id", "unanswered"}, {"ring_ms", 30000},
         {"started", iso("2026-09-17 08:10:00+00")}, {"talk_ms", nullptr}},
        {{"answered", true}, {"answered_by", "11"}, {"dialled", "20"}, {"ended", iso("2026-09-17 08:06:00+00")},
         {"from_number", "0301"}, {"hangup_cause", "normal"}, {"id", "answered"}, {"ring_ms", 10000},
         {"started", iso("2026-09-17 08:05:09+00")}, {"talk_ms", 41000}},
    });
    EXPECT_EQ(json::parse(reply.body), want);
}

TEST_F(CallList, TheCsvIsAnAttachmentWithFieldsQuotedWhereTheyMustBe) {
    t.database.execute(R"sql(
        INSERT INTO calls (id, pbx_domain, from_number, dialled, answered_by, started_at, human_answered_at,
                           talk_ms, queue, waited_ms, abandoned) VALUES
            ('plain', 'x', NULL, '20', NULL, '2026-09-17 08:00:00+00', NULL, NULL, NULL, NULL, true),
            ('odd', 'x', '030,1', 'say "hi"', E'11\n12', '2026-09-17 09:00:00+00', '2026-09-17 09:00:05+00',
             41999, '500', 1999, false);
        INSERT INTO recordings (call_id, file) VALUES ('odd', 'odd.wav');
    )sql");
    const Reply reply = fetch("/api/calls.csv?since=all");
    ASSERT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.headers.get("content-type"), "text/csv; charset=utf-8");
    EXPECT_EQ(reply.headers.get("content-disposition"), "attachment; filename=\"calls.csv\"");
    const std::string pattern = "YYYY-MM-DD HH24:MI:SS";
    EXPECT_EQ(reply.body, std::string(csv_header) +                                                      //
                              moment("2026-09-17 09:00:00+00", pattern) +                                 //
                              ",\"030,1\",\"say \"\"hi\"\"\",\"11\n12\",true,false,500,1,41,true\n" +     //
                              moment("2026-09-17 08:00:00+00", pattern) + ",,20,,false,true,,0,0,false\n");
}

TEST_F(CallList, TheCsvFollowsTheFilterOfItsQuery) {
    t.database.execute(R"sql(
        INSERT INTO calls (id, pbx_domain, from_number, started_at, human_answered_at) VALUES
            ('recent-missed', 'x', '111', now() - interval '1 day', NULL),
            ('recent-answered', 'x', '222', now() - interval '2 days', now() - interval '2 days'),
            ('older-missed', 'x', '333', now() - interval '20 days', NULL),
            ('ancient-missed', 'x', '444', now() - interval '40 days', NULL);
    )sql");
    struct Case {
        const char* query;
        std::vector<std::string> callers;
    } cases[] = {
        {"", {"111", "222"}},
        {"?since=30&only=missed", {"111", "333"}},
        {"?since=yesterday&only=missed", {"111"}},
        {"?since=all&only=missed", {"111", "333", "444"}},
        {"?since=all&only=answered", {"222"}},
        {"?since=all&filter=44", {"444"}},
        {"?since=all&queue=500", {}},
    };
    for (const auto& c : cases) {
        const Reply reply = fetch(std::string("/api/calls.csv") + c.query);
        ASSERT_EQ(reply.status, 200u) << c.query;
        EXPECT_EQ(reply.body.rfind(csv_header, 0), 0u) << c.query;
        EXPECT_EQ(callers(reply.body), c.callers) << c.query;
    }
}

// A query parameter the call list or the file does not take is refused by name, rather than passed
// over while the answer is the default's; the ones they take go through.
TEST_F(CallList, AQueryParameterTheyDoNotTakeIsRefusedByName) {
    const struct {
        const char* target;
        const char* said;
    } cases[] = {
        {"/api/calls?limt=5", "/api/calls takes no query parameter limt; it takes limit"},
        {"/api/calls.csv?sinse=all", "/api/calls.csv takes no query parameter sinse; it takes since, only, queue, filter"},
        {"/api/calls.csv?since=all&%01=1", "/api/calls.csv takes no query parameter \"\\x01\"; it takes since, only, queue, filter"},
        {"/api/calls.csv?limit=5", "/api/calls.csv takes no query parameter limit; it takes since, only, queue, filter"},
    };
    for (const auto& c : cases) {
        const Reply reply = fetch(c.target);
        EXPECT_EQ(reply.status, 400u) << c.target;
        EXPECT_EQ(reply.body, c.said) << c.target;
    }
    EXPECT_EQ(fetch("/api/calls?limit=5").status, 200u);
    EXPECT_EQ(fetch("/api/calls.csv?since=all&only=missed&queue=500&filter=4").status, 200u);
}

}  // namespace
}  // namespace quolix::web
