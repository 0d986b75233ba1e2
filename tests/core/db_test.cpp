#include "core/db.hpp"

#include <cstdio>
#include <latch>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/db_route.hpp"
#include "core/prepared.hpp"
#include "support/run_task.hpp"
#include "support/scoped_env.hpp"
#include "support/test_database.hpp"

namespace quolix {
namespace {

using testing::run_task;
using testing::ScopedEnv;
using testing::TestDatabase;

// A file that a connection's messages are traced into, and read back.
class StatementTraceFile {
public:
    StatementTraceFile() : file_(std::tmpfile()) {}
    ~StatementTraceFile() { std::fclose(file_); }
    std::FILE* file() const { return file_; }
    std::string text() const {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        char chunk[4096];
        while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, file_)) text.append(chunk, got);
        return text;
    }

private:
    std::FILE* file_;
};

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

TEST(Conninfo, ValueOfAKey) {
    struct Case {
        const char* name;
        const char* conninfo;
        const char* key;
        std::optional<std::string> want;
    } cases[] = {
        {"plain", "host=db port=5 user=q", "port", "5"},
        {"quoted ends at its quote, later pairs found", "password='a b' user=q", "user", "q"},
        {"quoted value", "password='a b' user=q", "password", "a b"},
        {"escaped quote stays", R"(password='it\'s' user=q)", "password", "it's"},
        {"escaped backslash", R"(password='a\\b')", "password", R"(a\b)"},
        {"blank after = is no value", "password= user=q", "password", std::nullopt},
        {"blank after = keeps next pair", "password= user=q", "user", "q"},
        {"two blanks between pairs", "host=db  port=5", "port", "5"},
        {"missing key", "host=db", "port", std::nullopt},
        {"unterminated quote runs to the end", "password='abc", "password", "abc"},
        {"blanks around the key", " host =db", "host", "db"},
        {"empty string", "", "host", std::nullopt},
        // libpq takes the last of a key given twice; so must the route handed to Asterisk.
        {"a key given twice: the last", "host=db dbname=postgres dbname=quolix_7", "dbname", "quolix_7"},
        {"a key emptied later: none", "password=a password=", "password", std::nullopt},
        {"a quoted key given twice", "password='a b' user=q password='c'", "password", "c"},
    };
    for (const auto& c : cases) EXPECT_EQ(conninfo_value(c.conninfo, c.key), c.want) << c.name;
}

TEST(AsteriskDb, RouteFromQuolixDbOrFromItsOwnVariables) {
    ScopedEnv env;
    env.set("QUOLIX_ENV_FILE", "");
    for (const char* name : {"QUOLIX_DB", "QUOLIX_DB_HOST", "QUOLIX_DB_PORT", "QUOLIX_DB_NAME", "QUOLIX_DB_USER",
                             "QUOLIX_DB_PASSWORD"}) {
        env.unset(name);
    }
    EXPECT_EQ(read_asterisk_db(), (AsteriskDb{"127.0.0.1", 55432, "quolix", "quolix", "velrom"}));

    env.set("QUOLIX_DB", "host=db.local dbname=pbx");
    EXPECT_EQ(read_asterisk_db(), (AsteriskDb{"db.local", 5432, "pbx", "quolix", ""}));

    // Another port of the same server and role keeps QUOLIX_DB's password, and says nothing.
    env.set("QUOLIX_DB", "host=127.0.0.1 user=q password=pw dbname=pbx").set("QUOLIX_DB_PORT", "5433");
    ::testing::internal::CaptureStderr();
    AsteriskDb route = read_asterisk_db();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(route, (AsteriskDb{"127.0.0.1", 5433, "pbx", "q", "pw"}));
    env.unset("QUOLIX_DB_PORT");

    // Another host does not get it: the line says what to set.
    env.unset("QUOLIX_DB").set("QUOLIX_DB_HOST", "10.0.0.9");
    ::testing::internal::CaptureStderr();
    route = read_asterisk_db();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(route, (AsteriskDb{"10.0.0.9", 55432, "quolix", "quolix", ""}));
    EXPECT_EQ(err,
              "database  QUOLIX_DB_HOST or QUOLIX_DB_USER names another server or role than QUOLIX_DB and no "
              "QUOLIX_DB_PASSWORD goes with it, so Asterisk is given an empty password: set QUOLIX_DB_PASSWORD as "
              "well\n");

    env.set("QUOLIX_DB_PORT", "letters").set("QUOLIX_DB_PASSWORD", "p");
    ::testing::internal::CaptureStderr();
    route = read_asterisk_db();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(route.port, 5432);
    EXPECT_EQ(route.password, "p");
}

