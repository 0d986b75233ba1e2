// The database refuses to read one table: every answer that rests on it says so with 503 and names
// it, and nothing is answered as empty or missing, nor changed on the strength of such a read. The
// service connects as a role that may read and write everything but the menus.

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include "api/served_api.hpp"
#include "support/test_database.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;

// The whole body is compared, so each request below must name the menus and must not fall back to
// an empty list or a "not found".
const std::string menus_unread =
    R"({"error":"Could not read the menus from the database just now, so this cannot say what is there. Ask again )"
    R"(once the database answers.","refused":true})";

// Fills the tables as the database's owner, then swaps the service's client for one logged in as a
// role that cannot read menus. The test's own t.database keeps full rights for checking
// afterwards.
struct UnreadMenus : testing::ServedApi {
    UnreadMenus() {
        t.database.execute(R"sql(
            INSERT INTO endpoints (extension, secret) VALUES ('21', 's');
            INSERT INTO menus (number, announcement) VALUES ('700', 'vm-goodbye');
            INSERT INTO menu_choices (menu_number, digit, target) VALUES ('700', '1', '21');
        )sql");
        // The REVOKE has to come last, because the grant on all tables before it includes menus.
        // INSERT, UPDATE and DELETE stay granted, so only reading fails.
        const std::string grants = "GRANT USAGE ON SCHEMA public TO " + role +
                                   "; GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " + role +
                                   "; GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO " + role +
                                   "; REVOKE SELECT ON menus FROM " + role;
        cluster("CREATE ROLE " + role + " LOGIN");
        t.database.execute(grants);
        // In a libpq connection string the later keyword wins, so the appended user replaces one
        // named earlier.
        auto limited = DbClient::connect(t.database.conninfo() + " user=" + role, 2);
        if (!limited) throw std::runtime_error(limited.error().text());
        own_db = std::exchange(t.state->db, std::move(*limited));
    }
    // The order matters: the service gets its own client back first, then DROP OWNED takes the
    // role's grants away, since PostgreSQL will not drop a role that still holds privileges.
    ~UnreadMenus() override {
        t.state->db = std::move(own_db);
        t.database.execute("DROP OWNED BY " + role);
        cluster("DROP ROLE " + role);
    }
    // Roles belong to the whole cluster rather than to one database, so these statements go over a
    // connection of their own.
    static void cluster(const std::string& sql) {
        pqxx::connection connection(quolix::testing::test_cluster_conninfo());
        pqxx::nontransaction work(connection);
        work.exec0(sql);
    }

    // Carries the test database's name so that runs sharing a cluster do not collide on the role.
    const std::string role = "quolix_no_menus_" + t.database.name();
    std::shared_ptr<DbClient> own_db;
};

TEST_F(UnreadMenus, EveryAnswerThatRestsOnTheMenusSaysTheyCouldNotBeRead) {
    // Menu 799 does not exist, yet it must get 503 and not 404: without reading the table the
    // service cannot know. A null body means the request is sent without one.
    const struct {
        const char* method;
        const char* target;
        const char* body;
    } cases[] = {
        {"GET", "/api/v1/menus", nullptr},
        {"GET", "/api/v1/menus/700", nullptr},
        {"GET", "/api/v1/menus/799", nullptr},
        {"PUT", "/api/v1/menus/700", R"({"label":"Welcome"})"},
        {"DELETE", "/api/v1/menus/700?confirm=yes", nullptr},
        {"GET", "/api/v1", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        const std::string plugin = std::string(c.method) == "GET" ? "read" : "act";
        const auto reply = c.body ? send_json(c.method, c.target, plugin, c.body) : ask(c.method, c.target, plugin);
        EXPECT_EQ(reply.status, 503u);
        EXPECT_EQ(reply.body, menus_unread);
    }
    // Read as the owner. The label is still empty and one row is left, giving "|1"; a PUT that
    // went through would show "Welcome|1", and a DELETE no row.
    EXPECT_EQ(t.database.first_text("SELECT label || '|' || count(*) FROM menus GROUP BY label"), "|1")
        << "the menu is there as it was";
    EXPECT_EQ(t.applier->applies, 0) << "nothing ran";

    const auto extensions = ask("GET", "/api/v1/extensions", "read");
    EXPECT_EQ(extensions.status, 200u) << "what could be read is answered";
    EXPECT_EQ(Json::parse(extensions.body).size(), 1u);
}

}  // namespace
}  // namespace quolix::api
