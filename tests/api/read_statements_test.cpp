#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "api/served_api.hpp"
#include "snapshot/records.hpp"
#include "support/statement_trace.hpp"

namespace quolix::api {
namespace {

// An office with a bit of everything, and a week of calls.
constexpr const char* office_sql = R"sql(
INSERT INTO users (username, password_hash) SELECT 'person' || i, 'h' FROM generate_series(1, 20) AS i;
INSERT INTO endpoints (extension, display_name, secret) SELECT (100 + i)::text, 'Phone ' || i, 's' FROM generate_series(1, 40) AS i;
INSERT INTO trunks (name, host, username, secret) VALUES ('Main', 'sip.example.org', 'u', 'secret-1');
INSERT INTO outbound_routes (pattern, trunk_name, position) VALUES ('_0X.', 'Main', 10);
INSERT INTO inbound_routes (did, target) VALUES ('', '101');
INSERT INTO ring_groups (number, label) VALUES ('600', 'All');
INSERT INTO call_queues (number, label) VALUES ('700', 'Sales');
INSERT INTO calls (id, pbx_domain, started_at, from_number, dialled, answered_by, human_answered_at, queue)
SELECT 'call-' || i, 'office', now() - i * interval '1 hour', '0301234', '101', '101', now() - i * interval '1 hour', '700'
FROM generate_series(1, 100) AS i;
)sql";

struct ReadStatements : testing::ServedApi {
    ReadStatements() {
        t.database.execute(office_sql);
        t.state->db = quolix::testing::traced_client(t.database.conninfo(), trace);
    }
    ~ReadStatements() override { t.state->db.reset(); }  // its connection writes into the trace

    // The statements one request sends, with its status.
    std::size_t statements_of(const std::string& target, const std::string& plugin, unsigned want_status) {
        trace.take_count();
        web::testing::Reply reply = ask("GET", target, plugin);
        EXPECT_EQ(reply.status, want_status) << target << ": " << reply.body;
        return trace.take_count();
    }

    quolix::testing::StatementTrace trace;
};

// A list, the installation's counts and the board look the plugin's token up in their own
// database job, so that the request hands over to the blocking pool once; a refused plugin costs
// the same one job, and a request without a token none.
TEST_F(ReadStatements, AListHandsOverToTheDatabaseOnce) {
    struct Case {
        const char* target;
        const char* plugin;
        unsigned status;
        std::uint64_t hand_overs;
    };
    const Case cases[] = {
        {"/api/v1/extensions", "read", 200, 1},
        {"/api/v1/people", "read", 200, 1},
        {"/api/v1/settings", "read", 200, 1},
        {"/api/v1/extensions", "nothing", 403, 1},
        {"/api/v1/extensions", "", 401, 0},
        // The installation's counts and the board check the token in their own job too.
        {"/api/v1", "read", 200, 1},
        {"/api/v1", "nothing", 403, 1},
        {"/api/v1", "", 401, 0},
        {"/api/v1/board", "read", 200, 1},
        {"/api/v1/board", "nothing", 403, 1},
        {"/api/v1/board", "", 401, 0},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = t.state->db->handed_over();
        EXPECT_EQ(ask("GET", c.target, c.plugin).status, c.status) << c.target << " for " << c.plugin;
        EXPECT_EQ(t.state->db->handed_over() - before, c.hand_overs) << c.target << " for " << c.plugin;
    }
}

// A read sends the statements its answer is made of and no more: beside the token's check, a list
// is its one SELECT (the extensions may stamp a first registration, the people read their phones),
// the calls are their list and their figures in one, the board is the queues and today's calls
// in them, and the installation's counts are one statement of counts: none of them reads what it does not answer.
TEST_F(ReadStatements, AReadLoadsOnlyWhatItAnswers) {
    // The first request of a plugin marks it seen; the counts start after it.
    statements_of("/api/v1/trunks", "nothing", 403);
    statements_of("/api/v1/trunks", "read", 200);
    // A plugin without the read scope is refused right after its token is checked.
    const std::size_t token_check = statements_of("/api/v1/extensions", "nothing", 403);
    ASSERT_GT(token_check, 0u);

    struct Case {
        const char* target;
        std::size_t most;
    };
    const Case cases[] = {
        {"/api/v1/extensions", 2},      {"/api/v1/extensions/101", 2}, {"/api/v1/trunks", 1},
        {"/api/v1/queues", 1},          {"/api/v1/people", 2},         {"/api/v1/settings", 2},
        {"/api/v1/sounds", 0},          {"/api/v1/calls", 2}, {"/api/v1/calls?since=30&only=answered", 2},
        {"/api/v1/calls?limit=50", 2}, {"/api/v1/board", 2},
        // Counts of every list: one statement that counts them.
        {"/api/v1", 1},
    };
    for (const Case& c : cases) {
        const std::size_t sent = statements_of(c.target, "read", 200);
        EXPECT_LE(sent, token_check + c.most) << c.target;
        EXPECT_EQ(statements_of(c.target, "read", 200), sent) << c.target << ": a second read sends as many";
    }
}

// A write looks its thing up and reads it back for its answer from the one part that holds it:
// of the statements a load is made of, it sends that part's alone, once before a change and once
// after (a create only after), and no other list, no call and no setting is read for it.
TEST_F(ReadStatements, AWriteReadsBackOnlyThePartItAnswers) {
    statements_of("/api/v1/trunks", "act", 403);  // the first request of the plugin marks it seen
    const std::vector<const char*> load_statements = {
        record_sql::endpoints, record_sql::schedules, record_sql::trunks, record_sql::outbound,
        record_sql::inbound,   record_sql::groups,    record_sql::queues, record_sql::menus,
        record_sql::holidays,  record_sql::callbacks, record_sql::retention, record_sql::users,
    };
    struct Case {
        const char* method;
        const char* target;
        const char* body;
        const char* part;
        int reads;
    };
    const Case cases[] = {
        {"PUT", "/api/v1/trunks/Main", R"({"host": "sip2.example.org"})", record_sql::trunks, 2},
        {"PUT", "/api/v1/extensions/101", R"({"display_name": "Front desk"})", record_sql::endpoints, 2},
        {"PUT", "/api/v1/queues/700", R"({"label": "Sales and support"})", record_sql::queues, 2},
        {"POST", "/api/v1/holidays", R"({"name": "New year", "day": 1, "month": "jan"})", record_sql::holidays, 1},
        {"DELETE", "/api/v1/groups/600?confirm=yes", nullptr, record_sql::groups, 1},
    };
    for (const Case& c : cases) {
        trace.take();
        const web::testing::Reply reply =
            c.body ? send_json(c.method, c.target, "act", c.body) : ask(c.method, c.target, "act");
        EXPECT_LT(reply.status, 300u) << c.target << ": " << reply.body;
        int reads = 0;
        for (const auto& statement : trace.take().sent) {
            if (statement.text == c.part) ++reads;
            for (const char* other : load_statements) {
                if (other != c.part) EXPECT_NE(statement.text, other) << c.method << " " << c.target;
            }
            EXPECT_EQ(statement.text.find("FROM calls"), std::string::npos) << c.target << ": " << statement.text;
        }
        EXPECT_EQ(reads, c.reads) << c.method << " " << c.target;
    }
}

}  // namespace
}  // namespace quolix::api
