// "pair" run as a process: the token shown once and the fingerprint it leaves.

#include <gtest/gtest.h>

#include "credentials/tokens.hpp"
#include "verb_fixture.hpp"

namespace quolix {
namespace {

using testing::VerbTest;

using Pair = VerbTest;

TEST_F(Pair, PrintsANewTokenOnceAndStoresOnlyItsFingerprint) {
    migrate();
    // Bert is a real user too, so a token wrongly made for the second name would show up as an
    // extra row in the join below.
    database.execute("INSERT INTO users (username, password_hash) VALUES ('anna', 'x'), ('bert', 'x');");

    // A second name is ignored: the phone is paired for the first.
    auto result = verb({"pair", "anna", "bert"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "paired a phone with anna; this token is shown only now\n");
    // The one extra character is the newline. A wrong length ends the test here, because back() on
    // an empty string is undefined.
    ASSERT_EQ(result.out.size(), token_length + 1) << result.out;
    ASSERT_EQ(result.out.back(), '\n');
    const std::string token = result.out.substr(0, token_length);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;

    pqxx::result rows = query(
        "SELECT t.fingerprint, t.label, u.username FROM app_tokens t JOIN users u ON u.id = t.user_id");
    ASSERT_EQ(rows.size(), 1u);
    // Recomputing the fingerprint from the printed token ties the stored row to the very token
    // that was shown.
    EXPECT_EQ(rows[0]["fingerprint"].as<std::string>(), fingerprint_token(token));
    EXPECT_EQ(rows[0]["label"].as<std::string>(), "paired from the command line");
    EXPECT_EQ(rows[0]["username"].as<std::string>(), "anna");

    auto again = verb({"pair", "anna"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out, result.out) << "every pairing has its own token";
    // Pairing anna again adds a row beside the first instead of replacing it.
    EXPECT_EQ(value("SELECT count(*) FROM app_tokens"), "2");
}

TEST_F(Pair, AnUnknownUserIsRefusedAndNothingIsStored) {
    migrate();
    database.execute("INSERT INTO users (username, password_hash) VALUES ('anna', 'x');");
    // "Anna" and " anna" miss the stored name only by case and a leading space, so the lookup must
    // neither fold nor trim.
    for (const char* name : {"nobody", "Anna", " anna"}) {
        auto result = verb({"pair", name});
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_EQ(result.out, "") << name << ": no token for nobody";
        EXPECT_EQ(result.err, "Error: \"no such user\"\n") << name;
    }
    EXPECT_EQ(value("SELECT count(*) FROM app_tokens"), "0");
}

}  // namespace
}  // namespace quolix
