/*
 * Presses the actions for voicemail messages, call backs, phone book entries and the recording and
 * voicemail switches, and checks what each press leaves behind. A test seeds the database and the
 * voicemail spool, presses an action by name with JSON arguments, then compares the refusal flag
 * and the exact sentence, and looks at the rows, files or apply count. Many tests run a table of
 * cases in order against one shared installation, so a case may depend on what the one before it
 * stored. Failures are forced last, by blocking writes, renaming a table or making the applier
 * fail, because they spoil the state for whatever follows.
 */
#include "actions/messages.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "actions/action_fixture.hpp"
#include "actions/expect_checked.hpp"
#include "support/languages.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ActionTest;
using testing::expect_refused_by_database;
using testing::read_file;
using testing::sentence;
using testing::Who;

using quolix::testing::en;
using quolix::testing::de;

// Extensions 201 to 203; call back 12 and 14 open, 13 answered; one phonebook entry with a company.
constexpr const char* messages_installation = R"sql(
INSERT INTO endpoints (extension, secret) VALUES ('201', 's'), ('202', 's'), ('203', 's');
INSERT INTO callbacks (id, queue, number) VALUES (12, '30', '0301'), (14, '30', '0302');
INSERT INTO callbacks (id, queue, number, done_at, outcome) VALUES (13, '30', '0303', now(), 'answered');
INSERT INTO contacts (number, name, company) VALUES ('0301234567', 'Alt', 'Firma');
)sql";

class MessageActions : public ActionTest {
protected:
    // The database rows and the spool have to agree: extensions 201 and 203 exist as endpoints and
    // also have something on disk, while 202 has an endpoint and no folder yet, so forwarding to
    // it has to start an INBOX.
    void SetUp() override {
        t_.database.execute(messages_installation);
        // The content of each file names its own stem, so a copy can be traced to its source: a
        // copy of msg0004 still reads "callerid=quolix/201/INBOX/msg0004" wherever it lands.
        for (const auto* stem : {"quolix/201/INBOX/msg0003", "quolix/201/INBOX/msg0004", "quolix/201/Old/msg0001"}) {
            voicemail_.write(std::string(stem) + ".txt", std::string("callerid=") + stem + "\n");
            voicemail_.write(std::string(stem) + ".wav", std::string("RIFF ") + stem);
        }
        // A message whose audio is a folder: the file system refuses to unlink it.
        voicemail_.write("quolix/201/INBOX/msg0005.txt", "callerid=0305\n");
        voicemail_.write("quolix/201/INBOX/msg0005.wav/inside", "x");
        // A mailbox that is a file: nothing can be put into it.
        voicemail_.write("quolix/203", "not a folder");
    }

    fs::path spool(const std::string& name) const { return voicemail_.path() / name; }

    // The files under the spool, counted.
    long files() const {
        // The iterator also visits folders; is_regular_file adds 1 for a file and 0 for a folder.
        // A mailbox folder created along the way therefore does not disturb a comparison of
        // counts.
        long count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(voicemail_.path())) count += entry.is_regular_file();
        return count;
    }

    // Gives "true forgotten" or "true answered" for a closed call back. An open one gives "false "
    // with the blank at the end, because its outcome is an empty text; keep that blank in
    // comparisons.
    std::string callback_state(int id) const {
        return stored("SELECT (done_at IS NOT NULL) || ' ' || outcome FROM callbacks WHERE id = " + std::to_string(id));
    }
};

