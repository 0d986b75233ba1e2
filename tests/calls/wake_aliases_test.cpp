#include "calls/wake_aliases.hpp"

#include <gtest/gtest.h>

#include "support/run_task.hpp"
#include "support/test_state.hpp"

namespace quolix::calls {
namespace {

using namespace std::chrono_literals;
using quolix::testing::run_task;
using quolix::testing::TestState;

// Contact URIs as Asterisk's realtime driver stores them: every ";" written "^3B".
constexpr const char* contact_a = "sip:101@10.0.0.5:5072^3Btransport=udp^3Bpn-prid=alias-a^3Bpn-provider=apns";
constexpr const char* contact_b = "sip:101@10.0.0.6:5072^3Bpn-prid=alias-b";
constexpr const char* contact_caps = "sip:102@10.0.0.7:5072^3BPN-PRID=alias-caps";
constexpr const char* contact_empty = "sip:101@10.0.0.5:5072^3Bpn-prid=";

struct WakeAliases : ::testing::Test {
    WakeAliases() {
        t.database.execute(
            "INSERT INTO endpoints (extension, secret) VALUES ('101', 's'), ('102', 's'), ('103', 's')");
    }

    void add_contact(const std::string& id, const std::string& endpoint, const std::optional<std::string>& uri,
                     long long expires) {
        t.database.execute("INSERT INTO ps_contacts (id, endpoint, uri, expiration_time) VALUES ('" + id + "', '" +
                           endpoint + "', " + (uri ? "'" + *uri + "'" : "NULL") + ", " + std::to_string(expires) + ")");
    }

    // The stored aliases as "extension=alias", by extension.
    std::string stored() {
        return t.database.first_text(
            "SELECT coalesce(string_agg(extension || '=' || alias, ' ' ORDER BY extension), '') FROM wake_aliases");
    }

    std::optional<std::string> contact_of(const std::string& extension) {
        std::optional<std::string> uri;
        run_task([&]() -> Task<> { uri = co_await read_contact_uri(*t.state->db, extension); });
        return uri;
    }

    std::optional<std::string> store(const std::string& extension, std::optional<std::string> contact) {
        std::optional<std::string> alias;
        run_task([&]() -> Task<> { alias = co_await store_wake_alias(*t.state->db, extension, contact); });
        return alias;
    }

    void refresh(std::size_t passes) {
        run_task([&]() -> Task<> { co_await refresh_wake_aliases(t.state->db, {.every = 1ms, .passes = passes}); });
    }

    TestState t;
};

TEST_F(WakeAliases, TheNewestContactIsRead) {
    EXPECT_EQ(contact_of("101"), std::nullopt);
    add_contact("old", "101", contact_a, 1000);
    add_contact("new", "101", contact_b, 2000);
    add_contact("other", "102", contact_caps, 3000);
    EXPECT_EQ(contact_of("101"), contact_b);
    add_contact("unknown-expiry", "101", "sip:101@x", 0);
    t.database.execute("UPDATE ps_contacts SET expiration_time = NULL WHERE id = 'unknown-expiry'");
    EXPECT_EQ(contact_of("101"), contact_b) << "a contact without an expiration is never the newest";
    add_contact("newest-without-uri", "103", std::nullopt, 5000);
    EXPECT_EQ(contact_of("103"), std::nullopt);
}

TEST_F(WakeAliases, AnAliasComesFromTheContactOrElseFromTheStore) {
    struct Case {
        const char* name;
        std::optional<std::string> contact;
        std::optional<std::string> want;
        const char* stored_after;
    } cases[] = {
        {"nothing known", std::nullopt, std::nullopt, ""},
        {"a contact with an alias stores it", contact_a, "alias-a", "101=alias-a"},
        {"no contact gives the stored one", std::nullopt, "alias-a", "101=alias-a"},
        {"an empty pn-prid gives the stored one and leaves it", contact_empty, "alias-a", "101=alias-a"},
        {"a contact without the parameter gives the stored one", "sip:101@10.0.0.5", "alias-a", "101=alias-a"},
        {"a new alias replaces the stored one", contact_b, "alias-b", "101=alias-b"},
        {"a key in capitals is read all the same", "sip:101@h^3BPn-Prid=alias-c", "alias-c", "101=alias-c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store("101", c.contact), c.want) << c.name;
        EXPECT_EQ(stored(), c.stored_after) << c.name;
    }
}

TEST_F(WakeAliases, StoringRenewsWhenTheAliasWasSeen) {
    EXPECT_EQ(store("101", contact_a), "alias-a");
    t.database.execute("UPDATE wake_aliases SET seen_at = now() - interval '3 days'");
    EXPECT_EQ(store("101", std::nullopt), "alias-a");
    EXPECT_EQ(t.database.first_text("SELECT seen_at < now() - interval '1 day' FROM wake_aliases"), "t")
        << "reading the stored alias writes nothing";
    EXPECT_EQ(store("101", contact_a), "alias-a");
    EXPECT_EQ(t.database.first_text("SELECT seen_at > now() - interval '1 minute' FROM wake_aliases"), "t");
}

TEST_F(WakeAliases, AnAliasThatCannotBeStoredIsStillUsed) {
    EXPECT_EQ(store("999", "sip:999@h^3Bpn-prid=alias-z"), "alias-z") << "no such extension: the insert fails";
    EXPECT_EQ(stored(), "");
}

TEST_F(WakeAliases, ForgettingRemovesTheAliasAndSaysSo) {
    EXPECT_EQ(store("101", contact_a), "alias-a");
    EXPECT_EQ(store("102", contact_caps), "alias-caps");
    ::testing::internal::CaptureStdout();
    run_task([&]() -> Task<> { co_await forget_wake_alias(*t.state->db, "101"); });
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "wake      101 alias retired by the wake service, forgotten\n");
    EXPECT_EQ(stored(), "102=alias-caps");
}

TEST_F(WakeAliases, TheRefreshLearnsLowerCaseKeysAndNeverForgets) {
    add_contact("a", "101", contact_a, 1000);
    add_contact("caps", "102", contact_caps, 1000);
    add_contact("empty", "103", "sip:103@h^3Bpn-prid=", 1000);
    add_contact("stranger", "999", "sip:999@h^3Bpn-prid=alias-z", 1000);
    refresh(1);
    EXPECT_EQ(stored(), "101=alias-a") << "capitals, an empty value and an unknown extension store nothing";

    // The phone sleeps: its contact expires, and the next pass keeps what it learned.
    t.database.execute("DELETE FROM ps_contacts WHERE id = 'a'");
    refresh(2);
    EXPECT_EQ(stored(), "101=alias-a");
    EXPECT_EQ(store("101", contact_of("101")), "alias-a") << "a wake-up still finds it";

    // It registers again with a new alias.
    add_contact("a2", "101", contact_b, 2000);
    refresh(1);
    EXPECT_EQ(stored(), "101=alias-b");
}

}  // namespace
}  // namespace quolix::calls