TEST(DbClient, RunsWorkOnThePoolAndTurnsFailuresIntoErrors) {
    TestDatabase database;
    auto client = DbClient::connect(database.conninfo(), 2);
    ASSERT_TRUE(client) << client.error().text();
    run_task([&]() -> Task<> {
        auto sum = co_await (*client)->run([](pqxx::connection& c) {
            pqxx::nontransaction work(c);
            return work.exec_params1("SELECT $1::int + 1", 41)[0].as<int>();
        });
        EXPECT_TRUE(sum);
        EXPECT_EQ(*sum, 42);
        auto broken = co_await (*client)->run([](pqxx::connection& c) {
            pqxx::nontransaction work(c);
            work.exec("SELECT * FROM no_such_table");
        });
        EXPECT_FALSE(broken);
        EXPECT_EQ(broken.error().kind(), Error::Kind::database);
        EXPECT_NE(broken.error().text().find("no_such_table"), std::string::npos);
        EXPECT_EQ(broken.error().text().find('\n'), std::string::npos) << "one line";
    });
}

// A statement run as prepared is parsed once on each connection and bound every time after,
// under a name its text gives on every connection; a table made anew under it (as a restore does)
// is found again, not left to the old plan.
TEST(PreparedStatements, ParsedOnceOnEachConnectionAndFollowTheTables) {
    TestDatabase database;
    constexpr const char* sql = "SELECT count(*) AS n FROM prepared_things WHERE kind = $1";
    StatementTraceFile trace;
    pqxx::connection first(database.conninfo());
    pqxx::nontransaction(first).exec0("CREATE TABLE prepared_things (kind text)");
    first.trace(trace.file());
    for (const char* kind : {"a", "b", "a"}) {
        pqxx::nontransaction work(first);
        EXPECT_EQ(exec_prepared_sql(work, sql, kind)[0]["n"].as<int>(), 0) << kind;
    }
    pqxx::nontransaction(first).exec0(
        "DROP TABLE prepared_things; CREATE TABLE prepared_things (kind text); INSERT INTO prepared_things VALUES ('a')");
    {
        pqxx::nontransaction work(first);
        EXPECT_EQ(exec_prepared_sql(work, sql, "a")[0]["n"].as<int>(), 1);
    }
    first.trace(nullptr);
    const std::string sent = trace.text();
    const std::string name = prepared_name(sql);
    EXPECT_EQ(count_of(sent, "\tParse\t \"" + name + "\""), 1u) << sent;
    EXPECT_EQ(count_of(sent, "\tBind\t \"\" \"" + name + "\""), 4u) << sent;

    pqxx::connection second(database.conninfo());
    pqxx::nontransaction work(second);
    EXPECT_EQ(exec_prepared_sql(work, sql, "a")[0]["n"].as<int>(), 1);
    EXPECT_NE(prepared_name("SELECT 1"), name);
}

