/*
 * Checks how settings are stored and read back, against a test database made for each test. The
 * first test runs the migrations and then reads, upserts and lists rows by family on one
 * connection, each step building on the rows before it. The second skips the migrations, so its
 * queries meet no table.
 */
#include "core/settings.hpp"

#include <gtest/gtest.h>

#include "core/migrations.hpp"
#include "support/run_task.hpp"
#include "support/test_database.hpp"

namespace quolix {
namespace {

using testing::run_task;
using testing::TestDatabase;

TEST(Settings, ReadByKeyAndFamilyAndUpsert) {
    TestDatabase database;
    auto client = DbClient::connect(database.conninfo(), 1);
    ASSERT_TRUE(client);
    DbClient& db = **client;
    run_task([&]() -> Task<> {
        auto migrated = co_await run_migrations(db);
        // EXPECT and not ASSERT: a failed ASSERT leaves by a plain return, which a coroutine may
        // not contain.
        EXPECT_TRUE(migrated);

        EXPECT_EQ(co_await read_setting(db, "no_such_key"), std::nullopt);
        EXPECT_EQ(co_await read_setting(db, "record_calls"), "none") << "seeded";

        EXPECT_TRUE(co_await write_setting(db, "mail_host", "smtp.example"));
        EXPECT_TRUE(co_await write_setting(db, "mail_host", "mail.example"));
        EXPECT_EQ(co_await read_setting(db, "mail_host"), "mail.example");
        EXPECT_TRUE(co_await write_setting(db, "mail_port", "587"));
        EXPECT_TRUE(co_await write_setting(db, "report_when", "weekly"));

        auto mail = co_await read_settings(db, SettingFamily::mail);
        // Sorted here so that the comparison does not depend on the order in which the rows come
        // back.
        std::sort(mail.begin(), mail.end(), [](auto& a, auto& b) { return a.key < b.key; });
        EXPECT_EQ(mail, (std::vector<Setting>{{"mail_host", "mail.example"}, {"mail_port", "587"}}));
        auto report = co_await read_settings(db, SettingFamily::report);
        EXPECT_EQ(report, (std::vector<Setting>{{"report_when", "weekly"}}));
        auto all = co_await read_settings(db, SettingFamily::all);
        // At least the seeded record_calls and the three keys written above; a lower bound lets
        // migrations seed more.
        EXPECT_GE(all.size(), 4u);

        EXPECT_TRUE(co_await add_setting_if_absent(db, "first_steps_password_changed", "yes"));
        // True although nothing is written: a key that is already there counts as success.
        EXPECT_TRUE(co_await add_setting_if_absent(db, "first_steps_password_changed", "no"));
        EXPECT_EQ(co_await read_setting(db, "first_steps_password_changed"), "yes") << "the first row stays";
    });
}

TEST(Settings, UnreachableDatabaseReadsAsNotSet) {
    TestDatabase database;
    auto client = DbClient::connect(database.conninfo(), 1);
    ASSERT_TRUE(client);
    run_task([&]() -> Task<> {
        // No migrations: the table is missing, which reads like a database that did not answer.
        EXPECT_EQ(co_await read_setting(**client, "sip_domain"), std::nullopt);
        EXPECT_TRUE((co_await read_settings(**client, SettingFamily::all)).empty());
    });
}

}  // namespace
}  // namespace quolix
