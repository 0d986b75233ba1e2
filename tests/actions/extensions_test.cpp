/*
 * Presses the actions that add, change and wake extensions, and compares two things after each
 * press: the sentence answered and what is then stored in endpoints. Expected sentences are built
 * by translating the English text and filling its placeholders, so one table can hold English and
 * German cases. The fixture's installation gives each test extension 201 to change, and numbers
 * already used by a queue and a trunk to collide with. In the update and wake tables the cases
 * share one row and must run in the order written. Refusal tests take a snapshot of the table
 * first and compare it once after their cases.
 */
#include "actions/extensions.hpp"

#include <gtest/gtest.h>

#include "actions/action_fixture.hpp"
#include "actions/expect_checked.hpp"
#include "support/languages.hpp"

namespace quolix {
namespace {

using nlohmann::json;
using testing::ActionTest;
using testing::sentence;

using quolix::testing::en;
using quolix::testing::de;

// Only this text is translated by sentence(); the values are filled in as given. A German case
// therefore has to translate the noun for {what} itself, or it would expect an English "a queue"
// inside a German sentence.
constexpr const char* extension_taken =
    "{extension} is already {what}. Two things on one number is a phone system where one of them silently never "
    "rings.";
constexpr const char* extension_created =
    "Extension {extension} exists and can register now. Its password is {secret} — this is the only time it is shown.";

// Extension 201 with a mail address and its own caller number; a queue, and a trunk named in digits.
constexpr const char* extensions_installation = R"sql(
INSERT INTO endpoints (extension, display_name, secret, mail, outbound_caller, record_calls)
    VALUES ('201', 'Empfang', 'sip-secret', 'empfang@example.org', '0301', 'all');
INSERT INTO call_queues (number) VALUES ('30');
INSERT INTO trunks (name, host, username, secret) VALUES ('555', 'h', 'u', 's');
)sql";

// The installation puts in one number of each kind that the add test collides with: 201 as an
// extension, 30 as a queue and 555 as a trunk. Tests that need a free number use others, such as
// 202 to 209.
class ExtensionActions : public ActionTest {
protected:
    void SetUp() override {
        t_.database.execute(extensions_installation);
    }

