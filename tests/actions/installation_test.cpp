#include "actions/installation.hpp"

#include <gtest/gtest.h>

#include "actions/action_fixture.hpp"
#include "support/scoped_env.hpp"
#include "support/languages.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ActionTest;
using testing::expect_refused_by_database;
using testing::no_row;
using testing::TempDir;

using quolix::testing::de;

class InstallationActions : public ActionTest {
protected:
    InstallationActions() {
        env_.unset("QUOLIX_BACKUP_TO").unset("QUOLIX_BACKUP_KEY").unset("QUOLIX_BACKUP_COMMAND");
        env_.set("QUOLIX_BACKUPS", backups_.path().string());
    }

    std::string setting(const std::string& key) const { return stored("SELECT value FROM settings WHERE key = $1", key); }
    std::string retention() const { return rows_of("retention"); }

    TempDir backups_;
    TempDir away_;
    testing::ScopedEnv env_;
};

// --- backup.send

TEST_F(InstallationActions, BackupSendNeedsADestinationAndAnArchive) {
    auto nowhere = press("backup.send", json::object());
    EXPECT_TRUE(nowhere.refused);
    EXPECT_EQ(nowhere.sentence, "There is nowhere to send a backup. The destination is set on the machine, in its "
                                "environment file.");

    env_.set("QUOLIX_BACKUP_TO", away_.path().string());
    backups_.write("notes.txt", "not an archive");
    auto nothing = press("backup.send", json::object());
    EXPECT_TRUE(nothing.refused);
    EXPECT_EQ(nothing.sentence, "There is no backup here yet to send. One is written every night.");
    EXPECT_EQ(setting("backup_away_at"), no_row);
    EXPECT_EQ(setting("backup_away_error"), no_row);
    EXPECT_TRUE(testing::files_in(away_.path()).empty());
}

TEST_F(InstallationActions, BackupSendSendsTheNewestFinishedArchiveAndNotesIt) {
    env_.set("QUOLIX_BACKUP_TO", away_.path().string());
    backups_.write("quolix-20260102-030000.tar.gz", "older");
    backups_.write("quolix-20260110-030000.tar.gz", "newest");
    // An archive still being written sorts last, and is not sent.
    backups_.write("quolix-20260111-030000.tar.gz.part", "half");
    t_.database.execute("INSERT INTO settings (key, value) VALUES ('backup_away_error', 'the disk was full')");

    auto sent = press("backup.send", json::object());
    EXPECT_FALSE(sent.refused) << sent.sentence;
    EXPECT_EQ(sent.sentence, "quolix-20260110-030000.tar.gz reached " + away_.path().string() + ".");
    EXPECT_EQ(testing::files_in(away_.path()), std::vector<std::string>{"quolix-20260110-030000.tar.gz"});
    EXPECT_EQ(testing::read_file(away_.path() / "quolix-20260110-030000.tar.gz"), "newest");
    EXPECT_EQ(setting("backup_away_error"), "");
    EXPECT_EQ(setting("backup_away_at").size(), std::string("2026-01-10T03:00:00Z").size()) << setting("backup_away_at");
}

TEST_F(InstallationActions, BackupSendThatFailsIsRefusedAndNoted) {
    backups_.write("quolix-20260110-030000.tar.gz", "newest");
    env_.set("QUOLIX_BACKUP_COMMAND", "echo the store is full >&2; exit 3");
    auto refused = press("backup.send", json::object());
    EXPECT_TRUE(refused.refused);
    EXPECT_EQ(refused.sentence,
              "quolix-20260110-030000.tar.gz did not reach a command of your own: QUOLIX_BACKUP_COMMAND: the store is full");
    EXPECT_EQ(setting("backup_away_error"), "QUOLIX_BACKUP_COMMAND: the store is full");
    EXPECT_EQ(setting("backup_away_at"), no_row);

    auto german = press("backup.send", json::object(), de);
    EXPECT_EQ(german.sentence, "quolix-20260110-030000.tar.gz hat a command of your own nicht erreicht: "
                               "QUOLIX_BACKUP_COMMAND: the store is full")
        << "the reason stays as the sender gave it";
}

// --- retention.set

TEST_F(InstallationActions, RetentionSetChecksTheDaysAndTheSubject) {
    struct Case {
        const char* name;
        std::string subject;
        std::string days;
        std::string sentence;
    } cases[] = {
        {"negative", "calls", "-1", "Days is a whole number, and zero means forever."},
        {"a fraction", "calls", "1.5", "Days is a whole number, and zero means forever."},
        {"empty", "calls", "", "Days is a whole number, and zero means forever."},
        {"past 32 bits", "calls", "2147483648", "Days is a whole number, and zero means forever."},
        {"no such subject", "faxes", "7", "Nothing here is called faxes."},
        {"subjects are matched exactly", "Calls", "7", "Nothing here is called Calls."},
    };
    const std::string before = retention();
    for (const auto& c : cases) {
        auto outcome = press("retention.set", {{"retention_subject", c.subject}, {"retention_days", c.days}});
        EXPECT_TRUE(outcome.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.sentence) << c.name;
        EXPECT_EQ(retention(), before) << c.name;
    }
}

