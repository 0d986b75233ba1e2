// "plugin" run as a process: the token shown once, the fingerprint and scopes it leaves, and
// its refusal of unknown scopes.

#include <gtest/gtest.h>

#include "credentials/tokens.hpp"
#include "verb_fixture.hpp"

namespace quolix {
namespace {

using testing::nowhere_db;
using testing::ProcessResult;
using testing::VerbTest;

using Plugin = VerbTest;

// The token of a verb's standard output, checked for its form.
std::string printed_token(const ProcessResult& result) {
    // These checks record a failure without ending the test, and substr(0, ...) accepts output
    // that is too short, so the caller gets a string back in any case. The one character beyond
    // token_length is the line feed checked next.
    EXPECT_EQ(result.out.size(), token_length + 1) << result.out;
    EXPECT_TRUE(result.out.ends_with("\n"));
    std::string token = result.out.substr(0, token_length);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    return token;
}

// The cases share one database, so rows of earlier cases stay and each query picks its own by
// name. Nothing is migrated beforehand: the verb has to create the table itself.
TEST_F(Plugin, RegistersWithTheFingerprintOfThePrintedTokenAndItsScopes) {
    struct Case {
        const char* name;
        std::vector<std::string> scopes;
        std::string stored;  // the scopes array as PostgreSQL writes it
        std::string may;
    } cases[] = {
        {"crm", {"read", "act"}, "{read,act}", "read, act"},
        {"every-scope", {"answer", "contribute", "audio", "listen", "act", "read"},
         "{answer,contribute,audio,listen,act,read}", "answer, contribute, audio, listen, act, read"},
        {"repeats-kept", {"listen", "read", "listen"}, "{listen,read,listen}", "listen, read, listen"},
        {"no-scopes", {}, "{}", "nothing yet"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = {"plugin", c.name};
        words.insert(words.end(), c.scopes.begin(), c.scopes.end());
        auto result = verb(words);
        EXPECT_EQ(result.status, 0) << c.name << ": " << result.err;
        // The sentence goes to standard error and the token alone to standard output, which is why
        // printed_token can insist on an exact length.
        EXPECT_EQ(result.err, std::string("plugin ") + c.name + " may " + c.may + "; this token is shown only now\n");
        const std::string token = printed_token(result);

        // The cast to text gives the array as PostgreSQL writes it, so order and repeats are
        // compared too: listen, read, listen has to come back as {listen,read,listen}, and no
        // scopes as {} rather than null.
        pqxx::result rows = query("SELECT fingerprint, scopes::text AS scopes, is_active FROM plugins WHERE name = $1",
                                  std::string(c.name));
        // Fatal, because rows[0] below needs a row to read.
        ASSERT_EQ(rows.size(), 1u) << c.name;
        // The fingerprint is computed anew from the printed token, so a match shows that the token
        // shown is the one registered.
        EXPECT_EQ(rows[0]["fingerprint"].as<std::string>(), fingerprint_token(token)) << c.name;
        EXPECT_EQ(rows[0]["scopes"].as<std::string>(), c.stored) << c.name;
        EXPECT_TRUE(rows[0]["is_active"].as<bool>()) << c.name;
    }
}

TEST_F(Plugin, RegisteringAgainRenewsTheTokenAndScopesAndMakesItActive) {
    migrate();
    // The row differs from the expected result in fingerprint, scopes and is_active, so those
    // checks pass only if the verb wrote all three. The events_url is the opposite case: it has to
    // survive.
    database.execute(
        "INSERT INTO plugins (name, fingerprint, scopes, is_active, events_url) "
        "VALUES ('crm', 'old-fingerprint', '{read,act}', false, 'http://127.0.0.1:9/events');");

    auto result = verb({"plugin", "crm", "listen"});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string token = printed_token(result);

    // No WHERE here: a single row in the whole table also shows that the name was updated and not
    // added a second time.
    pqxx::result rows = query("SELECT fingerprint, scopes::text AS scopes, is_active, events_url FROM plugins");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["fingerprint"].as<std::string>(), fingerprint_token(token)) << "the old token stops working";
    // Scopes are replaced, not merged: {read,act} registered again with listen leaves {listen}.
    EXPECT_EQ(rows[0]["scopes"].as<std::string>(), "{listen}");
    EXPECT_TRUE(rows[0]["is_active"].as<bool>());
    EXPECT_EQ(rows[0]["events_url"].as<std::string>(), "http://127.0.0.1:9/events") << "hooks stay";
}

TEST_F(Plugin, AnUnknownScopeIsRefusedBeforeTheDatabase) {
    // The database points nowhere: a verb that tried to connect would fail differently.
    struct Case {
        const char* name;
        std::vector<std::string> scopes;
        const char* named;
    } cases[] = {
        {"letter case counts", {"read", "Read"}, "Read"},
        {"the first unknown one is named", {"act", "write", "admin"}, "write"},
        {"a blank around a scope", {"read "}, "read "},
        {"the empty word", {""}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = {"plugin", "crm"};
        words.insert(words.end(), c.scopes.begin(), c.scopes.end());
        auto result = verb(words, "", nowhere_db);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.out, "") << c.name;
        // The whole message is compared, so the refused word must appear unaltered: "read " gives
        // "no such scope: read . There are", and the empty word leaves nothing between the blank
        // and the full stop.
        EXPECT_EQ(result.err, std::string("Error: \"no such scope: ") + c.named +
                                  ". There are read, act, listen, audio, contribute and answer.\"\n")
            << c.name;
    }
    // This time the fixture's own database is used, which can be reached, so a missing plugins
    // table shows that the refusal came before any migration.
    auto result = verb({"plugin", "crm", "Read"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(value("SELECT count(*) FROM pg_tables WHERE tablename = 'plugins'"), "0") << "not even migrated";
}

}  // namespace
}  // namespace quolix