    // The columns these actions write, of one extension.
    std::string extension_row(const std::string& extension) const {
        // concat_ws leaves out NULL arguments together with their separator. The empty places in
        // the expected rows therefore also say that those columns hold empty text: a NULL mail
        // would make the row one place shorter and the comparison fail.
        return stored(
            "SELECT concat_ws(' | ', display_name, secret, record_calls, mail, outbound_caller, wake_driver) "
            "FROM endpoints WHERE extension = '" +
            extension + "'");
    }
};

// An empty text passes too, since it holds no character outside the set. The caller checks the
// length next to it for that reason.
bool is_lower_hex(const std::string& text) { return text.find_first_not_of("0123456789abcdef") == std::string::npos; }

// Covers a made password, a brought one and blanks around the arguments. " pässwört " is stored
// without its blanks and is just long enough: eight characters, though the two umlauts take two
// bytes each in UTF-8. " 203 " is stored and answered as 203.
TEST_F(ExtensionActions, AddStoresTheExtensionAndShowsItsPasswordOnce) {
    struct Case {
        const char* name;
        json arguments;
        const char* extension;
        const char* display_name;
        std::string secret;  // empty: a made one
    } cases[] = {
        {"a made password", {{"extension", "202"}, {"display_name", " Lager "}}, "202", "Lager", ""},
        {"the number between blanks", {{"extension", " 203 "}, {"secret", "ABCDEFGH"}}, "203", "", "ABCDEFGH"},
        {"eight characters of more bytes", {{"extension", "204"}, {"secret", " pässwört "}}, "204", "", "pässwört"},
    };
    for (const auto& c : cases) {
        auto outcome = press("endpoint.add", c.arguments);
        // These two must stop the test and not only record a failure: reading the password as a
        // string throws when the answer holds none.
        ASSERT_FALSE(outcome.refused) << c.name << ": " << outcome.sentence;
        ASSERT_TRUE(outcome.values.contains("new_secret")) << c.name;
        const auto secret = outcome.values["new_secret"].get<std::string>();
        if (c.secret.empty()) {
            // Sixty-four hexadecimal digits at four bits each make a password of 256 bits.
            EXPECT_EQ(secret.size(), 64u) << c.name;
            EXPECT_TRUE(is_lower_hex(secret)) << c.name << ": " << secret;
        } else {
            EXPECT_EQ(secret, c.secret) << c.name;
        }
        // The sentence is filled with the password taken from the answer's values, so it fails if
        // the text shows another password than the one handed back. The row check below ties the
        // same password to the stored one.
        EXPECT_EQ(outcome.sentence, sentence(en, extension_created, {{"extension", c.extension}, {"secret", secret}})) << c.name;
        // The password is the one value handed back; an added value would have to be allowed here
        // on purpose.
        EXPECT_EQ(outcome.values.size(), 1u) << c.name;
        // Every other column takes its default: woken, no recording choice, no mail, no caller.
        EXPECT_EQ(extension_row(c.extension),
                  std::string(c.display_name) + " | " + secret + " |  |  |  | ruvato-gateway")
            << c.name;
    }
    // A secret that is no JSON text is refused by name, not made in its place.
    const auto typed = press("endpoint.add", {{"extension", "205"}, {"secret", 12345678}});
    // 12345678 would be long enough if it were turned into text, so only its JSON type can be the
    // reason for the refusal. The sentence names the argument as it was sent, "secret".
    EXPECT_TRUE(typed.refused) << typed.sentence;
    EXPECT_EQ(typed.sentence, "secret is a text, written in quotes, also when it holds a number, a switch or a list. "
                              "Nothing was changed.");
    EXPECT_EQ(extension_row("205"), quolix::testing::no_row) << "nothing was stored";
    // Both presses leave the secret out. Had neither brought a password back, the two missing
    // values would be equal and this would fail as well.
    EXPECT_NE(press("endpoint.add", {{"extension", "206"}}).values["new_secret"],
              press("endpoint.add", {{"extension", "207"}}).values["new_secret"])
        << "every made password is new";
}

// Nearly all cases have a single fault, so the sentence shows which check answered. The last has
// two, a queue's number and a short secret, and fixes the order: the number is judged before the
// password. "pässwör" is refused because characters are counted, so the extra bytes of its umlauts
// do not help it over the limit of eight.
TEST_F(ExtensionActions, AddRefusesAndStoresNothing) {
    struct Case {
        const char* name;
        json arguments;
        Language language;
        std::string want;
    } cases[] = {
        {"letters in the number", {{"extension", "2a1"}}, en, "An extension is digits, and this one was not."},
        {"no number", {{"display_name", "x"}}, en, "An extension is digits, and this one was not."},
        {"digits of another script", {{"extension", "２０８"}}, en, "An extension is digits, and this one was not."},
        {"a display name that turns the text after it",
         {{"extension", "208"}, {"display_name", "Anna \u202Egpj.exe"}},
         en,
         sentence(en,
                  "{field} holds an invisible character that turns or hides the text around it, such as a "
                  "right-to-left override; a name people read does not hold one.",
                  {{"field", "The display name"}})},
        {"one digit",
         {{"extension", "7"}},
         en,
         sentence(en,
                  "{number} is one digit. What is dialled in the building is routed by the pattern _X., which needs "
                  "two, so no phone here could ring it. Give it two digits or more.",
                  {{"number", "7"}})},
        {"a queue's number",
         {{"extension", "30"}},
         en,
         sentence(en, extension_taken, {{"extension", "30"}, {"what", "a queue"}})},
        {"a queue's number, in German",
         {{"extension", "30"}},
         de,
         sentence(de, extension_taken, {{"extension", "30"}, {"what", std::string(translate(de, "a queue"))}})},
        {"an extension's number",
         {{"extension", "201"}},
         en,
         sentence(en, extension_taken, {{"extension", "201"}, {"what", "an extension"}})},
        {"a trunk's name",
         {{"extension", "555"}},
         en,
         sentence(en, extension_taken, {{"extension", "555"}, {"what", "a trunk"}})},
        {"a short secret",
         {{"extension", "208"}, {"secret", "abc"}},
         en,
         "A password brought along has at least eight characters."},
        {"seven characters of eight bytes",
         {{"extension", "208"}, {"secret", "pässwör"}},
         en,
         "A password brought along has at least eight characters."},
        {"a taken number before a short secret",
         {{"extension", "30"}, {"secret", "abc"}},
         en,
         sentence(en, extension_taken, {{"extension", "30"}, {"what", "a queue"}})},
    };
    // Holds at least extension 201 from the installation, so the comparison at the end notices a
    // changed row as well as an added one.
    const auto before = rows_of("endpoints");
    for (const auto& c : cases) {
        auto outcome = press("endpoint.add", c.arguments, c.language);
        EXPECT_TRUE(outcome.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
        EXPECT_TRUE(outcome.values.empty()) << c.name;
    }
    // The expected German sentence goes through the same translate() as the answer. With no German
    // entry both sides would be English and agree, so the entry itself is checked here.
    EXPECT_NE(translate(de, extension_taken), extension_taken);
    // One comparison is enough for the whole table: a row stored by any of the cases would still
    // be there.
    EXPECT_EQ(rows_of("endpoints"), before);
}

// 208 is free and well formed, so the press gets past the checks and fails at the insert. The flag
// unavailable marks this as a failure of the database, and the sentence must not claim that the
// number is taken.
TEST_F(ExtensionActions, AnInsertTheDatabaseRefusesIsAFailureThatStoredNothingNotATakenNumber) {
    refuse_writes_to("endpoints", "INSERT");
    auto outcome = press("endpoint.add", {{"extension", "208"}});
    EXPECT_TRUE(outcome.refused);
    EXPECT_TRUE(outcome.unavailable);
    EXPECT_EQ(outcome.sentence, "The database failed, so nothing was stored. Try again in a moment.");

    // A check that cannot read refuses with its own English sentence.
    t_.database.execute("ALTER TABLE menus RENAME TO menus_away");
    // The search for a free number reads menus too, so renaming that table breaks the check
    // itself. Inserts are still refused at this point, so it is the sentence that proves the press
    // stopped earlier. It is English although German was asked for, and only its beginning is
    // compared, up to where the particular cause follows.
    auto unchecked = press("endpoint.add", {{"extension", "209"}}, de);
    EXPECT_TRUE(unchecked.refused);
    EXPECT_TRUE(starts_with(unchecked.sentence, "Could not check whether 209 is free: ")) << unchecked.sentence;
}

TEST_F(ExtensionActions, UpdateChangesTheExtensionsOwnChoices) {
    // One after the other on extension 201: name, recording, mail, caller, wake driver. What an
    // update leaves out stays as stored; a field named empty is cleared.
    struct Case {
        const char* name;
        json arguments;
        // Read only when the case sends a display_name. The second case sends none, so its value
        // is not compared.
        const char* called;  // the name the answer gives
        std::string want_row;
    } cases[] = {
        {"no mail argument keeps the address",
         {{"display_name", " Empfang 2 "}, {"recording", "none"}, {"endpoint_caller", " 0302 "}},
         "Empfang 2",
         "Empfang 2 | sip-secret | none | empfang@example.org | 0302 | ruvato-gateway"},
        {"a mail left out as null keeps the address, and the name and caller stay",
         {{"mail", nullptr}, {"recording", "all"}},
         "Empfang 2",
         "Empfang 2 | sip-secret | all | empfang@example.org | 0302 | ruvato-gateway"},
        {"a new address, trimmed",
         {{"mail", " neu@example.org "}, {"display_name", "E"}},
         "E",
         "E | sip-secret | all | neu@example.org | 0302 | ruvato-gateway"},
        {"fields named empty are cleared",
         {{"mail", ""}, {"display_name", "E"}, {"recording", ""}, {"endpoint_caller", ""}},
         "E",
         "E | sip-secret |  |  |  | ruvato-gateway"},
    };
    for (const auto& c : cases) {
        json arguments = c.arguments;
        // Added to a copy of the arguments with blanks around it, so each case also checks that
        // the key is trimmed. The answer must say 201 without them.
        arguments["key"] = " 201 ";
        auto outcome = press("endpoint.update", arguments);
        EXPECT_FALSE(outcome.refused) << c.name << ": " << outcome.sentence;
        // An update that names no name does not speak of one.
        const std::string said = c.arguments.contains("display_name")
                                     ? sentence(en, "Extension {key} is called {display_name} now.",
                                                {{"key", "201"}, {"display_name", c.called}})
                                     : sentence(en, "Extension {key} is changed.", {{"key", "201"}});
        EXPECT_EQ(outcome.sentence, said) << c.name;
        EXPECT_EQ(extension_row("201"), c.want_row) << c.name;
    }
}

// The last three cases have two faults each and together fix the order: recording, mail, caller
// number, then the search for the row. Extension 299 does not exist, yet with the caller number
// "030 1" the answer is about the caller number. The address is quoted back trimmed, " bob " as
// bob.
TEST_F(ExtensionActions, UpdateRefusesAndChangesNothing) {
    struct Case {
        const char* name;
        json arguments;
        std::string want;
    } cases[] = {
        {"recording in capitals",
         {{"key", "201"}, {"recording", "ALL"}},
         "Pick whether this extension's calls are recorded: all, none or empty."},
        {"a mail without an at sign", {{"key", "201"}, {"mail", " bob "}}, "bob is not a mail address."},
        {"a caller number with a plus",
         {{"key", "201"}, {"endpoint_caller", "+49301"}},
         "The number shown outside is digits only. Empty shows the number of whatever carries the call."},
        {"a number nobody has", {{"key", "299"}, {"display_name", "x"}}, "There is no extension 299."},
        {"the recording is checked before the mail",
         {{"key", "201"}, {"recording", "some"}, {"mail", "bob"}},
         "Pick whether this extension's calls are recorded: all, none or empty."},
        {"the mail is checked before the caller number",
         {{"key", "201"}, {"mail", "bob"}, {"endpoint_caller", "+49301"}},
         "bob is not a mail address."},
        {"the caller number is checked before the row is looked for",
         {{"key", "299"}, {"endpoint_caller", "030 1"}},
         "The number shown outside is digits only. Empty shows the number of whatever carries the call."},
    };
    const auto before = rows_of("endpoints");
    for (const auto& c : cases) {
        auto outcome = press("endpoint.update", c.arguments);
        EXPECT_TRUE(outcome.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
    }
    EXPECT_EQ(rows_of("endpoints"), before);

    // Set only after the table, so that the refusals above come from the checks. The press names
    // nothing but the key and still meets the database's refusal, which shows that an update
    // without any choice writes all the same.
    refuse_writes_to("endpoints", "UPDATE");
    testing::expect_refused_by_database(press("endpoint.update", {{"key", "201"}}),
                                        "Could not change 201: ", "a failed update");
    EXPECT_EQ(rows_of("endpoints"), before);
}

// The cases are consecutive presses on one row, whose wake_driver goes from ruvato-gateway to none
// and back. Unlike the key of endpoint.update, the number is not trimmed: " 201" is refused, and
// the next press carries on from the state before it.
TEST_F(ExtensionActions, WakeToggleAlternatesAndTakesTheNumberAsSent) {
    const char* const off = "{extension} is no longer woken. That is now a decision, not a gap.";
    const char* const on = "{extension} is woken before it rings again.";
    struct Case {
        const char* name;
        const char* extension;
        Language language;
        bool refused;
        const char* english;
        const char* driver_after;
    } cases[] = {
        {"a new extension stops being woken", "201", en, false, off, "none"},
        {"the second press wakes it again", "201", de, false, on, "ruvato-gateway"},
        {"a blank before the number names nothing", " 201", en, true, "There is no extension {extension}.",
         "ruvato-gateway"},
        {"and once more it is not woken", "201", en, false, off, "none"},
    };
    for (const auto& c : cases) {
        auto outcome = press("wake.toggle", {{"extension", c.extension}}, c.language);
        EXPECT_EQ(outcome.refused, c.refused) << c.name;
        // The number is filled in exactly as sent, so the refusal of " 201" has two blanks before
        // the digits.
        EXPECT_EQ(outcome.sentence, sentence(c.language, c.english, {{"extension", c.extension}})) << c.name;
        // Reads 201 whatever number was pressed, so the refused press is also shown to have left
        // the real extension alone.
        EXPECT_EQ(stored("SELECT wake_driver FROM endpoints WHERE extension = '201'"), c.driver_after) << c.name;
    }
    refuse_writes_to("endpoints", "UPDATE");
    testing::expect_refused_by_database(press("wake.toggle", {{"extension", "201"}}),
                                        "Could not change 201: ", "a failed toggle");
    // The count covers the whole test, the successful presses as well as the refused ones.
    EXPECT_EQ(t_.applier->applies, 0) << "the wrappers apply the routing, not these actions";
}

}  // namespace
}  // namespace quolix
