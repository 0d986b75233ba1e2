#include "credentials/pairing.hpp"

#include <gtest/gtest.h>

#include <set>

#include "core/migrations.hpp"
#include "credentials/tokens.hpp"
#include "support/run_task.hpp"
#include "support/test_database.hpp"

namespace quolix {
namespace {

using testing::run_task;
using testing::TestDatabase;

TEST(Pairing, StoresTheFingerprintOfANewTokenForAKnownUserOnly) {
    TestDatabase database;
    auto client = DbClient::connect(database.conninfo(), 1);
    ASSERT_TRUE(client);
    DbClient& db = **client;
    std::vector<PairedPhone> phones;
    run_task([&]() -> Task<> {
        EXPECT_TRUE(co_await run_migrations(db));
        database.execute("INSERT INTO users (username, password_hash) VALUES ('anna', ''), ('bert', '')");

        for (const char* name : {"nobody", "Anna", "anna "}) {
            auto none = co_await pair_phone(db, name, "label");
            EXPECT_TRUE(none && !*none) << name << ": the name is taken exactly as written";
        }
        for (int i = 0; i < 2; ++i) {
            auto paired = co_await pair_phone(db, "anna", "from a test");
            EXPECT_TRUE(paired && *paired);
            if (paired && *paired) phones.push_back(**paired);
        }
    });

    ASSERT_EQ(phones.size(), 2u);
    EXPECT_NE(phones[0].token, phones[1].token);
    pqxx::connection connection(database.conninfo());
    pqxx::nontransaction work(connection);
    pqxx::result rows = work.exec(
        "SELECT t.fingerprint, t.label, u.username FROM app_tokens t JOIN users u ON u.id = t.user_id "
        "ORDER BY t.created_at, t.fingerprint");
    ASSERT_EQ(rows.size(), 2u) << "nothing stored for the names that were not found";
    std::set<std::string> stored;
    for (const auto& row : rows) {
        EXPECT_EQ(row["label"].as<std::string>(), "from a test");
        EXPECT_EQ(row["username"].as<std::string>(), "anna");
        stored.insert(row["fingerprint"].as<std::string>());
    }
    for (const auto& phone : phones) {
        EXPECT_EQ(phone.fingerprint, fingerprint_token(phone.token));
        EXPECT_EQ(stored.count(phone.fingerprint), 1u);
        EXPECT_EQ(stored.count(phone.token), 0u) << "the token itself is never stored";
    }
}

TEST(Pairing, AFailingStatementIsADatabaseError) {
    TestDatabase database;
    auto client = DbClient::connect(database.conninfo(), 1);
    ASSERT_TRUE(client);
    run_task([&]() -> Task<> {
        // No migrations: there is no users table.
        auto paired = co_await pair_phone(**client, "anna", "label");
        EXPECT_FALSE(paired);
        if (!paired) EXPECT_EQ(paired.error().kind(), Error::Kind::database);
    });
}

}  // namespace
}  // namespace quolix
