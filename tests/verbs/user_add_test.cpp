// "user add" run as a process: the password from standard input, the row it leaves, the
// sessions and pairings it ends, and its refusals.

#include <gtest/gtest.h>

#include <regex>

#include "credentials/passwords.hpp"
#include "verb_fixture.hpp"

namespace quolix {
namespace {

using testing::nowhere_db;
using testing::VerbTest;

using UserAdd = VerbTest;

// The parameters are fixed along with the form. Salt and hash are base64 without padding: 22
// characters hold a salt of 16 bytes (128 bits at 6 a character, rounded up) and 43 hold a hash of
// 32 bytes. A change of the hashing cost or of these lengths has to be made here too.
const std::regex argon2id_form(R"(\$argon2id\$v=19\$m=19456,t=2,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43})");

// Each case adds another user to the same database, and the verb creates the tables on the first
// run. The length counts characters and not bytes: the password of gus is four letters of two
// bytes each and eight of one, 16 bytes but exactly twelve characters, and is accepted.
TEST_F(UserAdd, StoresTheFirstLineOfInputAsAnArgon2idHash) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::string input;
        std::string user;
        std::string password;  // what the stored hash must accept
        bool admin;
    } cases[] = {
        {"plain user, line feed", {"user", "add", "anna"}, "a long enough pass\n", "anna", "a long enough pass", false},
        {"carriage return and line feed both go", {"user", "add", "bert"}, "a long enough pass\r\n", "bert",
         "a long enough pass", false},
        {"blanks around belong to the password", {"user", "add", "carl"}, "  twelve ch  \n", "carl", "  twelve ch  ",
         false},
        {"no line end at all", {"user", "add", "dora"}, "exactly12chr", "dora", "exactly12chr", false},
        {"only the first line is read", {"user", "add", "emil"}, "first line pass\nsecond line\n", "emil",
         "first line pass", false},
        {"--admin after the name", {"user", "add", "fay", "--admin"}, "a long enough pass\n", "fay",
         "a long enough pass", true},
        {"--admin right after add is the name", {"user", "add", "--admin"}, "a long enough pass\n", "--admin",
         "a long enough pass", true},
        {"twelve characters in more bytes", {"user", "add", "gus"}, "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F" "abcdefgh\n",
         "gus", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F" "abcdefgh", false},
    };
    for (const auto& c : cases) {
        auto result = verb(c.words, c.input);
        EXPECT_EQ(result.status, 0) << c.name << ": " << result.err;
        EXPECT_EQ(result.out, "") << c.name << ": nothing was asked to be produced";
        // A new user gets the same sentence as one being reset, including the part about being
        // signed out.
        EXPECT_EQ(result.err, "user " + c.user + " can now sign in" + (c.admin ? " and administer" : "") +
                                  ", is signed out wherever they were, and has to pair their phones again\n")
            << c.name;

        pqxx::result rows = query("SELECT password_hash, is_admin FROM users WHERE username = $1", c.user);
        ASSERT_EQ(rows.size(), 1u) << c.name;
        const std::string hash = rows[0]["password_hash"].as<std::string>();
        // The form is checked apart from the password, because a hash made with other parameters
        // could still verify.
        EXPECT_TRUE(std::regex_match(hash, argon2id_form)) << c.name << ": " << hash;
        EXPECT_TRUE(verify_password(hash, c.password)) << c.name;
        // If the carriage return of a "\r\n" ending had been hashed along, this longer password
        // would be the one accepted.
        EXPECT_FALSE(verify_password(hash, c.password + "\r")) << c.name;
        EXPECT_EQ(rows[0]["is_admin"].as<bool>(), c.admin) << c.name;
        EXPECT_EQ(result.err.find(c.password), std::string::npos) << c.name << ": the password is never printed";
    }
}

TEST_F(UserAdd, ResettingKeepsAnAdministratorAndSignsTheUserOutEverywhere) {
    migrate();
    // Both users get a session and a paired phone. Only anna is reset, so bert's rows show that
    // nothing is ended or changed beyond the user named.
    database.execute(R"(
        INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'old', true), ('bert', 'old', false);
        INSERT INTO sessions (fingerprint, user_id, expires_at)
            SELECT 'session-' || username, id, now() + interval '1 day' FROM users;
        INSERT INTO app_tokens (fingerprint, user_id, label) SELECT 'phone-' || username, id, 'x' FROM users;
    )");
    // Kept to show that the row was updated in place: deleting and inserting it again would give
    // another id.
    const std::string anna_id = value("SELECT id FROM users WHERE username = 'anna'");

