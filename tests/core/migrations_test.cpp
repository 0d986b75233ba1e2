#include "core/migrations.hpp"

#include <future>

#include <gtest/gtest.h>

#include "support/test_database.hpp"

namespace quolix {
namespace {

using testing::TestDatabase;

std::vector<std::string> all_versions() {
    std::vector<std::string> versions;
    for (const auto& m : migration_list()) versions.emplace_back(m.version);
    return versions;
}

long count(pqxx::connection& c, const std::string& sql) {
    pqxx::nontransaction work(c);
    return work.exec(sql)[0][0].as<long>();
}

TEST(Migrations, ListIsInOrderFromInitialToTheLast) {
    auto versions = all_versions();
    ASSERT_FALSE(versions.empty());
    EXPECT_EQ(versions.front(), "0001_initial");
    EXPECT_TRUE(std::is_sorted(versions.begin(), versions.end()));
}

TEST(Migrations, FreshDatabaseGetsEveryMigrationOnceAndASecondRunNothing) {
    TestDatabase database;
    pqxx::connection c(database.conninfo());
    auto first = apply_migrations(c);
    ASSERT_TRUE(first) << first.error().text();
    EXPECT_EQ(*first, all_versions());
    auto second = apply_migrations(c);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->empty());
    EXPECT_EQ(count(c, "SELECT count(*) FROM schema_migrations"), static_cast<long>(all_versions().size()));
    EXPECT_EQ(count(c, "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND database = (SELECT oid FROM pg_database WHERE datname = current_database())"), 0) << "lock released";
}

TEST(Migrations, TwoMigratorsStartedTogetherBothSucceed) {
    TestDatabase database;
    auto migrate = [&] {
        pqxx::connection c(database.conninfo());
        return apply_migrations(c);
    };
    auto one = std::async(std::launch::async, migrate);
    auto two = std::async(std::launch::async, migrate);
    auto a = one.get();
    auto b = two.get();
    ASSERT_TRUE(a) << a.error().text();
    ASSERT_TRUE(b) << b.error().text();
    EXPECT_EQ(a->size() + b->size(), all_versions().size()) << "each migration applied exactly once";
}

TEST(Migrations, AFailingMigrationLeavesNoTraceAndReleasesTheLock) {
    TestDatabase database;
    // An object in the way of the first migration makes it fail part-way.
    database.execute("CREATE TABLE users (blocking int)");
    pqxx::connection c(database.conninfo());
    auto result = apply_migrations(c);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().text().find("users"), std::string::npos) << result.error().text();
    EXPECT_EQ(count(c, "SELECT count(*) FROM schema_migrations"), 0);
    EXPECT_EQ(count(c, "SELECT count(*) FROM pg_tables WHERE tablename = 'endpoints'"), 0);
    EXPECT_EQ(count(c, "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND database = (SELECT oid FROM pg_database WHERE datname = current_database())"), 0);
    // The connection is usable again: the failed batch's transaction was closed.
    EXPECT_EQ(count(c, "SELECT 1"), 1);
}

TEST(Migrations, UnknownRecordedVersionsAreLeftAlone) {
    TestDatabase database;
    pqxx::connection c(database.conninfo());
    ASSERT_TRUE(apply_migrations(c));
    {
        pqxx::nontransaction work(c);
        work.exec("INSERT INTO schema_migrations (version) VALUES ('9999_from_the_future')");
    }
    auto again = apply_migrations(c);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->empty());
    EXPECT_EQ(count(c, "SELECT count(*) FROM schema_migrations WHERE version = '9999_from_the_future'"), 1);
}

// A database migrated by a newer release: the versions this program does not carry are found, in
// their order, and said with the way back.
TEST(Migrations, VersionsOfANewerReleaseAreFoundAndSaid) {
    TestDatabase database;
    pqxx::connection c(database.conninfo());
    auto none_yet = find_newer_migrations(c);
    ASSERT_TRUE(none_yet) << none_yet.error().text();
    EXPECT_TRUE(none_yet->empty()) << "a database without the record holds nothing newer";
    ASSERT_TRUE(apply_migrations(c));
    EXPECT_EQ(find_newer_migrations(c).value(), std::vector<std::string>{}) << "this release's own schema";
    {
        pqxx::nontransaction work(c);
        work.exec("INSERT INTO schema_migrations (version) VALUES ('9999_from_the_future'), ('0069_next_one')");
    }
    const std::vector<std::string> want = {"0069_next_one", "9999_from_the_future"};
    EXPECT_EQ(find_newer_migrations(c).value(), want);
    EXPECT_EQ(describe_newer_schema(want),
              "the database was migrated by a newer quolix than this one: it holds 2 migrations this one does not "
              "know (0069_next_one, 9999_from_the_future), so this one may read or write it wrongly. Run the newer "
              "release again, or go back as docs/deploying.md says: restore the backup written before the upgrade");
    EXPECT_NE(describe_newer_schema({"0069_next_one"}).find("1 migration this one"), std::string::npos);
}

}  // namespace
}  // namespace quolix
