// The values told at start: each wrong one gives one line naming the variable and the fix.

#include "serving/start_checks.hpp"

#include "core/env.hpp"

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace quolix {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Gives each test a configuration for which check_start_configuration returns an empty list. A
// test then spoils one or more values and compares the whole list, so a line too many fails it
// just as a line missing does. New checks on other variables need a matching value in SetUp, or
// every test here gets an extra line.
class StartChecks : public ::testing::Test {
protected:
    // A configuration with nothing wrong: every folder there, a dial-plan secret, no file.
    void SetUp() override {
        // Values from the shell that runs the tests would add lines of their own. An inherited
        // QUOLIX_TLS_CERT, for instance, would bring the line about HTTPS not being served into
        // every comparison.
        for (const char* name : {"QUOLIX_AMI_ADDR", "QUOLIX_HTTPS_ADDR", "QUOLIX_TLS_CERT", "QUOLIX_TLS_KEY",
                                 "QUOLIX_TLS_DOMAIN", "QUOLIX_BACKUP_KEEP", "QUOLIX_DB_PORT", "QUOLIX_INBOUND_TARGET",
                                 "QUOLIX_LANGUAGE"}) {
            env.unset(name);
        }
        // The file is only named here, not written. Tests that need one write it with dir.write.
        // The secret must not be empty, because an empty one and a missing one each give a line,
        // as the last two rows of the table at the end show.
        env.set("QUOLIX_ENV_FILE", (dir.path() / "quolix.env").string()).set("QUOLIX_DIALPLAN_SECRET", "s3cret");
        // Each folder is named after its own variable, so no two variables share one and a test
        // can spoil a single folder while the others stay in place.
        for (const char* name : {"QUOLIX_ASTERISK_CONFIG", "QUOLIX_RECORDINGS", "QUOLIX_VOICEMAIL", "QUOLIX_SOUNDS",
                                 "QUOLIX_BACKUPS", "QUOLIX_MOVES"}) {
            std::filesystem::create_directories(dir.path() / name);
            env.set(name, (dir.path() / name).string());
        }
    }

    // The messages quote the path of the settings file, so this must build the same text that
    // SetUp puts into QUOLIX_ENV_FILE.
    std::string file() const { return (dir.path() / "quolix.env").string(); }

    // Members are destroyed in reverse order, so the TempDir outlives env, whose variables hold
    // paths inside it.
    TempDir dir;
    ScopedEnv env;
};

// The values pile up: what one step sets is still set in the next, so each comparison also covers
// the values before it.
TEST_F(StartChecks, NothingWrongSaysNothing) {
    EXPECT_EQ(check_start_configuration(), std::vector<std::string>{});
    // A zero is a valid QUOLIX_BACKUP_KEEP and means that every archive is kept, so it must not be
    // taken for a missing or broken number.
    env.set("QUOLIX_AMI_ADDR", "127.0.0.3:5038").set("QUOLIX_BACKUP_KEEP", "0").set("QUOLIX_DB_PORT", "5433");
    // The certificate and the key give a line only when the address is missing. All three together
    // are complete, and the test writes neither .pem file.
    env.set("QUOLIX_HTTPS_ADDR", "0.0.0.0:443").set("QUOLIX_TLS_CERT", "c.pem").set("QUOLIX_TLS_KEY", "k.pem");
    EXPECT_EQ(check_start_configuration(), std::vector<std::string>{});
    // Case, a region after a dash or an underscore, and blanks around the tag are all accepted:
    // \"EN_gb\" counts as en and \" de \" as de.
    for (const char* language : {"de", "en", "de-DE", "EN_gb", " de "}) {
        env.set("QUOLIX_LANGUAGE", language);
        EXPECT_EQ(check_start_configuration(), std::vector<std::string>{}) << language;
    }
    // The scripts' own variables reach a service that a script starts, and are no mistake.
    env.set("QUOLIX_JOBS", "3").set("QUOLIX_TEST_SOMETHING", "x");
    EXPECT_EQ(check_start_configuration(), std::vector<std::string>{});
}

TEST_F(StartChecks, ANameNothingReadsIsToldWithTheNameMeant) {
    dir.write("quolix.env", "# a comment\nQUOLIX_HTTP_ADRR=0.0.0.0:8081\nQUOLIX_DIALPLAN_SECRET=x\n"
                            "  QUOLIX_BACKUP_TO = sftp://x\nQUOLIX_FROBNICATE=1\nQUOLIX_HTTP_ADRR=again\n");
    // This misspelling sits in the environment and not in the file, so its message must say where
    // it was found.
    env.set("QUOLIX_LANGAUGE", "de");
    // The order is part of the check: names written twice come first, then unread names from the
    // environment, then those from the file. QUOLIX_HTTP_ADRR is written twice but told as unread
    // only once. QUOLIX_FROBNICATE resembles no known name, so its line ends without a suggestion.
    EXPECT_EQ(check_start_configuration(),
              (std::vector<std::string>{
                  "QUOLIX_HTTP_ADRR is written twice in " + file() +
                      ", on line 2 (QUOLIX_HTTP_ADRR=0.0.0.0:8081) and line 6 (QUOLIX_HTTP_ADRR=again): the last is "
                      "used, by the service and by the verbs alike. Take out the line you do not mean",
                  "QUOLIX_LANGAUGE is set in the environment, but no such variable is read, so it changes nothing: "
                  "did you mean QUOLIX_LANGUAGE?",
                  "QUOLIX_HTTP_ADRR is set in " + file() +
                      ", but no such variable is read, so it changes nothing: did you mean QUOLIX_HTTP_ADDR?",
                  "QUOLIX_FROBNICATE is set in " + file() + ", but no such variable is read, so it changes nothing",
              }));
}

TEST_F(StartChecks, AVariableWrittenTwiceIsToldWithItsLinesAndTheOneUsed) {
    dir.write("quolix.env", "QUOLIX_HTTP_ADDR=127.0.0.1:8080\nQUOLIX_SIP_DOMAIN=pbx.example\n"
                            "QUOLIX_AMI_SECRET=first-secret\n# QUOLIX_HTTP_ADDR=commented\n"
                            "  QUOLIX_HTTP_ADDR = not-a-setting\nQUOLIX_HTTP_ADDR=0.0.0.0:8080\r\n"
                            "QUOLIX_AMI_SECRET=second-secret\nQUOLIX_SIP_DOMAIN=a\nQUOLIX_SIP_DOMAIN=b\n");
    const std::vector<std::string> lines = check_start_configuration();
    // The variables come in the order of their first line: 1, 2, 3. Two assignments read as
    // \"twice\" and \"the line\", three as \"3 times\" and \"the lines\". For QUOLIX_AMI_SECRET an
    // ellipsis takes the place of each value, while the other values are quoted.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "QUOLIX_HTTP_ADDR is written 3 times in " + file() +
                             ", on line 1 (QUOLIX_HTTP_ADDR=127.0.0.1:8080), line 5 (QUOLIX_HTTP_ADDR = not-a-setting) "
                             "and line 6 (QUOLIX_HTTP_ADDR=0.0.0.0:8080): the last is used, by the service and by the "
                             "verbs alike. Take out the lines you do not mean",
                         "QUOLIX_SIP_DOMAIN is written 3 times in " + file() +
                             ", on line 2 (QUOLIX_SIP_DOMAIN=pbx.example), line 8 (QUOLIX_SIP_DOMAIN=a) and line 9 "
                             "(QUOLIX_SIP_DOMAIN=b): the last is used, by the service and by the verbs alike. Take out "
                             "the lines you do not mean",
                         "QUOLIX_AMI_SECRET is written twice in " + file() +
                             ", on line 3 (QUOLIX_AMI_SECRET=…) and line 7 (QUOLIX_AMI_SECRET=…): the last is used, by "
                             "the service and by the verbs alike. Take out the line you do not mean",
                     }));
    // The search is for lower case. Both secret values contain \"secret\", while the variable's
    // name has it in capitals, so the name itself does not trip the check.
    for (const std::string& line : lines) EXPECT_EQ(line.find("secret"), std::string::npos) << "never a secret";
    ScopedEnv unset;
    unset.unset("QUOLIX_HTTP_ADDR");
    EXPECT_EQ(read_env("QUOLIX_HTTP_ADDR"), "0.0.0.0:8080") << "the verbs read the line the start says is used";
}