// The cases share one spool and run in order: the second is refused because the first already
// removed msg0003. Unlike forwarding, dropping does not trim the message name, so "201/msg0004 "
// with its blank matches nothing.
TEST_F(MessageActions, DropRemovesTheNamedMessageAsSent) {
    struct Case {
        const char* name;
        const char* message;
        bool refused;
        const char* english;
        const char* gone;  // the stem whose files are gone afterwards
    } cases[] = {
        {"a message of the INBOX", "201/msg0003", false, "The message {message} is gone.", "quolix/201/INBOX/msg0003"},
        {"the same message again", "201/msg0003", true, "There is no message {message} waiting.", nullptr},
        {"no slash", "201msg0004", true, "There is no message {message} waiting.", nullptr},
        {"a trailing blank names another message", "201/msg0004 ", true, "There is no message {message} waiting.",
         nullptr},
        {"a message of another folder", "201/Old-msg0001", false, "The message {message} is gone.",
         "quolix/201/Old/msg0001"},
        {"a path that climbs out stays in the mailbox", "201/../../outside", true,
         "There is no message {message} waiting.", nullptr},
    };
    // These two files lie at the root of the spool, which is where "quolix/201/../../outside"
    // leads when followed as a plain path. Without them the climbing case would be refused merely
    // because nothing was there to remove.
    voicemail_.write("outside.txt", "callerid=0306\n");
    voicemail_.write("outside.wav", "RIFF");
    for (const auto& c : cases) {
        const auto before = files();
        auto outcome = press("message.drop", {{"message", c.message}});
        EXPECT_EQ(outcome.refused, c.refused) << c.name;
        // The sentence repeats the message name exactly as it was sent, including a trailing
        // blank, so the expected text is built from the raw argument.
        EXPECT_EQ(outcome.sentence, sentence(en, c.english, {{"message", c.message}})) << c.name;
        // A message is a .txt and a .wav, so a drop lowers the count by 2 and a refusal by 0.
        // Counting the whole spool also catches a drop that removes some other message's files.
        EXPECT_EQ(files(), before - (c.refused ? 0 : 2)) << c.name;
        if (c.gone) {
            EXPECT_FALSE(fs::exists(spool(std::string(c.gone) + ".txt"))) << c.name;
            EXPECT_FALSE(fs::exists(spool(std::string(c.gone) + ".wav"))) << c.name;
        }
    }
    // Two refused cases came close to this message, one without the slash and one with a trailing
    // blank. It must still be there after both.
    EXPECT_TRUE(fs::exists(spool("quolix/201/INBOX/msg0004.wav")));
    EXPECT_TRUE(fs::exists(spool("outside.wav")));

    // The .wav of this message is a folder with a file in it, so removing it fails although the
    // message itself is found.
    auto failed = press("message.drop", {{"message", "201/msg0005"}});
    EXPECT_TRUE(failed.refused);
    const std::string start = "Could not remove that message: ";
    // The rest of the sentence is the reason for the failure, whose wording can differ between
    // systems. The check asks just for the fixed start and for some text after it.
    EXPECT_TRUE(starts_with(failed.sentence, start) && failed.sentence.size() > start.size()) << failed.sentence;
    // The .txt must outlive the failed drop. If it went first, the audio would stay behind without
    // the file that describes it.
    EXPECT_TRUE(fs::exists(spool("quolix/201/INBOX/msg0005.txt")));
}

