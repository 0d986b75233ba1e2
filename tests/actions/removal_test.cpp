/*
 * Checks that a removal goes through only with an exact confirmation and only while nothing still
 * needs the thing. SetUp stores a small installation in which some things are in use and others
 * are free; a test then presses an action, usually through remove, which confirms at once, and
 * counts the rows left. The extension tests also follow the voicemail folder: stored messages go,
 * but one still being spoken is kept for the removed owner. That works through two tables,
 * mailboxes_leaving and mailboxes_kept, and a later run of let_leaving_mailboxes_go, which sorts
 * messages by their time when the number has been given out again.
 */
#include "actions/removal.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include "actions/expect_checked.hpp"
#include "actions/action_fixture.hpp"
#include "calls/left_mailboxes.hpp"
#include "support/run_task.hpp"
#include "support/languages.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_state.hpp"

namespace quolix {
namespace {

using nlohmann::json;
using testing::run_task;
using testing::sentence;

using quolix::testing::en;
using quolix::testing::de;

// What a press without confirmation is answered with. It counts as a refusal, and {key} is filled
// with the trimmed key.
constexpr const char* question =
    "Remove {key} for good? Nothing that pointed at it will point anywhere. Press the red button underneath to "
    "confirm.";
// {numbers} holds the emergency numbers that would be lost, either one of them or both joined by "
// or ", a piece that is translated separately.
constexpr const char* stays =
    "{key} stays: without it {numbers} could not be dialled, and that route cannot be the one removed.";

// One thing of every kind that nothing uses, and a few that something does.
constexpr const char* removal_installation = R"sql(
INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'x', true), ('ben', 'x', false);
INSERT INTO endpoints (extension, secret) VALUES ('11', 's'), ('12', 's'), ('15', 's');
INSERT INTO ring_groups (number) VALUES ('20'), ('21');
INSERT INTO ring_group_members (group_number, extension) VALUES ('20', '12');
INSERT INTO call_queues (number) VALUES ('30');
INSERT INTO menus (number, announcement) VALUES ('40', 'welcome');
INSERT INTO schedules (name, hours) VALUES ('Abend', '18:00-21:59,mon-fri,*,*'), ('Leer', '08:00-09:00,mon-fri,*,*');
INSERT INTO trunks (name, host, username, secret) VALUES
    ('main', 'h', 'u', 's'), ('last', 'h', 'u', 's'), ('idle', 'h', 'u', 's');
INSERT INTO outbound_routes (pattern, trunk_name, fallback_trunks) VALUES ('_0X.', 'main', 'last');
INSERT INTO inbound_routes (did, target, schedule) VALUES ('0301', '20', 'Abend');
INSERT INTO holidays (name, spec) VALUES ('xmas', '*,*,25,dec');
)sql";

// Shares the installation above among the tests. Several cases rely on what is tied together in
// it, so a new row that uses a free thing can turn an expected removal into a refusal.
class Removal : public testing::ActionTest {
protected:
    // Tied up are extension 12 by group 20, the trunks main and last by route _0X., and the
    // schedule Abend by the number 0301. Free to go are, among others, extension 15, group 21, the
    // trunk idle and the schedule Leer.
    void SetUp() override { t_.database.execute(removal_installation); }

    // Sends the confirmation along with the first press. That is allowed because no question has
    // to be asked before; the action looks only at the arguments of this one press.
    ActionOutcome remove(const std::string& action, const std::string& key, Language language = en) {
        return press(action, {{"key", key}, {"confirm", "yes"}}, language);
    }

    // Table and column are joined into the text since SQL takes no parameters for names; the key
    // is passed as $1, so a pattern such as _11[02] needs no quoting.
    long long rows(const std::string& table, const std::string& column, const std::string& key) {
        return std::stoll(stored("SELECT count(*) FROM " + table + " WHERE " + column + " = $1", key));
    }
};