// The lines are those the unit takes: a line joined on by a backslash is part of the one before,
// a quoted value is one assignment however it is quoted.
TEST_F(StartChecks, TheLinesNamedAreTheAssignmentsTheUnitTakes) {
    dir.write("quolix.env", "QUOLIX_SIP_DOMAIN='pbx.example'\nQUOLIX_LANGUAGE=de\\\nQUOLIX_SIP_DOMAIN=x\n"
                            "QUOLIX_SIP_DOMAIN=\"b\"\n");
    // The joined value, \"deQUOLIX_SIP_DOMAIN=x\", turns up in the language line, which shows that
    // the two lines really were read as one. The quotes around the domains are told just as they
    // stand in the file.
    EXPECT_EQ(check_start_configuration(),
              (std::vector<std::string>{"QUOLIX_SIP_DOMAIN is written twice in " + file() +
                                        ", on line 1 (QUOLIX_SIP_DOMAIN='pbx.example') and line 4 "
                                        "(QUOLIX_SIP_DOMAIN=\"b\"): the last is used, by the service and by the verbs "
                                        "alike. Take out the line you do not mean",
                                        "QUOLIX_LANGUAGE is \"deQUOLIX_SIP_DOMAIN=x\", which is no language tag known "
                                        "here, so the service speaks English: write de for German or en for English "
                                        "in " + file()}));
}

