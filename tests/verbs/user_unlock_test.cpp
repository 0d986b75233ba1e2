// "user unlock" run as a process: the refusals it forgets and the ones it leaves.

#include <gtest/gtest.h>

#include "verb_fixture.hpp"

namespace quolix {
namespace {

using testing::VerbTest;

using UserUnlock = VerbTest;

// Refusals as the sign-in counts them: by refusal name and by counting key.
constexpr const char* refusals_sql = R"(
    INSERT INTO sign_in_refusals (username, address) VALUES
        ('anna', '192.0.2.7'), ('anna', '2001:db8:1:2::/64'), ('anna', '2001:db8:1:2::/64'),
        ('Anna', '192.0.2.8'), ('bert', '2001:db8:1:3::/64'), ('bert', '192.0.2.7');
)";

// Each case starts from the same six refusals, so what should be left can be read off
// refusals_sql. Unlocking anna takes the three rows spelled 'anna' and leaves 'Anna', because a
// name is matched letter by letter. An address is first turned into its counting key:
// 2001:db8:1:2:aa:bb:cc:dd becomes 2001:db8:1:2::/64 and takes two rows, whoever's name they
// carry.
TEST_F(UserUnlock, ForgetsTheRefusalsOfOneNameOrOneCountingKey) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::string err;
        // Sorted by bytes, so 'Anna' comes before 'anna' and '192' before '2001'. A refusal stored
        // twice is listed twice.
        std::string left;  // the refusals still there, as username@address
    } cases[] = {
        {"a name, exactly as written", {"user", "unlock", "anna"}, "anna can try again now; 3 refusals forgotten\n",
         "Anna@192.0.2.8,bert@192.0.2.7,bert@2001:db8:1:3::/64"},
        {"a name with no refusals", {"user", "unlock", "bert"}, "bert can try again now; 2 refusals forgotten\n",
         "Anna@192.0.2.8,anna@192.0.2.7,anna@2001:db8:1:2::/64,anna@2001:db8:1:2::/64"},
        {"a user with no refusals", {"user", "unlock", "carl"}, "carl can try again now; 0 refusals forgotten\n",
         "Anna@192.0.2.8,anna@192.0.2.7,anna@2001:db8:1:2::/64,anna@2001:db8:1:2::/64,bert@192.0.2.7,"
         "bert@2001:db8:1:3::/64"},
        {"an IPv6 address forgets its network; extra words ignored",
         {"user", "unlock", "--address", "2001:db8:1:2:aa:bb:cc:dd", "extra"},
         "2001:db8:1:2::/64 can try again now; 2 refusals forgotten\n",
         "Anna@192.0.2.8,anna@192.0.2.7,bert@192.0.2.7,bert@2001:db8:1:3::/64"},
        {"an IPv4 address", {"user", "unlock", "--address", "192.0.2.7"},
         "192.0.2.7 can try again now; 2 refusals forgotten\n",
         "Anna@192.0.2.8,anna@2001:db8:1:2::/64,anna@2001:db8:1:2::/64,bert@2001:db8:1:3::/64"},
        {"an IPv4-mapped address counts as IPv4", {"user", "unlock", "--address", "::ffff:192.0.2.8"},
         "192.0.2.8 can try again now; 1 refusals forgotten\n",
         "anna@192.0.2.7,anna@2001:db8:1:2::/64,anna@2001:db8:1:2::/64,bert@192.0.2.7,bert@2001:db8:1:3::/64"},
    };
    migrate();
    // carl has an account and no refusals. That separates a known user with nothing to forget
    // (status 0, count 0) from a name nobody has, which fails with status 1.
    database.execute("INSERT INTO users (username, password_hash) VALUES ('anna', 'x'), ('bert', 'x'), ('carl', 'x')");
    for (const auto& c : cases) {
        // Without this, the rows the previous case left would add to the six inserted next, and
        // both the count and the remainder would be wrong.
        database.execute("DELETE FROM sign_in_refusals;");
        database.execute(refusals_sql);
        auto result = verb(c.words);
        EXPECT_EQ(result.status, 0) << c.name;
        // The sentence goes to standard error even when the verb succeeds, so standard output must
        // stay empty.
        EXPECT_EQ(result.out, "") << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
        EXPECT_EQ(value("SELECT string_agg(username || '@' || address, ',' ORDER BY username COLLATE \"C\", "
                        "address COLLATE \"C\") FROM sign_in_refusals"),
                  c.left)
            << c.name;
    }
}

// There is no migrate() here on purpose: the schema starts empty and the verb itself has to create
// the tables.
TEST_F(UserUnlock, MigratesAFreshDatabaseFirstAndFailsForANameThatIsNobodys) {
    auto result = verb({"user", "unlock", "nosuchuser"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.err, "Error: \"There is no user called nosuchuser, so there is nobody to unlock.\"\n");
    // On a missing table this query would throw instead of giving "0", so the two counts also
    // prove that the migrations ran.
    EXPECT_EQ(value("SELECT count(*) FROM sign_in_refusals"), "0");
    EXPECT_EQ(value("SELECT count(*) FROM users"), "0") << "migrated, and nobody made";
}

// One of the six refusals is for 'Anna', but the only account is 'anna'. The verb refuses before
// it deletes anything, so all six rows are still there.
TEST_F(UserUnlock, ANameOnlyAsTypedIsNobodysAndItsRefusalsStay) {
    migrate();
    database.execute("INSERT INTO users (username, password_hash) VALUES ('anna', 'x')");
    database.execute(refusals_sql);
    auto result = verb({"user", "unlock", "Anna"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error: \"There is no user called Anna, so there is nobody to unlock.\"\n");
    EXPECT_EQ(value("SELECT count(*) FROM sign_in_refusals"), "6");
}

}  // namespace
}  // namespace quolix
