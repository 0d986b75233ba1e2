#pragma once
// A fixture for the trunk, outbound route and inbound number actions: an installation with a
// few extensions, a ring group, three trunks (one of them off) and a schedule besides Standard;
// actions pressed through decide as an administrator; single values read back from the database.
// The emergency checks load the routing through a connection of their own, so QUOLIX_DB points
// at the test database.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include "actions/expect_checked.hpp"
#include "actions/pressing.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_state.hpp"

namespace quolix::testing {

constexpr const char* routing_installation = R"sql(
INSERT INTO endpoints (extension, secret) VALUES ('20', 's'), ('21', 's'), ('22', 's');
INSERT INTO ring_groups (number) VALUES ('30');
INSERT INTO schedules (name, hours) VALUES ('Abend', '18:00-21:59,mon-fri,*,*');
INSERT INTO trunks (name, host, username, secret, is_active) VALUES
    ('main', 'h', 'u', 's', true), ('spare', 'h', 'u', 's', true), ('idle', 'h', 'u', 's', false);
)sql";

// What a lookup gives when it finds no row.
inline const std::string no_row = "<no row>";

class RoutingFixture : public ::testing::Test {
protected:
    void SetUp() override {
        t_.database.execute(routing_installation);
        t_.state->sounds = sounds_.path().string();
        env_.set("QUOLIX_DB", t_.database.conninfo());
    }

    ActionOutcome press(const std::string& action, nlohmann::json arguments, Language language = Language::english) {
        return decide_now(*t_.state, action, std::move(arguments), language);
    }

    // The first column of the statement's first row as text, with the one parameter.
    std::string value(const std::string& sql, const std::string& parameter) {
        pqxx::connection connection(t_.database.conninfo());
        pqxx::nontransaction work(connection);
        auto rows = work.exec_params(sql, parameter);
        if (rows.empty()) return no_row;
        return rows[0][0].c_str();
    }

    // Every row of the table as one text, to see that a refusal changed nothing.
    std::string table_text(const std::string& table) {
        pqxx::connection connection(t_.database.conninfo());
        pqxx::nontransaction work(connection);
        auto sql = "SELECT coalesce(string_agg(t::text, ';' ORDER BY t::text), '') FROM " + work.quote_name(table) + " t";
        return work.exec1(sql)[0].c_str();
    }

    TestState t_;
    TempDir sounds_;
    ScopedEnv env_;
};

}  // namespace quolix::testing