TEST_F(StartChecks, ALanguageThatIsNoTagIsNamed) {
    // The name of a language is not a tag, in whatever case it is written, and \"fr\" is a tag but
    // not one of the two languages offered. The message repeats the value as it was given.
    for (const char* language : {"German", "Deutsch", "deutsch", "fr"}) {
        env.set("QUOLIX_LANGUAGE", language);
        EXPECT_EQ(check_start_configuration(),
                  std::vector<std::string>{"QUOLIX_LANGUAGE is \"" + std::string(language) +
                                           "\", which is no language tag known here, so the service speaks English: "
                                           "write de for German or en for English in " + file()});
    }
}

// These two folders get the wording \"the service's user owns it\". The folders that Asterisk
// reads as well have a different sentence, tested in the table of the next test.
TEST_F(StartChecks, TheServicesOwnFoldersAreNamedWhenMissing) {
    const std::string missing = (dir.path() / "missing").string();
    for (const auto& [name, holds] : {std::pair{"QUOLIX_BACKUPS", "the backup archives"},
                                      std::pair{"QUOLIX_MOVES", "the files of a move from another phone system"}}) {
        // A fresh ScopedEnv for each pass puts the variable back at the end of it. Otherwise
        // QUOLIX_BACKUPS would still name the missing folder in the second pass, and two lines
        // would come back instead of one.
        ScopedEnv changed;
        changed.set(name, missing);
        EXPECT_EQ(check_start_configuration(),
                  std::vector<std::string>{std::string(name) + " names " + missing + ", which is no folder here, so " +
                                           holds + " cannot be kept there: create it (the service's user owns it) "
                                           "or name the right folder in " + file()});
    }
}