    // Run without --admin on purpose: leaving the flag out must not take the right away from an
    // administrator.
    auto result = verb({"user", "add", "anna"}, "a brand new password\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err,
              "user anna can now sign in and administer, is signed out wherever they were, and has to pair their "
              "phones again\n");

    EXPECT_EQ(value("SELECT id FROM users WHERE username = 'anna'"), anna_id) << "the same user, reset";
    EXPECT_EQ(value("SELECT is_admin FROM users WHERE username = 'anna'"), "t") << "an administrator stays one";
    EXPECT_TRUE(verify_password(value("SELECT password_hash FROM users WHERE username = 'anna'"),
                                "a brand new password"));
    // The aggregate runs over the whole table, so this one text shows both that anna's session is
    // gone and that bert's is still there.
    EXPECT_EQ(value("SELECT string_agg(fingerprint, ',') FROM sessions"), "session-bert");
    EXPECT_EQ(value("SELECT string_agg(fingerprint, ',') FROM app_tokens"), "phone-bert");
    EXPECT_EQ(value("SELECT password_hash FROM users WHERE username = 'bert'"), "old");

    // Asked for, the flag is set on an existing user too.
    result = verb({"user", "add", "bert", "--admin"}, "another long password\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(value("SELECT is_admin FROM users WHERE username = 'bert'"), "t");
}

// The cases sit just under the limit of twelve. Four letters of two bytes and seven of one make 15
// bytes but eleven characters, so counting bytes would let them through. In "elevenchars\r\n" the
// carriage return would be the twelfth character if it were not removed before counting. An empty
// line and no input at all end in the same refusal.
TEST_F(UserAdd, ShortPasswordsAreRefusedBeforeTheDatabase) {
    // The database points nowhere: a verb that tried to connect would fail differently.
    struct Case {
        const char* name;
        std::string input;
    } cases[] = {
        {"eleven characters", "elevenchars\n"},
        {"eleven characters in more than twelve bytes", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F" "abcdefg\n"},
        {"twelve with the line end counted", "elevenchars\r\n"},
        {"empty line", "\n"},
        {"no input at all", ""},
    };
    for (const auto& c : cases) {
        auto result = verb({"user", "add", "anna"}, c.input, nowhere_db);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.out, "") << c.name;
        // The same sentence for each case, and no word about the connection, which shows that the
        // length is checked first.
        EXPECT_EQ(result.err, "Error: \"a password under twelve characters is not worth storing\"\n") << c.name;
    }
    // And with a real database nothing is written either.
    auto result = verb({"user", "add", "anna"}, "elevenchars\n");
    EXPECT_EQ(result.status, 1);
    // The fixture's database can be reached, so the missing table comes from the refusal and not
    // from a failed connection.
    EXPECT_EQ(value("SELECT count(*) FROM pg_tables WHERE tablename = 'users'"), "0") << "not even migrated";
}

TEST_F(UserAdd, ADatabaseThatCannotBeReachedIsTheVerbsError) {
    // The password is long enough to pass the length check, so the verb gets as far as connecting.
    auto result = verb({"user", "add", "anna"}, "a long enough pass\n", nowhere_db);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // Only the beginning is compared, since what follows the colon is the reason for the failed
    // connection and its wording is not fixed here.
    EXPECT_TRUE(result.err.starts_with(
        "Error: \"could not reach the database that QUOLIX_DB names (host 127.0.0.1, port 1, database nowhere): "))
        << result.err;
    EXPECT_EQ(result.err.find("a long enough pass"), std::string::npos);

    // With QUOLIX_DB set nowhere the sentence says so, names the file looked in, and tells what to do.
    auto unset = testing::run_process({testing::quolix_binary(), "user", "add", "anna"},
                             {{"QUOLIX_DB", std::nullopt}, {"QUOLIX_ENV_FILE", "/nonexistent/quolix.env"}},
                             "a long enough pass\n");
    // The variable is removed from the environment and the file named does not exist, so both
    // places the verb looks in are empty and both must be mentioned.
    EXPECT_EQ(unset.status, 1);
    EXPECT_NE(unset.err.find("QUOLIX_DB is set neither in the environment nor in /nonexistent/quolix.env"),
              std::string::npos)
        << unset.err;
    EXPECT_NE(unset.err.find("set QUOLIX_DB to the database's connection string"), std::string::npos) << unset.err;
    EXPECT_EQ(unset.err.find("velrom"), std::string::npos) << "no password in the sentence";
}

}  // namespace
}  // namespace quolix
