// The verbs speak the installation's language: QUOLIX_LANGUAGE, German when it is unset, from the
// process environment or the environment file.

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "verb_fixture.hpp"

namespace quolix {
namespace {

using testing::VerbTest;

using VerbsInGerman = VerbTest;

// The cases share one database and each runs twice, so a sentence has to read the same the second
// time: bert exists already when he is added again. Standard error alone is compared.
TEST_F(VerbsInGerman, EveryVerbsSentenceFollowsQuolixLanguage) {
    migrate();
    database.execute("INSERT INTO users (username, password_hash) VALUES ('anna', 'x');");
    struct Case {
        std::vector<std::string> words;
        std::string input;
        std::string err;
    } cases[] = {
        {{"user", "add", "bert"}, "short\n",
         "Error: \"ein Passwort unter zwölf Zeichen ist es nicht wert, gespeichert zu werden\"\n"},
        {{"user", "add", "bert"}, "correct horse battery\n",
         "Benutzer bert kann sich jetzt anmelden, ist überall abgemeldet und muss seine Telefone neu koppeln\n"},
        {{"user", "add", "carl", "--admin"}, "correct horse battery\n",
         "Benutzer carl kann sich jetzt anmelden und verwalten, ist überall abgemeldet und muss seine Telefone neu "
         "koppeln\n"},
        {{"user", "unlock", "anna"}, "", "anna kann es jetzt wieder versuchen; 0 Abweisungen vergessen\n"},
        {{"pair", "nobody"}, "", "Error: \"Diesen Benutzer gibt es nicht\"\n"},
        {{"pair", "anna"}, "", "ein Telefon ist mit anna gekoppelt; dieses Token wird nur jetzt gezeigt\n"},
        {{"plugin", "crm"}, "", "Plugin crm darf: noch nichts; dieses Token wird nur jetzt gezeigt\n"},
        {{"plugin", "crm", "read", "fly"}, "",
         "Error: \"Diesen Bereich gibt es nicht: fly. Es gibt read, act, listen, audio, contribute und answer.\"\n"},
    };
    for (const auto& c : cases) {
        // "de-DE" shows that a language with a region is still German. The empty optional leaves
        // QUOLIX_LANGUAGE unset, where German is the default.
        for (const std::optional<std::string>& language : {std::optional<std::string>("de-DE"), std::optional<std::string>()}) {
            auto result = verb_in(language, c.words, c.input);
            // Reading words[1] relies on each case having at least two words; a one-word verb such
            // as sweep is therefore run on its own below.
            EXPECT_EQ(result.err, c.err) << c.words[0] << " " << c.words[1] << " in " << language.value_or("(unset)");
        }
    }

    // sweep reports on standard output, unlike the cases above, so its standard error only serves
    // as the failure message. The phones and plugins set up by the loop are not swept, hence the
    // zeros.
    auto swept = verb_in(std::nullopt, {"sweep"});
    EXPECT_EQ(swept.out, "aufgeräumt: 0 Sitzungen, 0 Kopplungen, 0 Anrufe, 0 Aufnahmen, 0 Plugins, 0 Nachrichten\n")
        << swept.err;

    // From the environment file as well.
    testing::TempDir dir;
    dir.write("quolix.env", "QUOLIX_LANGUAGE=de\n");
    // verb_in() points QUOLIX_ENV_FILE at a file that does not exist, so this run goes to
    // run_process directly with a file of its own. The empty optional keeps a QUOLIX_LANGUAGE of
    // the test run's environment out of the program.
    auto from_file = testing::run_process({testing::quolix_binary(), "pair", "nobody"},
                                          {{"QUOLIX_DB", database.conninfo()},
                                           {"QUOLIX_ENV_FILE", (dir.path() / "quolix.env").string()},
                                           {"QUOLIX_LANGUAGE", std::nullopt}});
    EXPECT_EQ(from_file.err, "Error: \"Diesen Benutzer gibt es nicht\"\n");
}

}  // namespace
}  // namespace quolix