// The pool opens its first connection at once and the others only when work finds every open
// one busy, never more than it was given; one that cannot be opened fails that work alone.
TEST(DbClient, OpensConnectionsAsWorkNeedsThemUpToItsSize) {
    TestDatabase database;
    auto client = DbClient::connect(database.conninfo() + " application_name=growing_pool", 2);
    ASSERT_TRUE(client) << client.error().text();
    pqxx::connection cluster(testing::test_cluster_conninfo());
    auto open_connections = [&] {
        pqxx::nontransaction work(cluster);
        return work.exec1("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'growing_pool'")[0].as<int>();
    };
    EXPECT_EQ(open_connections(), 1) << "one at first";

    // Three pieces of work at once: the first two hold their connections until both have one.
    std::latch both_inside(2);
    auto hold = [&](pqxx::connection&) { both_inside.arrive_and_wait(); };
    auto quick = [](pqxx::connection& c) { pqxx::nontransaction(c).exec("SELECT 1"); };
    std::vector<std::thread> threads;
    threads.emplace_back([&] { EXPECT_TRUE((*client)->run_now(hold)); });
    threads.emplace_back([&] { EXPECT_TRUE((*client)->run_now(hold)); });
    threads.emplace_back([&] { EXPECT_TRUE((*client)->run_now(quick)); });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(open_connections(), 2) << "a second for work that found the first busy, and no third";

    std::vector<std::string> reported;
    (*client)->set_on_lost([&](const std::string& error) { reported.push_back(error); });
    auto db = DbClient::connect(database.conninfo() + " application_name=refused_pool", 2);
    ASSERT_TRUE(db);
    (*db)->set_on_lost([&](const std::string& error) { reported.push_back(error); });
    pqxx::nontransaction(cluster).exec("ALTER DATABASE " + cluster.quote_name(database.name()) +
                                       " ALLOW_CONNECTIONS false");
    std::latch held(1);
    std::latch second_tried(1);
    std::thread holder([&] {
        auto wait = [&](pqxx::connection&) {
            held.count_down();
            second_tried.wait();
        };
        EXPECT_TRUE((*db)->run_now(wait));
    });
    held.wait();
    // The first connection is held, so this work needs a second, and the database says no.
    auto failed = (*db)->run_now(quick);
    second_tried.count_down();
    holder.join();
    EXPECT_FALSE(failed);
    if (!failed) EXPECT_EQ(failed.error().kind(), Error::Kind::database);
    EXPECT_TRUE((*db)->run_now(quick)) << "the connection it has still works";
    EXPECT_TRUE(reported.empty()) << "no connection was lost";
    pqxx::nontransaction(cluster).exec("ALTER DATABASE " + cluster.quote_name(database.name()) +
                                       " ALLOW_CONNECTIONS true");
}

TEST(DbClient, UnreachableDatabaseIsAnError) {
    auto client = DbClient::connect("host=127.0.0.1 port=1 dbname=x user=x connect_timeout=2");
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().kind(), Error::Kind::database);
}

TEST(DbClient, ConnectsWithoutTlsUnlessTheStringAsks) {
    EXPECT_EQ(conninfo_without_tls("host=a"), "host=a sslmode=disable");
    EXPECT_EQ(conninfo_without_tls("host=a sslmode=require"), "host=a sslmode=require");
}

TEST(DbClient, ALostConnectionIsReportedOnceThroughTheHook) {
    TestDatabase database;
    auto client = DbClient::connect(database.conninfo() + " application_name=lost_test", 1);
    ASSERT_TRUE(client);
    std::vector<std::string> reported;
    (*client)->set_on_lost([&](const std::string& error) { reported.push_back(error); });
    database.execute(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'lost_test'");
    auto probe = [](pqxx::connection& c) {
        pqxx::nontransaction work(c);
        work.exec("SELECT 1");
    };
    EXPECT_FALSE((*client)->run_now(probe));
    EXPECT_FALSE((*client)->run_now(probe)) << "a broken connection stays broken";
    EXPECT_EQ(reported.size(), 1u);
}

}  // namespace
}  // namespace quolix