TEST_F(InstallationActions, RetentionSetWarnsWhenTooFewCallsStayForTheQuietCheck) {
    const std::string warning =
        " The check that notices the phones have gone quiet compares the last 3 hours against the same hours a week "
        "ago, so with fewer than 8 days of calls kept it can no longer fire.";
    struct Case {
        const char* name;
        std::string subject;
        std::string days;
        std::string sentence;
    } cases[] = {
        {"calls for 7 days", "calls", "7", "calls is removed after 7 days." + warning},
        {"calls for 8 days", "calls", " 8 ", "calls is removed after 8 days."},
        {"calls forever", "calls", "0", "calls is kept forever now. That is a decision, and it is yours."},
        {"recordings for 7 days", "recordings", "+7", "recordings is removed after 7 days."},
        {"the largest number", "voicemail", "2147483647", "voicemail is removed after 2147483647 days."},
    };
    for (const auto& c : cases) {
        auto outcome = press("retention.set", {{"retention_subject", c.subject}, {"retention_days", c.days}});
        EXPECT_FALSE(outcome.refused) << c.name << ": " << outcome.sentence;
        EXPECT_EQ(outcome.sentence, c.sentence) << c.name;
    }
    EXPECT_EQ(stored("SELECT days FROM retention WHERE subject = 'calls'"), "0");
    EXPECT_EQ(stored("SELECT days FROM retention WHERE subject = 'recordings'"), "7");

    refuse_writes_to("retention");
    expect_refused_by_database(press("retention.set", {{"retention_subject", "calls"}, {"retention_days", "9"}}),
                               "Could not change calls: ", "a refused update");
}

// --- first_steps.hide and first_steps.show

TEST_F(InstallationActions, FirstStepsAreHiddenAndShownAgain) {
    auto hidden = press("first_steps.hide", json::object());
    EXPECT_EQ(hidden.sentence, "The first steps are off the overview. The bottom of the overview brings them back.");
    EXPECT_EQ(setting("first_steps_hidden"), "yes");
    auto shown = press("first_steps.show", json::object());
    EXPECT_EQ(shown.sentence, "The first steps are back at the top of the overview.");
    EXPECT_EQ(setting("first_steps_hidden"), "no");

    refuse_writes_to("settings");
    expect_refused_by_database(press("first_steps.hide", json::object()), "Could not store that: ", "a refused write");
    EXPECT_EQ(setting("first_steps_hidden"), "no");
}

// --- installation.name

TEST_F(InstallationActions, InstallationNameTakesAHostNameInLowerCase) {
    t_.state->sip_domain.set("old.local");
    const std::string refusal = "That is no host name: a name is made of letters, digits, dots and hyphens and "
                                "nothing else, like pbx.example.com. Type one into the Name box.";
    for (const std::string typed : {"", "pbx example.com", "-pbx.example.com", "pbx.example.com.", "pbx_1.example",
                                    "pbx.exämple.com", "pbx.example.com/x"}) {
        auto outcome = press("installation.name", {{"sip_domain", typed}});
        EXPECT_TRUE(outcome.refused) << typed;
        EXPECT_EQ(outcome.sentence, refusal) << typed;
    }
    EXPECT_EQ(setting("sip_domain"), no_row);
    EXPECT_EQ(t_.state->current_sip_domain(), "old.local");

    auto named = press("installation.name", {{"sip_domain", "  PBX.Example.COM "}});
    EXPECT_FALSE(named.refused) << named.sentence;
    EXPECT_EQ(named.sentence, "Phones register against pbx.example.com from now on. One set up before keeps the name "
                              "it was given until it is set up again.");
    EXPECT_EQ(setting("sip_domain"), "pbx.example.com");
    EXPECT_EQ(t_.state->current_sip_domain(), "pbx.example.com");

    refuse_writes_to("settings");
    expect_refused_by_database(press("installation.name", {{"sip_domain", "other.example.com"}}),
                               "Could not store the name: ", "a refused write");
    EXPECT_EQ(t_.state->current_sip_domain(), "pbx.example.com") << "the service keeps the stored name";
}

// --- installation.secure