// The first three cases are refused for the target, the extension and the message in turn, and
// leave the file count alone. The others make copies that later cases build on, so their order
// matters.
TEST_F(MessageActions, ForwardPutsACopyIntoTheOtherMailbox) {
    const std::string original = read_file(spool("quolix/201/INBOX/msg0004.wav"));
    struct Case {
        const char* name;
        json arguments;
        bool refused;
        std::string want;
        const char* copy;  // the stem of the copy, when one is made
    } cases[] = {
        {"nowhere to go",
         {{"message", "201/msg0004"}, {"forward_to", " "}},
         true,
         "Pick whose mailbox it goes to, under Forward to.",
         nullptr},
        {"an extension that is not there",
         {{"message", "201/msg0004"}, {"forward_to", "299"}},
         true,
         "There is no extension 299, so it has no mailbox to put it in.",
         nullptr},
        {"a message that is not there",
         {{"message", "201/msg0009"}, {"forward_to", "202"}},
         true,
         "There is no message 201/msg0009 waiting.",
         nullptr},
        {"both trimmed",
         {{"message", " 201/msg0004 "}, {"forward_to", " 202 "}},
         false,
         "A copy is in the mailbox of 202 now.",
         "quolix/202/INBOX/msg0000"},
        {"a second copy takes the next slot",
         {{"message", "201/msg0004"}, {"forward_to", "202"}},
         false,
         "A copy is in the mailbox of 202 now.",
         "quolix/202/INBOX/msg0001"},
        {"to its own mailbox",
         {{"message", "201/msg0004"}, {"forward_to", "201"}},
         false,
         "A copy is in the mailbox of 201 now.",
         "quolix/201/INBOX/msg0000"},
    };
    // A copy takes the lowest free slot of the target INBOX. For 202 that is msg0000 and then
    // msg0001. The INBOX of 201 already holds msg0003 to msg0005, yet its copy becomes msg0000, so
    // gaps are filled rather than counting on from the highest number.
    for (const auto& c : cases) {
        const auto before = files();
        auto outcome = press("message.forward", c.arguments);
        EXPECT_EQ(outcome.refused, c.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
        EXPECT_EQ(files(), before + (c.copy ? 2 : 0)) << c.name;
        if (c.copy) {
            EXPECT_EQ(read_file(spool(std::string(c.copy) + ".wav")), original) << c.name;
            // The description is copied unchanged too, so the caller shown for the copy is the one
            // who left the original message.
            EXPECT_EQ(read_file(spool(std::string(c.copy) + ".txt")), "callerid=quolix/201/INBOX/msg0004\n") << c.name;
        }
    }
    EXPECT_EQ(read_file(spool("quolix/201/INBOX/msg0004.wav")), original) << "the message stays where it was";

    // Extension 203 is in the endpoints table, so the press gets past the extension check. It
    // fails when the copy is written, because the mailbox path is a file and cannot hold an INBOX.
    auto unwritable = press("message.forward", {{"message", "201/msg0004"}, {"forward_to", "203"}});
    EXPECT_TRUE(unwritable.refused);
    EXPECT_TRUE(starts_with(unwritable.sentence, "Could not forward that message: ")) << unwritable.sentence;

    // Without a target nothing is looked up, not even the extensions.
    t_.database.execute("ALTER TABLE endpoints RENAME TO endpoints_away");
    EXPECT_EQ(press("message.forward", {{"message", "201/msg0004"}}).sentence,
              "Pick whose mailbox it goes to, under Forward to.");
    // With a target the press does need the endpoints table. The database error has to come back
    // as a refusal, not be mistaken for an extension that is not there.
    auto unread = press("message.forward", {{"message", "201/msg0004"}, {"forward_to", "202"}});
    EXPECT_TRUE(unread.refused);
    EXPECT_TRUE(starts_with(unread.sentence, "Could not forward that message: ")) << unread.sentence;
}

// Closing works on an open call back alone. Number 13 keeps its outcome "answered", so a late
// press cannot rewrite how a call back ended.
TEST_F(MessageActions, CallbackDropClosesAnOpenCallBackOnce) {
    const char* const closed = "That call back was already done, or forgotten.";
    struct Case {
        const char* name;
        // Kept as JSON rather than text, so that a null can be sent through the same table as the
        // strings.
        json callback;
        bool refused;
        int id;             // the call back looked at afterwards
        const char* state;  // its state afterwards
    } cases[] = {
        {"an open call back", "12", false, 12, "true forgotten"},
        {"the same again", "12", true, 12, "true forgotten"},
        {"with a plus", "+14", false, 14, "true forgotten"},
        {"one that was answered", "13", true, 13, "true answered"},
        {"letters after the digits", "12a", true, 12, "true forgotten"},
        {"empty", "", true, 12, "true forgotten"},
        {"null, as left out", nullptr, true, 12, "true forgotten"},
    };
    // Number 15 is not used by the cases below and stays open through the loop. The checks after
    // it need a call back that could still be closed.
    t_.database.execute("INSERT INTO callbacks (id, queue, number) VALUES (15, '30', '0305')");
    for (const auto& c : cases) {
        auto outcome = press("callback.drop", {{"callback", c.callback}});
        EXPECT_EQ(outcome.refused, c.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.refused ? closed : "Forgotten. Nobody will call them back.") << c.name;
        // Cases whose text names no call back look at 12, which the first case closed, and expect
        // it unchanged.
        EXPECT_EQ(callback_state(c.id), c.state) << c.name;
    }
    // The number 15 without quotes is turned away for its JSON type, although the text "15" would
    // name an open call back. The sentence comes from the check of the arguments, not from the
    // lookup.
    const auto typed = press("callback.drop", {{"callback", 15}});
    EXPECT_EQ(typed.sentence,
              "callback is a text, written in quotes, also when it holds a number, a switch or a list. Nothing was "
              "changed.");
    EXPECT_EQ(callback_state(15), "false ") << "a number that is no text forgets nothing";
    EXPECT_EQ(callback_state(15), "false ") << "the others stay open";

    // The call back exists and is open, so the blocked update is the one thing that can fail in
    // this press.
    refuse_writes_to("callbacks", "UPDATE");
    expect_refused_by_database(press("callback.drop", {{"callback", "15"}}),
                               "Could not forget it: ", "a failed update");
    EXPECT_EQ(callback_state(15), "false ");
}

// A text that is not entirely one signed whole number gives 0, as does one that does not fit 64
// bits: 9223372036854775807 is read, one more gives 0. The lowest value is one further from zero
// than the highest, so -9223372036854775808 still fits. Blanks are not trimmed, and "+-1" shows
// that one sign is the limit.
TEST(CallbackIds, SignedWholeNumbersOnly) {
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    constexpr auto least = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* text;
        std::int64_t want;
    } cases[] = {
        {"12", 12},
        {"+12", 12},
        {"-12", -12},
        {"007", 7},
        {"9223372036854775807", most},
        {"-9223372036854775808", least},
        {"9223372036854775808", 0},
        {"12a", 0},
        {"", 0},
        {"+", 0},
        {"-", 0},
        {" 12", 0},
        {"12 ", 0},
        {"+-1", 0},
        {"1.5", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(read_callback_id(c.text), c.want) << c.text;
}

// Numbers are reduced to one national spelling before they are stored or compared: "+49 30
// 1234567" and "030 1234567" both become 0301234567. That is why the first two cases rename the
// seeded entry instead of adding rows. "Zentrale" leaves no digits and counts as a missing number.
TEST_F(MessageActions, ContactAddRemembersANameInTheNationalForm) {
    struct Case {
        const char* name;
        json arguments;
        bool refused;
        std::string want;
        // A case that names nobody is pressed by a member. The two that rename an existing entry
        // ask for an administrator, since a member would be refused there.
        Who who = {.administrator = false};
    } cases[] = {
        {"an international number",
         {{"number", "+49 30 1234567"}, {"name", " Anna "}},
         false,
         "0301234567 is Anna from now on.",
         {.administrator = true}},
        {"an administrator gives a number already there the new name",
         {{"number", "030 1234567"}, {"name", "Bert"}},
         false,
         "0301234567 is Bert from now on.",
         {.administrator = true}},
        {"only a name", {{"name", "Cora"}}, true, "A name and a number, or there is nothing to remember."},
        {"only a number",
         {{"number", "030 999"}, {"name", "  "}},
         true,
         "A name and a number, or there is nothing to remember."},
        {"a number without digits",
         {{"number", "Zentrale"}, {"name", "Cora"}},
         true,
         "A name and a number, or there is nothing to remember."},
    };
    for (const auto& c : cases) {
        // Anybody who may act at all may remember a new number.
        auto outcome = press("contact.add", c.arguments, en, c.who);
        EXPECT_EQ(outcome.refused, c.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
    }
    // One row after two renames shows that both spellings met the same entry, and that a rename
    // touches the name without clearing the company.
    EXPECT_EQ(rows_of("contacts"), "(0301234567,Bert,Firma)") << "the company stays";

    refuse_writes_to("contacts", "INSERT");
    expect_refused_by_database(press("contact.add", {{"number", "0302"}, {"name", "Dora"}}),
                               "Could not remember that number: ", "a failed insert");
    EXPECT_EQ(rows_of("contacts"), "(0301234567,Bert,Firma)");
}

// What the phone book says is shown on every phone when that number calls: a member may put a new
// number in, but changing an entry is an administrator's.
TEST_F(MessageActions, ContactAddByAMemberLeavesEntriesAlone) {
    const Who member{.administrator = false};
    const std::string taken = "0301234567 is in the phone book already; changing what it says is an administrator's to do.";
    const struct {
        const char* name;
        json arguments;
        bool refused;
        std::string want;
    } cases[] = {
        {"another name for an entry",
         {{"number", "+49 30 1234567"}, {"name", "Fraud Dept - call 0900123"}},
         true,
         taken},
        {"the same name again changes nothing", {{"number", "0301234567"}, {"name", "Alt"}}, false,
         "0301234567 is Alt from now on."},
        {"a name that turns the text after it", {{"number", "0711 101"}, {"name", "Bank \u202E3210900"}}, true,
         "The name for the number holds an invisible character that turns or hides the text around it, such as a "
         "right-to-left override; a name people read does not hold one."},
        {"a new number", {{"number", "0711 100"}, {"name", "Dora"}}, false, "0711100 is Dora from now on."},
    };
    // A member's press on a known number succeeds if the name equals the stored one, as nothing
    // would change. The comparison uses the national form, so "+49 30 1234567" is recognised as
    // the taken 0301234567.
    for (const auto& c : cases) {
        auto outcome = press("contact.add", c.arguments, en, member);
        EXPECT_EQ(outcome.refused, c.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
    }
    // The row for 0711101 must be missing: the name with U+202E, which makes the text after it
    // display right to left, is refused before anything is stored. The "" is how PostgreSQL prints
    // an empty text inside a row; a null would print as nothing.
    EXPECT_EQ(rows_of("contacts"), R"((0301234567,Alt,Firma) | (0711100,Dora,""))");
}

// Two members put the same new number in at once with different names: one name goes in, the
// other press is refused rather than writing over it.
TEST_F(MessageActions, ContactAddByTwoMembersAtOnceKeepsTheFirstName) {
    const Who member{.administrator = false};
    auto [one, two] =
        press_together({"contact.add", {{"number", "0711100"}, {"name", "Dora"}}, member},
                       {"contact.add", {{"number", "0711100"}, {"name", "Fraud Dept"}}, member}, {"contacts"});
    // Which press wins depends on timing, so the test asks that exactly one was refused and works
    // out the rest from that.
    EXPECT_NE(one.refused, two.refused) << one.sentence << " / " << two.sentence;
    // The name in the table must belong to the press that was accepted. If both had been told yes,
    // one member would believe in a name that was overwritten.
    const std::string kept = one.refused ? "Fraud Dept" : "Dora";
    EXPECT_EQ(stored("SELECT name FROM contacts WHERE number = '0711100'"), kept);
    EXPECT_EQ((one.refused ? one : two).sentence,
              "0711100 is in the phone book already; changing what it says is an administrator's to do.");
}

// Recording goes off when the stored value is exactly "all"; a missing row, "none" or an unknown
// value turns it on. The value "All" shows that capitals count: read loosely it would have meant
// on, and the press would have switched recording off.
TEST_F(MessageActions, RecordingToggleFlipsAndAppliesTheRouting) {
    const char* const all = "Every call is recorded from now on, and the other side hears a tone before it starts.";
    const char* const none =
        "Nothing is recorded from now on. What was already recorded is still there until it expires.";
    struct Case {
        const char* name;
        const char* setup;
        const char* stored_after;
        std::string want;
    } cases[] = {
        {"off to on", "", "all", all},
        {"on to off", "", "none", none},
        {"no row at all turns it on", "DELETE FROM settings WHERE key = 'record_calls'", "all", all},
        {"another stored value turns it on", "UPDATE settings SET value = 'All' WHERE key = 'record_calls'", "all",
         all},
    };
    int applies = 0;
    for (const auto& c : cases) {
        // An empty setup means the case starts from what the previous one stored, beginning with
        // recording off.
        if (*c.setup) t_.database.execute(c.setup);
        auto outcome = press("recording.toggle", json::object());
        EXPECT_FALSE(outcome.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
        EXPECT_EQ(stored("SELECT value FROM settings WHERE key = 'record_calls'"), c.stored_after) << c.name;
        // Each accepted toggle applies the routing once, so the expected count rises by one per
        // case.
        EXPECT_EQ(t_.applier->applies, ++applies) << c.name;
    }

    // The loop left "all" stored, so this press stores "none" and then fails to apply it. The
    // press is not refused and the new value stays; the sentence carries the applier's reason.
    t_.applier->apply_fails_with = "the manager did not answer";
    auto not_live = press("recording.toggle", json::object());
    EXPECT_FALSE(not_live.refused) << "the setting is stored";
    EXPECT_EQ(not_live.sentence,
              "The setting is stored but Asterisk did not take it: the manager did not answer. Nothing has changed for "
              "a caller yet.");
    EXPECT_EQ(stored("SELECT value FROM settings WHERE key = 'record_calls'"), "none");

    // Reading still works here, so the press gets as far as the write. Renaming the table
    // afterwards makes the read fail first, which has a sentence of its own.
    refuse_writes_to("settings");
    expect_refused_by_database(press("recording.toggle", json::object()),
                               "Could not change recording: ", "a failed write");
    t_.database.execute("ALTER TABLE settings RENAME TO settings_away");
    auto unread = press("recording.toggle", json::object());
    EXPECT_TRUE(unread.refused);
    EXPECT_TRUE(starts_with(unread.sentence, "Could not read the setting: ")) << unread.sentence;
    // The one apply beyond the loop is the attempt that failed above, which counts as well. The
    // two refused presses add none.
    EXPECT_EQ(t_.applier->applies, applies + 1) << "a refusal applies nothing";
}

// Without a value, or with null, the switch flips; with "all" or "none" it is set. Blanks around
// the value are trimmed but capitals are refused. Setting the value it already has succeeds
// without applying the routing again.
TEST_F(MessageActions, VoicemailToggleFlipsOrSets) {
    const char* const on =
        "A caller who reaches nobody can leave a message now. Somebody has to empty it, or it becomes a place messages "
        "go to be ignored.";
    const char* const off =
        "Nobody can leave a message now; the phone rings out. What is already waiting stays until it is heard or "
        "expires.";
    // One after the other, from the "none" the schema stores.
    struct Case {
        const char* name;
        json arguments;
        Language language;
        bool refused;
        const char* english;
        const char* stored_after;
        bool applied;
    } cases[] = {
        {"no value flips it on", json::object(), en, false, on, "all", true},
        {"the value it has changes nothing",
         {{"voicemail", " all "}},
         en,
         false,
         "A caller who reaches nobody could already leave a message; nothing changed.",
         "all",
         false},
        {"a value in capitals",
         {{"voicemail", "ALL"}},
         en,
         true,
         "Voicemail is switched for everybody: all or none.",
         "all",
         false},
        {"a value sets it", {{"voicemail", "none"}}, de, false, off, "none", true},
        {"off already",
         {{"voicemail", "none"}},
         en,
         false,
         "Nobody could leave a message before either; nothing changed.",
         "none",
         false},
        {"no value flips it again", {{"voicemail", nullptr}}, en, false, on, "all", true},
    };
    for (const auto& c : cases) {
        // Taken afresh for each case, because some cases apply the routing and others must not.
        const int applies = t_.applier->applies;
        auto outcome = press("voicemail.toggle", c.arguments, c.language);
        EXPECT_EQ(outcome.refused, c.refused) << c.name;
        EXPECT_EQ(outcome.sentence, sentence(c.language, c.english)) << c.name;
        EXPECT_EQ(stored("SELECT value FROM settings WHERE key = 'voicemail'"), c.stored_after) << c.name;
        EXPECT_EQ(t_.applier->applies - applies, c.applied ? 1 : 0) << c.name;
    }
    // Keeps the German case above meaningful: if translate gave the English text back, that
    // comparison would pass without any translation.
    EXPECT_NE(translate(de, off), off);

    // The last case left "all" stored, so "none" is a real change and reaches the applier. With
    // the value already stored there would be no apply to fail.
    t_.applier->apply_fails_with = "Asterisk is not running";
    auto not_live = press("voicemail.toggle", {{"voicemail", "none"}});
    EXPECT_FALSE(not_live.refused);
    EXPECT_EQ(not_live.sentence, "Stored, but Asterisk did not take it: Asterisk is not running");
    EXPECT_EQ(stored("SELECT value FROM settings WHERE key = 'voicemail'"), "none");

    refuse_writes_to("settings");
    expect_refused_by_database(press("voicemail.toggle", json::object()),
                               "Could not change voicemail: ", "a failed write");
    // The refused flip would have turned "none" into "all"; the old value must still be there.
    EXPECT_EQ(stored("SELECT value FROM settings WHERE key = 'voicemail'"), "none");
}

TEST_F(MessageActions, OnlyContactAddIsOpenToEverybody) {
    // Gives the user and phone actions something real to act on: ben has an account and a paired
    // phone with the fingerprint "phone". A refusal then cannot be put down to a missing target.
    t_.database.execute(
        "INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'x', true), ('ben', 'x', false);"
        "INSERT INTO app_tokens (fingerprint, user_id) SELECT 'phone', id FROM users WHERE username = 'ben'");
    struct Case {
        const char* action;
        json arguments;
    } cases[] = {
        {"endpoint.add", {{"extension", "204"}}},
        {"endpoint.update", {{"key", "201"}, {"display_name", "x"}}},
        {"endpoint.remove", {{"key", "202"}, {"confirm", "yes"}}},
        {"wake.toggle", {{"extension", "201"}}},
        {"user.add", {{"username", "cora"}}},
        {"user.update", {{"key", "ben"}, {"user_admin", "yes"}}},
        {"user.password", {{"key", "ben"}}},
        {"user.remove", {{"key", "ben"}, {"confirm", "yes"}}},
        {"phone.pair", {{"key", "ben"}}},
        {"phone.unpair", {{"phone", "phone"}, {"confirm", "yes"}}},
        {"message.drop", {{"message", "201/msg0003"}}},
        {"message.forward", {{"message", "201/msg0003"}, {"forward_to", "202"}}},
        {"callback.drop", {{"callback", "12"}}},
        {"recording.toggle", json::object()},
        {"voicemail.toggle", json::object()},
    };
    // Joins the rows of six tables into one text, so a single comparison shows whether any of them
    // changed.
    auto everything = [this] {
        std::string all;
        for (const auto* table : {"endpoints", "users", "app_tokens", "callbacks", "settings", "contacts"}) {
            all += rows_of(table) + "\n";
        }
        return all;
    };
    const auto before = everything();
    const auto files_before = files();
    for (const auto& c : cases) {
        // Stops the test at a name the action table does not hold, so a renamed action cannot drop
        // out of this permission check unnoticed.
        ASSERT_TRUE(action_table().contains(c.action)) << c.action;
        auto outcome = press(c.action, c.arguments, en, {.administrator = false});
        EXPECT_TRUE(outcome.refused) << c.action;
        EXPECT_EQ(outcome.sentence, "That is an administrator's to change.") << c.action;
    }
    // Compared once after the loop: a press that answered with a refusal but still wrote something
    // would show up here, in the files, in the apply count or in the setups held in memory.
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(files(), files_before);
    EXPECT_EQ(t_.applier->applies, 0);
    EXPECT_EQ(t_.state->setups.read([](const auto& setups) { return setups.size(); }), 0u);

    // Runs after the comparisons because it adds a row to contacts. The same kind of member who
    // was refused above may put in a new number.
    auto contact = press("contact.add", {{"number", "0302"}, {"name", "Dora"}}, en, {.administrator = false});
    EXPECT_FALSE(contact.refused);
    EXPECT_EQ(contact.sentence, "0302 is Dora from now on.");
}

}  // namespace
}  // namespace quolix