// The confirmation is compared as it is, without trimming or folding case, while the key is
// trimmed. " yes" therefore asks again, and " idle " is asked about as "idle".
TEST_F(Removal, TheFirstPressAsksAndOnlyAnExactYesConfirms) {
    struct Case {
        const char* name;
        json arguments;
    } asks[] = {
        {"no confirmation", {{"key", "idle"}}},
        {"Yes with a capital", {{"key", "idle"}, {"confirm", "Yes"}}},
        {"yes after a blank", {{"key", "idle"}, {"confirm", " yes"}}},
        {"a JSON null", {{"key", "idle"}, {"confirm", nullptr}}},
        {"the key is trimmed for the question", {{"key", " idle "}, {"confirm", "true"}}},
    };
    // None of these presses removes the trunk, so they can share one key.
    for (const auto& c : asks) {
        auto outcome = press("trunk.remove", c.arguments);
        EXPECT_TRUE(outcome.refused) << c.name;
        EXPECT_EQ(outcome.sentence, sentence(en, question, {{"key", "idle"}})) << c.name;
    }
    // A JSON true is a fault of type and is answered before the question is reached. A JSON null,
    // by contrast, counts as no confirmation and gets the question.
    auto typed = press("trunk.remove", {{"key", "idle"}, {"confirm", true}});
    EXPECT_EQ(typed.sentence, "confirm is a text, written in quotes, also when it holds a number, a switch or a list. "
                              "Nothing was changed.")
        << "a JSON true";
    auto german = press("trunk.remove", {{"key", "idle"}}, de);
    EXPECT_EQ(german.sentence, sentence(de, question, {{"key", "idle"}}));
    // Rules out that the German answer matched merely because both sides were English.
    EXPECT_NE(german.sentence, sentence(en, question, {{"key", "idle"}}));
    EXPECT_EQ(rows("trunks", "name", "idle"), 1) << "asking removes nothing";
}

TEST_F(Removal, EachConfirmationIsCheckedAfreshAndNothingIsRemembered) {
    EXPECT_TRUE(press("trunk.remove", {{"key", "idle"}}).refused) << "asks first";

    // Between the question and the confirmation a route starts to use the trunk.
    t_.database.execute("INSERT INTO outbound_routes (pattern, trunk_name) VALUES ('_00X.', 'idle')");
    // The check for use runs with the confirmation and not with the question. A use that begins in
    // between is found, and the route keeps its trunk.
    auto used = remove("trunk.remove", "idle");
    EXPECT_TRUE(used.refused);
    EXPECT_EQ(used.sentence, "idle cannot be removed: a route still goes out over it.");

    t_.database.execute("DELETE FROM outbound_routes WHERE pattern = '_00X.'");
    // The same press as the refused one above now succeeds, as the route is gone: a refusal leaves
    // nothing behind that would block a later try.
    auto removed = remove("trunk.remove", "idle");
    EXPECT_FALSE(removed.refused);
    EXPECT_EQ(removed.sentence, "idle is removed.");
    EXPECT_EQ(rows("trunks", "name", "idle"), 0);

    auto stale = remove("trunk.remove", "idle");
    EXPECT_TRUE(stale.refused) << "the same confirmation again finds nothing";
    EXPECT_EQ(stale.sentence, "There was no trunk called idle.");
    // The question comes before any look into the database, so it is asked even about a trunk that
    // no longer exists.
    auto again = press("trunk.remove", {{"key", "idle"}});
    EXPECT_EQ(again.sentence, sentence(en, question, {{"key", "idle"}})) << "without a confirmation it asks again";
}

// Uses the free things of the installation. Route _0X. may go although it is in service, because
// no route there carries an emergency number that could be lost.
TEST_F(Removal, EveryKindRemovesItsOneRow) {
    struct Case {
        const char* action;
        const char* key;
        const char* table;
        // The column that holds the key differs by kind: a number, a name, an extension, a pattern
        // or a did. A removal that matched on another column would leave the row in place.
        const char* column;
    } cases[] = {
        {"endpoint.remove", "15", "endpoints", "extension"},
        {"user.remove", "ben", "users", "username"},
        {"trunk.remove", "idle", "trunks", "name"},
        {"outbound.remove", "_0X.", "outbound_routes", "pattern"},
        {"inbound.remove", "0301", "inbound_routes", "did"},
        {"group.remove", "21", "ring_groups", "number"},
        {"queue.remove", "30", "call_queues", "number"},
        {"menu.remove", "40", "menus", "number"},
        {"schedule.remove", "Leer", "schedules", "name"},
        {"holiday.remove", "xmas", "holidays", "name"},
    };
    for (const auto& c : cases) {
        auto outcome = remove(c.action, c.key);
        EXPECT_FALSE(outcome.refused) << c.action << ": " << outcome.sentence;
        EXPECT_EQ(outcome.sentence, std::string(c.key) + " is removed.") << c.action;
        EXPECT_EQ(rows(c.table, c.column, c.key), 0) << c.action;
    }
    // Looks only at whether the names are in the table; nothing is pressed here.
    for (const auto& name : {"recording.open", "message.open"}) {
        EXPECT_TRUE(action_table().contains(name)) << name;
    }
    EXPECT_FALSE(action_table().contains("phone.remove")) << "not a confirmed removal";
}