TEST_F(StartChecks, EachWrongValueIsNamedWithItsFix) {
    const std::string missing = (dir.path() / "missing").string();
    // Holds the changes made on top of the sound configuration and the single line they must give.
    // A value of nullopt takes the variable away, while an empty string sets it to nothing.
    struct Case {
        std::vector<std::pair<std::string, std::optional<std::string>>> values;
        std::string line;
    } cases[] = {
        {{{"QUOLIX_AMI_ADDR", "nonsense"}},
         "QUOLIX_AMI_ADDR is \"nonsense\", which is no address of Asterisk's Manager Interface: write host:port with a "
         "port up to 65535, such as 127.0.0.1:5038, in " + file()},
        {{{"QUOLIX_AMI_ADDR", "127.0.0.1:99999"}},
         "QUOLIX_AMI_ADDR is \"127.0.0.1:99999\", which is no address of Asterisk's Manager Interface: write host:port "
         "with a port up to 65535, such as 127.0.0.1:5038, in " + file()},
        {{{"QUOLIX_RECORDINGS", missing}},
         "QUOLIX_RECORDINGS names " + missing + ", which is no folder here, so the call recordings cannot be kept there: "
         "create it (the service's user writes it, Asterisk's user reads it) or name the right folder in " + file()},
        {{{"QUOLIX_SOUNDS", missing}},
         "QUOLIX_SOUNDS names " + missing + ", which is no folder here, so the uploaded sounds and announcements cannot "
         "be kept there: create it (the service's user writes it, Asterisk's user reads it) or name the right folder "
         "in " + file()},
        {{{"QUOLIX_VOICEMAIL", missing}},
         "QUOLIX_VOICEMAIL names " + missing + ", which is no folder here, so the voicemail spool cannot be kept there: "
         "create it (the service's user writes it, Asterisk's user reads it) or name the right folder in " + file()},
        {{{"QUOLIX_ASTERISK_CONFIG", missing}},
         "QUOLIX_ASTERISK_CONFIG names " + missing + ", which is no folder here, so Asterisk's configuration files "
         "cannot be kept there: create it (the service's user writes it, Asterisk's user reads it) or name the right "
         "folder in " + file()},
        {{{"QUOLIX_TLS_CERT", "c.pem"}, {"QUOLIX_TLS_KEY", "k.pem"}},
         "QUOLIX_TLS_CERT and QUOLIX_TLS_KEY are set, but QUOLIX_HTTPS_ADDR is not, so no HTTPS is served: set "
         "QUOLIX_HTTPS_ADDR, such as 0.0.0.0:443, in " + file()},
        {{{"QUOLIX_TLS_DOMAIN", "pbx.example"}},
         "QUOLIX_TLS_DOMAIN is set, but QUOLIX_HTTPS_ADDR is not, so no HTTPS is served: set QUOLIX_HTTPS_ADDR, such "
         "as 0.0.0.0:443, in " + file()},
        {{{"QUOLIX_BACKUP_KEEP", "abc"}},
         "QUOLIX_BACKUP_KEEP is \"abc\", which is no whole number, so 14 archives are kept: write a whole number (0 "
         "keeps every archive) in " + file()},
        {{{"QUOLIX_DB_PORT", "99999"}},
         "QUOLIX_DB_PORT is \"99999\", which is no port, so Asterisk is given port 5432 of the database: write a port "
         "up to 65535 in " + file()},
        {{{"QUOLIX_INBOUND_TARGET", "202"}},
         "QUOLIX_INBOUND_TARGET is set, but the stored setting inbound_target decides where a call goes that no number "
         "names: `quolix install --inbound-target <target>` stores it. Take the variable out of " + file()},
        {{{"QUOLIX_DIALPLAN_SECRET", ""}},
         "QUOLIX_DIALPLAN_SECRET is not set, so the dial plan is written with an empty secret and every call it makes "
         "back to this service is refused: no caller names, no wake-ups of sleeping phones, no call-backs, no "
         "recordings on request. Set it to a long random text in " + file() + " (`quolix install` writes one) and "
         "restart the service"},
        {{{"QUOLIX_DIALPLAN_SECRET", std::nullopt}},
         "QUOLIX_DIALPLAN_SECRET is not set, so the dial plan is written with an empty secret and every call it makes "
         "back to this service is refused: no caller names, no wake-ups of sleeping phones, no call-backs, no "
         "recordings on request. Set it to a long random text in " + file() + " (`quolix install` writes one) and "
         "restart the service"},
    };
    // The rows do not build on each other, since the changes of a row end with its pass. A new row
    // needs only what differs from SetUp.
    for (const auto& c : cases) {
        ScopedEnv changed;
        for (const auto& [name, value] : c.values) {
            // The last two rows need this difference: a secret set to nothing and a secret not set
            // at all must give the same line.
            if (value) {
                changed.set(name, *value);
            } else {
                changed.unset(name);
            }
        }
        // A row with several values still expects one line, so the certificate and the key are
        // told together and not one by one. On failure only the row's first variable is printed,
        // which for the two rows on the dial-plan secret is the same name.
        EXPECT_EQ(check_start_configuration(), std::vector<std::string>{c.line}) << c.values.front().first;
    }
}

}  // namespace
}  // namespace quolix