TEST_F(InstallationActions, InstallationSecureChecksTheAddressBeforeItStartsAnything) {
    struct Case {
        const char* name;
        json arguments;
        std::string sentence;
    } cases[] = {
        {"no address", {{"https_domain", "  "}},
         "Which address? Type a host name into the Address box, or press Stop https to take it off."},
        {"clear must be exactly yes or no", {{"https_domain", ""}, {"clear", "Yes"}},
         "clear takes one of these words or nothing: yes, no. Nothing was changed."},
        {"an address with a scheme", {{"https_domain", "https://pbx.example.com"}},
         "That is no host name: an address is made of letters, digits, dots and hyphens and nothing else, like "
         "pbx.example.com. Type one into the Address box."},
    };
    for (const auto& c : cases) {
        auto outcome = press("installation.secure", c.arguments);
        EXPECT_TRUE(outcome.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.sentence) << c.name;
    }
    EXPECT_EQ(setting("https_domain"), no_row);
    EXPECT_TRUE(t_.https_starter->started.empty());

    t_.state->https_from_env = true;
    auto from_env = press("installation.secure", {{"https_domain", "pbx.example.com"}});
    EXPECT_TRUE(from_env.refused);
    EXPECT_EQ(from_env.sentence, "Https is set up on the machine, in the environment file, and that wins over an "
                                 "address typed here.");
    EXPECT_TRUE(t_.https_starter->started.empty());
}

TEST_F(InstallationActions, InstallationSecureStartsHttpsWhenNothingIsServed) {
    t_.https_starter->refuses_with = "Port 443 could not be opened: address in use";
    auto held = press("installation.secure", {{"https_domain", "pbx.example.com"}});
    EXPECT_TRUE(held.refused);
    EXPECT_EQ(held.sentence, "Port 443 could not be opened: address in use");
    EXPECT_EQ(setting("https_domain"), no_row) << "nothing is stored when https did not start";

    t_.https_starter->refuses_with.reset();
    auto started = press("installation.secure", {{"https_domain", "PBX.example.com"}});
    EXPECT_FALSE(started.refused) << started.sentence;
    EXPECT_EQ(started.sentence,
              "Https is on. A certificate for pbx.example.com is being ordered from Let's Encrypt; the state below says "
              "how far it is, and https://pbx.example.com opens once it is in place. Open https://pbx.example.com once "
              "it is there and sign in again: from now on a session is handed out only over an encrypted connection, "
              "so signing in over plain http no longer holds.");
    EXPECT_EQ(t_.https_starter->started, std::vector<std::string>{"pbx.example.com"});
    EXPECT_EQ(setting("https_domain"), "pbx.example.com");

    auto again = press("installation.secure", {{"https_domain", "pbx.example.com"}});
    EXPECT_TRUE(again.refused);
    EXPECT_EQ(again.sentence, "Https is already on for pbx.example.com. The state below says how far the certificate is.");

    auto other = press("installation.secure", {{"https_domain", "tel.example.com"}});
    EXPECT_FALSE(other.refused) << other.sentence;
    EXPECT_EQ(other.sentence, "tel.example.com is the address from the next start on. Until the service restarts, "
                              "https stays on for pbx.example.com.");
    EXPECT_EQ(setting("https_domain"), "tel.example.com");
    EXPECT_EQ(t_.https_starter->started.size(), 1u) << "what is served keeps running";
}

TEST_F(InstallationActions, InstallationSecureClearForgetsTheAddressAndItsState) {
    t_.database.execute("INSERT INTO settings (key, value) VALUES ('https_domain', 'pbx.example.com'), "
                        "('https_state', 'Ordering a certificate for pbx.example.com'), ('sip_domain', 'pbx')");
    t_.state->https_status.set("pbx.example.com");
    auto cleared = press("installation.secure", {{"https_domain", ""}, {"clear", "yes"}});
    EXPECT_FALSE(cleared.refused) << cleared.sentence;
    EXPECT_EQ(cleared.sentence, "No address any more: https is not started on the next start. What runs now runs on "
                                "until the service restarts.");
    EXPECT_EQ(setting("https_domain"), no_row);
    EXPECT_EQ(setting("https_state"), no_row);
    EXPECT_EQ(setting("sip_domain"), "pbx");
    EXPECT_EQ(t_.state->https_status.copy(), "pbx.example.com");

    refuse_writes_to("settings");
    expect_refused_by_database(press("installation.secure", {{"clear", "yes"}}), "Could not store that: ",
                               "a refused delete");
}

// --- routing.apply

TEST_F(InstallationActions, RoutingApplySaysWhetherTheRoutingIsLive) {
    auto live = press("routing.apply", json::object());
    EXPECT_FALSE(live.refused);
    EXPECT_EQ(live.sentence, "The routing is live.");
    t_.applier->apply_fails_with = "asterisk did not confirm the reload";
    auto failed = press("routing.apply", json::object(), de);
    EXPECT_TRUE(failed.refused);
    EXPECT_EQ(failed.sentence,
              say(de, "The routing was not applied: {why}", {{"why", "asterisk did not confirm the reload"}}))
        << "the reason as the applier gave it";
    EXPECT_EQ(t_.applier->applies, 2);
}

}  // namespace
}  // namespace quolix