TEST_F(Removal, RefusalsNameTheReason) {
    // An ordinary user for now, so that the installation still has one administrator in the cases.
    // The end of the test promotes this account.
    t_.database.execute("INSERT INTO users (username, password_hash, is_admin) VALUES ('cora', 'x', false)");
    struct Case {
        const char* name;
        Language language;
        const char* action;
        const char* key;
        // The German cases translate the inner phrase as well as the sentence around it, because
        // the reason and the kind are put in as finished words. An English phrase inside a German
        // sentence would fail.
        std::string want;
    } cases[] = {
        {"an extension in a ring group", en, "endpoint.remove", "12",
         "12 cannot be removed: it is in a ring group."},
        {"a trunk named only as a fallback", en, "trunk.remove", "last",
         "last cannot be removed: a route still goes out over it."},
        {"a schedule a number keeps, in German", de, "schedule.remove", "Abend",
         sentence(de, "{key} cannot be removed: {used_by}.",
                  {{"key", "Abend"},
                   {"used_by", std::string(translate(de, "a number from outside keeps its hours"))}})},
        {"a key that names nothing", en, "group.remove", "99", "There was no group called 99."},
        {"a key that names nothing, in German", de, "holiday.remove", "Ostern",
         sentence(de, "There was no {kind} called {key}.",
                  {{"kind", std::string(translate(de, "holiday"))}, {"key", "Ostern"}})},
        {"the only administrator", en, "user.remove", "anna",
         "anna is the only administrator. Make somebody else one first, or nobody could change anything."},
    };
    // Each case is refused, so none changes the rows the next one needs.
    for (const auto& c : cases) {
        auto outcome = remove(c.action, c.key, c.language);
        EXPECT_TRUE(outcome.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
    }
    EXPECT_NE(translate(de, "holiday"), "holiday");
    EXPECT_EQ(rows("users", "username", "anna"), 1);

    // With a second administrator either may go, and the last one stays again.
    t_.database.execute("UPDATE users SET is_admin = true WHERE username = 'cora'");
    // With two administrators the first may go, which leaves one, and that one is refused in the
    // line below. The rule counts the administrators at each press and is not tied to a certain
    // account.
    EXPECT_EQ(remove("user.remove", "anna").sentence, "anna is removed.");
    EXPECT_TRUE(remove("user.remove", "cora").refused);
}

// A route is kept only if removing it would take away a number that is carried now. In Asterisk's
// patterns _11[02] matches 110 and 112, and _11X matches both as well, so with the second in place
// the first may go. What no route carried before is not held against a removal.
TEST_F(Removal, OutboundRoutesKeepTheEmergencyNumbersThatTheyCarry) {
    struct Case {
        const char* name;
        // Goes straight behind VALUES in the insert, so it has to be complete rows in brackets,
        // separated by commas.
        const char* routes;  // the outbound routes, (pattern, trunk) rows
        const char* key;
        Language language;
        bool refused;
        // Only the numbers that would really be lost. With _110 and _112 as separate routes,
        // removing _112 names 112 alone, since 110 still has its route.
        std::string numbers;  // the uncarried numbers of the refusal
    } cases[] = {
        {"the only route of 112", "('_110', 'main'), ('_112', 'main')", "_112", en, true, "112"},
        {"the only route of both", "('_11[02]', 'main'), ('_0X.', 'main')", "_11[02]", en, true, "110 or 112"},
        {"another route still carries both", "('_11[02]', 'main'), ('_11X', 'last')", "_11[02]", en, false, ""},
        {"an installation without an emergency route", "('_0X.', 'main'), ('_00X.', 'main')", "_0X.", en, false, ""},
        {"a route over a trunk that is off carries nothing", "('_11[02]', 'idle'), ('_0X.', 'main')", "_11[02]", en,
         false, ""},
        {"a route that is not the emergency one", "('_11[02]', 'main'), ('_0X.', 'main')", "_0X.", en, false, ""},
        {"German", "('_11[02]', 'main')", "_11[02]", de, true,
         "110" + std::string(translate(de, " or ")) + "112"},
    };
    // Switched off before the loop for the one case that sends _11[02] over this trunk. Such a
    // route connects nobody, so nothing is lost with it and it may be removed.
    t_.database.execute("UPDATE trunks SET is_active = false WHERE name = 'idle'");
    for (const auto& c : cases) {
        // Replaces all routes in every round. A route left from the installation or from the case
        // before could carry a number and change the answer.
        t_.database.execute(
            std::string("DELETE FROM outbound_routes; INSERT INTO outbound_routes (pattern, trunk_name) VALUES ") +
            c.routes);
        auto outcome = remove("outbound.remove", c.key, c.language);
        EXPECT_EQ(outcome.refused, c.refused) << c.name << ": " << outcome.sentence;
        if (c.refused) {
            auto want = sentence(c.language, stays, {{"key", c.key}, {"numbers", c.numbers}});
            EXPECT_EQ(outcome.sentence, want) << c.name;
        }
        // The row has to agree with the answer both ways: kept after a refusal, gone after a
        // removal.
        EXPECT_EQ(rows("outbound_routes", "pattern", c.key), c.refused ? 1 : 0) << c.name;
    }
}

TEST_F(Removal, RoutesThatCannotBeReadKeepEveryRoute) {
    // A column the routes are read with is gone, so the live routes cannot be read.
    t_.database.execute("ALTER TABLE outbound_routes RENAME COLUMN note TO note_away");
    // The same removal succeeds in other tests. Here the action cannot find out what the remaining
    // routes carry, so it counts both numbers as lost and keeps the route, because a wrong guess
    // could cut off emergency calls.
    auto outcome = remove("outbound.remove", "_0X.");
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(outcome.sentence, sentence(en, stays, {{"key", "_0X."}, {"numbers", "110 or 112"}}));
    EXPECT_EQ(rows("outbound_routes", "pattern", "_0X."), 1);
}

// The row and the mailbox are removed separately, one in the database and one in the file system.
// Trouble with the files is reported in the answer but does not bring the extension back.
TEST_F(Removal, AnExtensionTakesItsMailboxAlong) {
    // The path is the context, the extension, then the folder, the way Asterisk's voicemail lays
    // out its spool.
    auto inbox = voicemail_.write("quolix/11/INBOX/msg0000.txt", "callerid=0301\n");
    voicemail_.write("quolix/15x/INBOX/msg0000.txt", "kept\n");
    EXPECT_EQ(remove("endpoint.remove", "11").sentence, "11 is removed.");
    // Its messages go at once; the folder stays a while, empty, for a caller who reached the
    // mailbox before the removal.
    EXPECT_EQ(testing::files_in(voicemail_.path() / "quolix" / "11" / "INBOX"), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::exists(voicemail_.path() / "quolix" / "15x" / "INBOX" / "msg0000.txt"))
        << "only that mailbox";

    EXPECT_EQ(remove("endpoint.remove", "15").sentence, "15 is removed.") << "no mailbox is no error";

    // A name the file system cannot take: the row goes, the mailbox cannot be looked at.
    const std::string long_extension(300, '7');
    // 300 digits are longer than the 255 bytes that Linux file systems commonly allow for one
    // name, so looking for the folder gives an error other than "not there".
    t_.database.execute("INSERT INTO endpoints (extension, secret) VALUES ('" + long_extension + "', 's')");
    auto outcome = remove("endpoint.remove", long_extension);
    // The row is already gone at this point, so the outcome is a success with a remark and not a
    // refusal.
    EXPECT_FALSE(outcome.refused);
    const std::string start = long_extension + " is removed, but its messages are still on the machine: ";
    // Only the beginning is compared, because the rest is the operating system's wording; the next
    // check just makes sure that there is some.
    EXPECT_EQ(outcome.sentence.substr(0, start.size()), start);
    EXPECT_GT(outcome.sentence.size(), start.size()) << "with the file system's text";
    EXPECT_EQ(rows("endpoints", "extension", long_extension), 0);
}

// A caller speaking into the mailbox as the extension goes: what they leave is kept apart, and the
// answer says where it waits and where it is mailed; what the mailbox held goes all the same.
TEST_F(Removal, AMessageBeingLeftIsKeptForTheRemovedExtension) {
    // Gives one extension a mail address and leaves the others without, so both endings of the
    // sentence are seen. Extension 16 is added for the German case.
    t_.database.execute("UPDATE endpoints SET mail = 'anna@example.org' WHERE extension = '11';"
                        "INSERT INTO endpoints (extension, secret) VALUES ('16', 's')");
    voicemail_.write("quolix/11/INBOX/msg0000.txt", "callerid=0301\n");
    // A file in tmp is the sign of a recording in progress: Asterisk writes there and moves the
    // message to the INBOX when the caller is done.
    for (const char* extension : {"11", "15", "16"}) voicemail_.write(fmt::format("quolix/{}/tmp/Ab3xYz.wav", extension), "now");
    struct Case {
        const char* key;
        Language language;
        std::string said;
    } cases[] = {
        {"11", en,
         "11 is removed. A caller is still leaving a message for it: once they hang up, it waits under Messages, for "
         "11-removed, and is mailed to anna@example.org."},
        {"15", en,
         "15 is removed. A caller is still leaving a message for it: once they hang up, it waits under Messages, for "
         "15-removed."},
        {"16", de,
         "16 ist entfernt. Ein Anrufer spricht gerade noch eine Nachricht dafür auf: Sobald er aufgelegt hat, wartet "
         "sie unter Nachrichten, für 16-removed."},
    };
    // Deleting the file in tmp would take away the recording under a caller who is still speaking.
    // So the extension's row goes, the file stays, and a row in mailboxes_leaving notes that a
    // message is still to come.
    for (const auto& c : cases) {
        auto outcome = remove("endpoint.remove", c.key, c.language);
        EXPECT_FALSE(outcome.refused) << c.key;
        EXPECT_EQ(outcome.sentence, c.said) << c.key;
        EXPECT_EQ(rows("endpoints", "extension", c.key), 0) << c.key;
        EXPECT_EQ(testing::files_in(voicemail_.path() / "quolix" / c.key / "tmp"), std::vector<std::string>{"Ab3xYz.wav"})
            << c.key << ": the recording stays for the caller";
        EXPECT_EQ(rows("mailboxes_leaving", "extension", c.key), 1) << c.key;
    }
    EXPECT_EQ(testing::files_in(voicemail_.path() / "quolix" / "11" / "INBOX"), std::vector<std::string>{})
        << "what the mailbox held goes with the extension";
    // The blank after 15 and 16 shows that their mail is stored as empty text. With a null the
    // joined text would be null too, and string_agg would leave that mailbox out.
    EXPECT_EQ(stored("SELECT string_agg(mailbox || ' ' || extension || ' ' || mail, ', ' ORDER BY mailbox) "
                     "FROM mailboxes_kept"),
              "11-removed 11 anna@example.org, 15-removed 15 , 16-removed 16 ");
}

// The removed extension's number is made again for somebody new before the caller who speaks into
// the old mailbox hangs up: the message the caller leaves is still the removed one's, and lands
// where the removal said; what callers leave for the new extension stays in its mailbox, which
// outlasts the listing.
TEST_F(Removal, AMessageLeftForTheRemovedStaysItsWhenTheNumberIsMadeAgain) {
    t_.database.execute("UPDATE endpoints SET mail = 'old11@example.org' WHERE extension = '11'");
    voicemail_.write("quolix/11/tmp/Ab3xYz.wav", "now");
    // Stops the test on a refusal, since everything below depends on the listing that this removal
    // makes.
    ASSERT_FALSE(remove("endpoint.remove", "11").refused);
    // Taken after the removal and before the number is made again, so a message time earlier than
    // this belongs to the removed extension. It is in whole seconds, like origtime.
    const auto before = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    const ActionOutcome made =
        press("endpoint.add", {{"extension", "11"}, {"display_name", "Neu"}, {"mail", "new11@example.org"}});
    ASSERT_FALSE(made.refused) << made.sentence;
    // Making the number again writes the moment into the listing. It is what later divides the
    // messages of the old owner from those of the new one.
    EXPECT_NE(stored("SELECT taken_again_at FROM mailboxes_leaving WHERE extension = '11'"), "(null)");

    // The old caller hangs up: Asterisk puts the message into the INBOX; a caller of the new
    // extension leaves one a little later.
    const auto message = [&](const std::string& stem, std::int64_t origtime) {
        // Both messages name mailbox 11, so only origtime can tell whose they are. Each also gets
        // a sound file, as the text and the sound have to move together.
        voicemail_.write("quolix/11/INBOX/" + stem + ".txt", fmt::format("[message]\norigmailbox=11\norigtime={}\n", origtime));
        voicemail_.write("quolix/11/INBOX/" + stem + ".wav", "RIFF");
    };
    // If the number was made again at about 1000, these are messages from 960 and 4600. The first
    // goes to 11-removed and the second stays in 11.
    message("msg0000", before - 40);
    message("msg0001", before + 3600);
    // Runs one pass by hand in place of waiting for it, so the folders can be checked right
    // afterwards.
    run_task([&]() -> Task<> { co_await calls::let_leaving_mailboxes_go(*t_.state); });
    EXPECT_EQ(testing::files_in(voicemail_.path() / "quolix/11-removed/INBOX"),
              (std::vector<std::string>{"msg0000.txt", "msg0000.wav"}));
    EXPECT_EQ(testing::files_in(voicemail_.path() / "quolix/11/INBOX"),
              (std::vector<std::string>{"msg0001.txt", "msg0001.wav"}));
    // The kept mailbox holds the address from the time of the removal. Reading it from the
    // extension now would mail the old owner's message to the new one.
    EXPECT_EQ(stored("SELECT mail FROM mailboxes_kept WHERE mailbox = '11-removed'"), "old11@example.org");
    EXPECT_EQ(rows("mailboxes_leaving", "extension", "11"), 1) << "a caller of the removal may still be speaking";

    // Once nobody of the removal can be speaking any more, the listing goes; the mailbox stays.
    t_.database.execute("UPDATE mailboxes_leaving SET left_at = now() - interval '1 hour'");
    // Moving left_at an hour back stands in for the waiting. The pass drops the listing but must
    // leave the folder alone, as it now belongs to an extension that exists.
    run_task([&]() -> Task<> { co_await calls::let_leaving_mailboxes_go(*t_.state); });
    EXPECT_EQ(rows("mailboxes_leaving", "extension", "11"), 0);
    EXPECT_EQ(testing::files_in(voicemail_.path() / "quolix/11/INBOX"),
              (std::vector<std::string>{"msg0001.txt", "msg0001.wav"}));

    // Removed again, the number leaves anew: what the second removal promised is not the first's
    // moment.
    ASSERT_FALSE(remove("endpoint.remove", "11").refused);
    // A null here means that the new listing has not been divided yet. A moment carried over from
    // the first removal would sort this owner's messages by the wrong time.
    EXPECT_EQ(stored("SELECT taken_again_at FROM mailboxes_leaving WHERE extension = '11'"), "(null)");
}

// Calls the helper directly, with a reader of the test's own. A user who is no administrator and a
// name that does not exist both give false, so the rule never stands in the way of removing them.
TEST_F(Removal, OnlyAdministratorCount) {
    t_.database.execute("INSERT INTO users (username, password_hash, is_admin) VALUES ('dora', 'x', false)");
    struct Case {
        const char* name;
        const char* setup;
        const char* user;
        bool want;
    } cases[] = {
        {"the one administrator", "", "anna", true},
        {"somebody who is no administrator", "", "ben", false},
        {"nobody of that name", "", "zoe", false},
        {"one of two administrators", "UPDATE users SET is_admin = true WHERE username = 'dora'", "anna", false},
    };
    pqxx::connection connection(t_.database.conninfo());
    // Without a surrounding transaction each query sees what is committed by then, including the
    // updates made over the other connection between two cases.
    pqxx::nontransaction reader(connection);
    for (const auto& c : cases) {
        if (*c.setup) t_.database.execute(c.setup);
        auto only = is_only_administrator(reader, c.user);
        // Has to stop the test, because the value may be read only when the call succeeded.
        ASSERT_TRUE(only.ok()) << c.name;
        EXPECT_EQ(only.value(), c.want) << c.name;
    }
    // Takes the table away so that the count itself fails. The result must then be an error and
    // not false, which would read as permission to remove the last administrator.
    t_.database.execute("ALTER TABLE users RENAME TO users_away");
    auto failed = is_only_administrator(reader, "anna");
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(starts_with(failed.error().text(), "Could not count the administrators: "));
}

}  // namespace
}  // namespace quolix
