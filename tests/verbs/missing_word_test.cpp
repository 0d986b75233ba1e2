// A verb run without the word it needs names what is missing, in the installation's language,
// instead of printing every verb's usage, and ends as a mistyped command line does.

#include <gtest/gtest.h>

#include "verb_fixture.hpp"

namespace quolix {
namespace {

using testing::VerbTest;

using MissingWord = VerbTest;

TEST_F(MissingWord, EachVerbNamesTheWordItLacks) {
    struct Case {
        std::vector<std::string> words;
        std::string err;
    } cases[] = {
        {{"pair"}, "Error: \"pair a phone with whom? Name the user: quolix pair <name>\"\n"},
        {{"plugin"}, "Error: \"which plugin? Name it: quolix plugin <name> [scope...]\"\n"},
        {{"config", "write"},
         "Error: \"write Asterisk's files where? Name the directory: quolix config write <directory>\"\n"},
        {{"config"}, "Error: \"config does one thing, write: quolix config write <directory>\"\n"},
        {{"config", "/etc/asterisk"}, "Error: \"config does one thing, write: quolix config write <directory>\"\n"},
        {{"user", "add"}, "Error: \"set whose password? Name the user: quolix user add <name> [--admin]\"\n"},
        {{"user", "unlock"},
         "Error: \"forget whose refused sign-ins? Name the user: quolix user unlock <name>, or an address: quolix "
         "user unlock --address <address>\"\n"},
        {{"user"},
         "Error: \"user does what? quolix user add <name> [--admin] sets a password, quolix user unlock <name> "
         "forgets refused sign-ins\"\n"},
    };
    // The database is one nobody answers: naming the missing word needs none.
    for (const Case& c : cases) {
        auto run = verb(c.words, "", testing::nowhere_db);
        EXPECT_EQ(run.status, 2) << c.words[0];
        EXPECT_EQ(run.out, "") << c.words[0];
        EXPECT_EQ(run.err, c.err) << c.words[0];
    }

    // A mistyped verb still gets the whole usage, with the same status.
    auto mistyped = verb({"pear", "anna"}, "", testing::nowhere_db);
    EXPECT_EQ(mistyped.status, 2);
    EXPECT_TRUE(mistyped.err.starts_with("usage: quolix")) << mistyped.err;

    // German when QUOLIX_LANGUAGE says nothing.
    auto german = verb_in(std::nullopt, {"pair"}, "", testing::nowhere_db);
    EXPECT_EQ(german.status, 2);
    EXPECT_EQ(german.err, "Error: \"Ein Telefon mit wem koppeln? Nenne den Benutzer: quolix pair <name>\"\n");
}

}  // namespace
}  // namespace quolix
