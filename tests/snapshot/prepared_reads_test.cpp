// The lists a load reads on every screen and request are statements prepared once on their
// connection: PostgreSQL parses and plans each of them once there, not on every load.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "snapshot/records.hpp"
#include "snapshot_fixture.hpp"
#include "support/statement_trace.hpp"

namespace quolix {
namespace {

class PreparedReads : public testing::SnapshotTest {};

TEST_F(PreparedReads, EveryListOfALoadIsBoundByNameFromTheSecondLoadOn) {
    // A person with a phone, so that the phones are read as well.
    execute(R"sql(
INSERT INTO users (username, password_hash) VALUES ('anna', 'h');
INSERT INTO endpoints (extension, display_name, secret, user_id)
VALUES ('201', 'Anna', 's', (SELECT id FROM users WHERE username = 'anna'));
)sql");
    testing::StatementTrace trace;
    state().db = testing::traced_client(t_.database.conninfo(), trace);
    const struct {
        const char* name;
        const char* sql;
    } lists[] = {
        {"extensions", record_sql::endpoints}, {"schedules", record_sql::schedules}, {"trunks", record_sql::trunks},
        {"outbound routes", record_sql::outbound}, {"inbound routes", record_sql::inbound},
        {"ring groups", record_sql::groups},     {"queues", record_sql::queues},       {"menus", record_sql::menus},
        {"holidays", record_sql::holidays},      {"callbacks", record_sql::callbacks},
        {"retention", record_sql::retention},    {"people", record_sql::users},        {"phones", record_sql::phones},
    };
    load();  // prepares each list on the connection
    trace.take();
    load();
    const std::vector<testing::StatementTrace::Statement> sent = trace.take().sent;
    for (const auto& list : lists) {
        int bound = 0;
        for (const auto& statement : sent) {
            if (statement.text != list.sql) continue;
            ++bound;
            EXPECT_TRUE(statement.prepared) << list.name << ": its text was sent to be parsed and planned again";
        }
        EXPECT_EQ(bound, 1) << list.name;
    }
    state().db.reset();  // its connection writes into the trace, which ends with this test
}

}  // namespace
}  // namespace quolix
