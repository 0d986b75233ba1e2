/*
 * Presses the actions on people and phones against a database seeded with two persons and four
 * extensions, then compares the sentence that comes back and the rows that remain with what is
 * wanted. Most tests walk a table of cases through press and read the result with small SQL
 * helpers of the fixture. Made passwords are cut out of the sentence and checked against the
 * stored hash. In several tests the cases share one database and build on each other, so their
 * order is part of the test. Writes to a table can be refused on purpose, to see what the action
 * says and keeps when the database fails halfway.
 */
#include "actions/people.hpp"

#include <gtest/gtest.h>

#include "actions/action_fixture.hpp"
#include "actions/expect_checked.hpp"
#include "credentials/passwords.hpp"
#include "credentials/tokens.hpp"
#include "support/languages.hpp"

namespace quolix {
namespace {

using nlohmann::json;
using testing::ActionTest;
using testing::expect_refused_by_database;
using testing::sentence;

using quolix::testing::en;
using quolix::testing::de;

// The wordings from here on are compared character for character with what the actions answer.
// Those with {password} are given to shown_password, which needs that placeholder to find where
// the password stands.
constexpr const char* can_sign_in =
    "{username} can sign in now. Their password is {password} — this is the only time it is shown.";
// Belongs to an outcome that is not refused: the person is stored and only the link to the
// extension failed, so the password still has to be told.
constexpr const char* not_given =
    "{username} can sign in now, but {extension} could not be given to them: give it on their page. Their password "
    "is {password} — this is the only time it is shown.";
constexpr const char* only_administrator =
    "{key} is the only administrator. Make somebody else one first, or nobody could change anything.";
// Also serves as the key under which the German sentence is looked up, so a changed word here has
// to match the translations as well as the action.
constexpr const char* held = "{extension} is {holder}'s phone. One extension is one person, so take it off them first.";
constexpr const char* new_password =
    "{key} has a new password: {password} — this is the only time it is shown. Wherever they were signed in, they are "
    "signed out, and every phone paired with them has to be paired again.";
// Takes the place of new_password when deleting sessions or paired phones failed after the new
// password was stored.
constexpr const char* not_all_ended =
    "{key} has a new password: {password} — this is the only time it is shown. Their old sessions and paired phones "
    "could not all be ended: a pairing that survived still works and has to be unpaired by hand.";
// Comes back as a refused outcome although nothing went wrong: without the confirming word the
// phone stays paired.
constexpr const char* unpair_question =
    "Unpair this phone? It stops working at once, and pairing again is the only way back. Tap it once more to confirm.";

// anna, the one administrator, holds 11; ben holds 12; 13 and 14 are nobody's. Both are signed in
// and have a paired phone.
constexpr const char* people_installation = R"sql(
INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'old', true), ('ben', 'old', false);
INSERT INTO endpoints (extension, secret, user_id) VALUES
    ('11', 's', (SELECT id FROM users WHERE username = 'anna')),
    ('12', 's', (SELECT id FROM users WHERE username = 'ben')), ('13', 's', NULL), ('14', 's', NULL);
INSERT INTO app_tokens (fingerprint, user_id) SELECT 'phone-of-' || username, id FROM users;
INSERT INTO sessions (fingerprint, user_id, expires_at) SELECT 'session-of-' || username, id, now() + interval '1 day'
    FROM users;
)sql";

// The password that stands in a sentence built from `english` with the other values filled;
// empty when the sentence is not of that form or the password is not a made one.
std::string shown_password(const std::string& shown, const std::string& english, const testing::Values& values) {
    // The caller leaves the password out of `values`, so its placeholder is still there after
    // filling and marks the place to cut. For cora and can_sign_in, `before` ends in "Their
    // password is " and `after` starts with " — this is".
    const auto filled = sentence(Language::english, english, values);
    const auto at = filled.find("{password}");
    // No placeholder left means there is nothing to cut at, and the empty result makes the
    // caller's assertion fail.
    if (at == std::string::npos) return {};
    const auto before = filled.substr(0, at);
    const auto after = filled.substr(at + std::string_view("{password}").size());
    // The exact length comes first: it leaves room for token_length characters between the two
    // parts, so they cannot overlap in a short sentence, and a longer or shorter password does not
    // pass.
    if (shown.size() != before.size() + token_length + after.size()) return {};
    if (!starts_with(shown, before) || !ends_with(shown, after)) return {};
    auto password = shown.substr(before.size(), token_length);
    // Lower-case hexadecimal digits are accepted and nothing else, so other text of the same
    // length, such as a placeholder or an error, is not taken for a password.
    if (password.find_first_not_of("0123456789abcdef") != std::string::npos) return {};
    return password;
}

// Gives the tests the seeded people and short reads of what is stored. The reads go to the
// database rather than to the outcome, so a sentence that claims a change cannot stand in for the
// change.
class PeopleActions : public ActionTest {
protected:
    // The rows go in before a test body runs, and the tests count on them: "1 1" or "0 0" in the
    // password test, for example, start from two phones and two sign-ins. The address ends in a
    // slash; the pairing test replaces it with other forms.
    void SetUp() override {
        t_.database.execute(people_installation);
        t_.state->public_url = "https://pbx.example.org/";
    }

    // The name is pasted into the SQL text as it is, here and in the next two helpers, so it must
    // hold no quote character.
    std::string hash_of(const std::string& username) const {
        return stored("SELECT password_hash FROM users WHERE username = '" + username + "'");
    }
    // Joins the extensions in sorted order with commas, so that somebody who held two by mistake
    // would show as "12,13" and not pass for holding one. Without a row string_agg gives NULL,
    // which coalesce turns into an empty string.
    std::string extensions_of(const std::string& username) const {
        return stored(
            "SELECT coalesce(string_agg(extension, ',' ORDER BY extension), '') FROM endpoints e JOIN users u "
            "ON u.id = e.user_id WHERE u.username = '" +
            username + "'");
    }
    // The flag comes back as the text "t" or "f", which is what the case tables compare with.
    std::string is_admin(const std::string& username) const {
        return stored("SELECT is_admin FROM users WHERE username = '" + username + "'");
    }
    // Every row a refusal must leave as it was.
    std::string everything() const {
        // Five tables as one text: two equal results mean that none of the dumped rows differ. A
        // table that a refused action could touch has to be listed here, or a stray write to it
        // would go unnoticed.
        return rows_of("users") + "\n" + rows_of("endpoints") + "\n" + rows_of("app_tokens") + "\n" +
               rows_of("sessions") + "\n" + rows_of("settings");
    }
};

TEST_F(PeopleActions, AddCreatesAPersonWithAPasswordShownOnce) {
    // `username`, `admin` and `extensions` are what must be stored, not what is sent: " anna.b-c_1
    // " is stored without its outer blanks, " 13 " finds extension 13, and a missing user_admin
    // gives "f".
    struct Case {
        const char* name;
        json arguments;
        const char* username;
        const char* admin;
        const char* extensions;
    } cases[] = {
        {"every character the rule allows",
         {{"username", " anna.b-c_1 "}, {"user_admin", "yes"}},
         "anna.b-c_1",
         "t",
         ""},
        {"with an extension nobody holds", {{"username", "dora"}, {"user_extension", " 13 "}}, "dora", "f", "13"},
    };
    for (const auto& c : cases) {
        auto outcome = press("user.add", c.arguments);
        ASSERT_FALSE(outcome.refused) << c.name << ": " << outcome.sentence;
        // The password stands in the sentence alone; an entry among the values would be a second
        // place that shows it.
        EXPECT_TRUE(outcome.values.empty()) << c.name;
        auto password = shown_password(outcome.sentence, can_sign_in, {{"username", c.username}});
        ASSERT_FALSE(password.empty()) << c.name << ": " << outcome.sentence;
        // Read by the trimmed name, so a name stored with its blanks would not be found here.
        const auto hash = hash_of(c.username);
        EXPECT_TRUE(starts_with(hash, "$argon2id$")) << c.name;
        // The hash cannot be compared with a fixed text, so the password cut from the sentence is
        // verified against it. This ties what the administrator reads to what was stored.
        EXPECT_TRUE(verify_password(hash, password)) << c.name << ": the shown password signs in";
        EXPECT_EQ(is_admin(c.username), c.admin) << c.name;
        EXPECT_EQ(extensions_of(c.username), c.extensions) << c.name;
    }
}

TEST_F(PeopleActions, AddRefusesAndStoresNothing) {
    // Some cases pin the order of the checks. "anna b" with the missing extension 99 gets the
    // sentence about names, and "anna" with 11 gets the one about the holder, although the name
    // anna is taken too. Reordering the checks in the action changes these answers.
    struct Case {
        const char* name;
        json arguments;
        Language language;
        std::string want;
    } cases[] = {
        {"a blank inside the name",
         {{"username", "anna b"}},
         en,
         "A username is letters, digits, dots, dashes and underscores."},
        {"a slash in the name",
         {{"username", "anna/b"}},
         en,
         "A username is letters, digits, dots, dashes and underscores."},
        {"no name", {{"user_extension", "13"}}, en, "A username is letters, digits, dots, dashes and underscores."},
        {"Yes with a capital is no word of the switch",
         {{"username", "cora"}, {"user_admin", "Yes"}},
         en,
         "user_admin takes one of these words or nothing: yes, no. Nothing was changed."},
        {"the name is checked before the extension",
         {{"username", "anna b"}, {"user_extension", "99"}},
         en,
         "A username is letters, digits, dots, dashes and underscores."},
        {"letters beyond ASCII",
         {{"username", "jörg"}},
         en,
         "A username is letters, digits, dots, dashes and underscores."},
        {"an extension that is not there",
         {{"username", "cora"}, {"user_extension", "99"}},
         en,
         "There is no extension 99, so nobody can be given it."},
        {"an extension somebody holds",
         {{"username", "cora"}, {"user_extension", "11"}},
         en,
         sentence(en, held, {{"extension", "11"}, {"holder", "anna"}})},
        {"an extension somebody holds, in German",
         {{"username", "cora"}, {"user_extension", "12"}},
         de,
         sentence(de, held, {{"extension", "12"}, {"holder", "ben"}})},
        {"an extension the same name holds",
         {{"username", "anna"}, {"user_extension", "11"}},
         en,
         sentence(en, held, {{"extension", "11"}, {"holder", "anna"}})},
        {"a name that is there",
         {{"username", "ben"}, {"user_admin", "yes"}},
         en,
         "There is already somebody called ben."},
    };
    // Taken once and compared after the whole table, so a write by any of the cases shows, though
    // not which case made it.
    const auto before = everything();
    for (const auto& c : cases) {
        auto outcome = press("user.add", c.arguments, c.language);
        EXPECT_TRUE(outcome.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
    }
    // Guards the German case above: if the German text equalled the English one, that case would
    // pass without proving that the answer was translated.
    EXPECT_NE(translate(de, held), held);
    EXPECT_EQ(everything(), before);

    // Comes last because the refusal is not lifted again in this test. The arguments are good
    // ones, so the request gets past the checks and fails at the insert itself.
    refuse_writes_to("users", "INSERT");
    expect_refused_by_database(press("user.add", {{"username", "cora"}}), "Could not add cora: ", "a failed insert");
    EXPECT_EQ(everything(), before);
}

TEST_F(PeopleActions, AddSaysSoWhenTheExtensionCouldNotBeGiven) {
    // Two ways for the second write to go wrong: the statement fails, or it succeeds without
    // changing a row. The latter raises no error, so the action has to notice it by the number of
    // rows.
    struct Case {
        const char* name;
        const char* username;
        testing::Turned link;
    } cases[] = {
        {"the link fails", "cora", testing::Turned::down},
        {"the link changes no row", "dora", testing::Turned::aside},
    };
    for (const auto& c : cases) {
        // Set and lifted within the round, since the next case refuses in another way. Extension
        // 13 stays free after the first round, which lets both cases ask for it.
        refuse_writes_to("endpoints", "UPDATE", c.link);
        auto outcome = press("user.add", {{"username", c.username}, {"user_extension", "13"}});
        allow_writes_to("endpoints");
        // A refusal would say that nothing happened, but the person is already stored, and this
        // sentence is the one chance to read the password.
        EXPECT_FALSE(outcome.refused) << c.name << ": the person is there";
        auto password = shown_password(outcome.sentence, not_given, {{"username", c.username}, {"extension", "13"}});
        ASSERT_FALSE(password.empty()) << c.name << ": " << outcome.sentence;
        EXPECT_TRUE(verify_password(hash_of(c.username), password)) << c.name;
        EXPECT_EQ(extensions_of(c.username), "") << c.name;
    }
    // "(null)" is how a NULL reads here: the row of extension 13 is there and has no holder.
    EXPECT_EQ(stored("SELECT user_id FROM endpoints WHERE extension = '13'"), "(null)");
}

TEST_F(PeopleActions, UpdateSetsTheFlagAndTheOneExtension) {
    // One after the other: anna is the only administrator until ben becomes one.
    struct Case {
        const char* name;
        json arguments;
        bool refused;
        std::string want;
        const char* anna;  // anna's flag and extensions after it
        const char* ben;   // ben's
    } cases[] = {
        {"the only administrator is asked about before the extension",
         {{"key", "anna"}, {"user_admin", "no"}, {"user_extension", "99"}},
         true,
         sentence(en, only_administrator, {{"key", "anna"}}),
         "t 11",
         "f 12"},
        {"the only administrator keeps the flag",
         {{"key", "anna"}, {"user_admin", "no"}, {"user_extension", "11"}},
         true,
         sentence(en, only_administrator, {{"key", "anna"}}),
         "t 11",
         "f 12"},
        {"an empty extension takes the held one away", {{"key", "ben"}, {"user_extension", ""}}, false, "ben is changed.", "t 11", "f "},
        {"somebody else's extension",
         {{"key", "ben"}, {"user_extension", "11"}},
         true,
         sentence(en, held, {{"extension", "11"}, {"holder", "anna"}}),
         "t 11",
         "f "},
        {"an extension that is not there",
         {{"key", "ben"}, {"user_extension", "99"}},
         true,
         "There is no extension 99, so nobody can be given it.",
         "t 11",
         "f "},
        {"a second administrator with an extension",
         {{"key", " ben "}, {"user_admin", "yes"}, {"user_extension", "13"}},
         false,
         "ben is changed.",
         "t 11",
         "t 13"},
        {"now anna may give the flag up, keeping her own extension",
         {{"key", "anna"}, {"user_admin", "no"}},
         false,
         "anna is changed.",
         "f 11",
         "t 13"},
        {"a new extension replaces the old one",
         {{"key", "ben"}, {"user_admin", "yes"}, {"user_extension", "14"}},
         false,
         "ben is changed.",
         "f 11",
         "t 14"},
        {"nobody of that name",
         {{"key", "zoe"}, {"user_admin", "yes"}},
         true,
         "There is nobody called zoe.",
         "f 11",
         "t 14"},
    };
    // Both people are read after each case, not just the one named by the key, so a change that
    // spills over to the other, such as taking over a held extension, is caught.
    for (const auto& c : cases) {
        auto outcome = press("user.update", c.arguments);
        EXPECT_EQ(outcome.refused, c.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
        EXPECT_EQ(is_admin("anna") + " " + extensions_of("anna"), c.anna) << c.name;
        EXPECT_EQ(is_admin("ben") + " " + extensions_of("ben"), c.ben) << c.name;
    }

    // Somebody who is no administrator is never held back by the count, even with none left; asked
    // for what already is so, the update says that nothing changed.
    t_.database.execute("UPDATE users SET is_admin = false");
    // Anna still holds 11 and her flag is off, so a request with the key alone finds no difference
    // to write. That counts as an answer and not as a refusal.
    const ActionOutcome same = press("user.update", {{"key", "anna"}});
    EXPECT_FALSE(same.refused);
    EXPECT_EQ(same.sentence, "Nothing changed: anna already is as asked.");
}

// The flag and the extension do not stand or fall together: when the second write fails, the first
// one stays and the sentence says which half is missing.
TEST_F(PeopleActions, UpdateKeepsTheFlagWhenTheExtensionCannotBeSet) {
    struct Case {
        const char* name;
        testing::Turned link;
    } cases[] = {
        {"the link fails", testing::Turned::down},
        {"the link changes no row", testing::Turned::aside},
    };
    for (const auto& c : cases) {
        // Each round takes the flag away, so it is set again first; otherwise the "f" checked
        // below could be left over from the round before. Anna is an administrator as well, so ben
        // is not held back as the only one.
        t_.database.execute("UPDATE users SET is_admin = true WHERE username = 'ben'");
        refuse_writes_to("endpoints", "UPDATE", c.link);
        auto outcome = press("user.update", {{"key", "ben"}, {"user_admin", "no"}, {"user_extension", "13"}});
        allow_writes_to("endpoints");
        EXPECT_FALSE(outcome.refused) << c.name;
        EXPECT_EQ(outcome.sentence, "ben is changed, but the extension could not be set: check which phone is theirs.")
            << c.name;
        EXPECT_EQ(is_admin("ben"), "f") << c.name << ": the flag is changed";
        // Ben holds 12 and asks for 13. If 12 were released before 13 is known to be linked, a
        // failure in between would leave him with no phone, so 12 must still be his.
        EXPECT_EQ(extensions_of("ben"), "12") << c.name << ": the old extension is not lost unseen";
    }

    // Ben's flag is off after the loop, so "yes" is a real change and reaches the refused write.
    // Asking for what already is would not test the failure.
    refuse_writes_to("users", "UPDATE");
    expect_refused_by_database(press("user.update", {{"key", "ben"}, {"user_admin", "yes"}}),
                               "Could not change ben: ", "a failed flag");
}

TEST_F(PeopleActions, PasswordEndsSignInsAndPairings) {
    // One after the other; only the person's own phones and sign-ins go.
    struct Case {
        const char* name;
        const char* key;
        const char* actor;
        const char* setting_before;  // the first-steps row before, when the case sets one
        const char* setting_after;
        const char* rows_left;  // paired phones and sign-ins of anybody afterwards
    } cases[] = {
        {"somebody else's password", "ben", "anna", nullptr, "(none)", "1 1"},
        {"a request without a signed-in person", "ben", "", nullptr, "(none)", "1 1"},
        {"one's own password", " anna ", "anna", nullptr, "yes", "0 0"},
        {"a first-steps row that is there stays", "anna", "anna", "no", "no", "0 0"},
    };
    for (const auto& c : cases) {
        // An UPDATE needs the row to exist, and it does because the case before has made it with
        // "yes". Moved to the front, this case would set nothing.
        if (c.setting_before) {
            t_.database.execute(std::string("UPDATE settings SET value = '") + c.setting_before +
                                "' WHERE key = 'first_steps_password_changed'");
        }
        // The sentence and the stored row carry the name without outer blanks, so " anna " has to
        // be trimmed before it is compared.
        const std::string key(trim(c.key));
        // The actor is the signed-in person's name, empty when there is none. It decides whether
        // this counts as changing one's own password.
        auto outcome = press("user.password", {{"key", c.key}}, en, {.administrator = true, .actor = c.actor});
        ASSERT_FALSE(outcome.refused) << c.name << ": " << outcome.sentence;
        EXPECT_TRUE(outcome.values.empty()) << c.name;
        auto password = shown_password(outcome.sentence, new_password, {{"key", key}});
        ASSERT_FALSE(password.empty()) << c.name << ": " << outcome.sentence;
        EXPECT_TRUE(verify_password(hash_of(key), password)) << c.name;
        EXPECT_EQ(stored("SELECT (SELECT count(*) FROM app_tokens) || ' ' || (SELECT count(*) FROM sessions)"),
                  c.rows_left)
            << c.name;
        EXPECT_EQ(stored("SELECT value FROM settings WHERE key = 'first_steps_password_changed'"), c.setting_after)
            << c.name;
    }

    // Actor and key agree, as for one's own password, but no such person is stored: the request is
    // refused, and the first-steps row still reads "no" from the last case.
    auto nobody = press("user.password", {{"key", "zoe"}}, en, {.administrator = true, .actor = "zoe"});
    EXPECT_TRUE(nobody.refused);
    EXPECT_EQ(nobody.sentence, "There is nobody called zoe.");
    EXPECT_EQ(stored("SELECT value FROM settings WHERE key = 'first_steps_password_changed'"), "no");
}

TEST_F(PeopleActions, PasswordSaysWhatCouldNotBeEnded) {
    // Just the sessions resist. The new password must hold all the same and the phones must still
    // be unpaired, so a failure in one cleanup neither undoes the password nor skips the other
    // cleanup.
    refuse_writes_to("sessions", "DELETE");
    auto outcome = press("user.password", {{"key", "ben"}});
    EXPECT_FALSE(outcome.refused);
    auto password = shown_password(outcome.sentence, not_all_ended, {{"key", "ben"}});
    ASSERT_FALSE(password.empty()) << outcome.sentence;
    EXPECT_TRUE(verify_password(hash_of("ben"), password)) << "the new password holds";
    EXPECT_EQ(stored("SELECT count(*) FROM app_tokens WHERE fingerprint = 'phone-of-ben'"), "0")
        << "the phones that could be unpaired are";
    EXPECT_EQ(stored("SELECT count(*) FROM sessions WHERE fingerprint = 'session-of-ben'"), "1");

    refuse_writes_to("users", "UPDATE");
    // Read again at this point because the first half of the test has already given ben a new
    // hash; the seeded 'old' would be the wrong thing to compare with.
    const auto before = hash_of("ben");
    expect_refused_by_database(press("user.password", {{"key", "ben"}}), "Could not change ben: ", "a failed update");
    EXPECT_EQ(hash_of("ben"), before);
}

TEST_F(PeopleActions, PairMakesATokenAndASetupToFetchOnce) {
    struct Case {
        const char* name;
        const char* public_url;
        const char* address_start;
    } cases[] = {
        {"a trailing slash", "https://pbx.example.org/", "https://pbx.example.org/api/setup/"},
        {"several trailing slashes", "https://pbx.example.org:8443//", "https://pbx.example.org:8443/api/setup/"},
        {"none", "http://10.0.0.2", "http://10.0.0.2/api/setup/"},
    };
    for (const auto& c : cases) {
        t_.state->public_url = c.public_url;
        auto outcome = press("phone.pair", {{"key", " ben "}});
        ASSERT_FALSE(outcome.refused) << c.name << ": " << outcome.sentence;
        EXPECT_EQ(outcome.sentence, "A phone can pair with ben now. The setup is below, once.") << c.name;
        ASSERT_EQ(outcome.values.size(), 2u) << c.name;
        const auto token = outcome.values["paired_token"].get<std::string>();
        const auto address = outcome.values["paired_setup"].get<std::string>();
        EXPECT_EQ(token.size(), 64u) << c.name;
        ASSERT_TRUE(starts_with(address, c.address_start)) << c.name << ": " << address;
        // What follows the expected start is the id of the setup. It is the key under which the
        // document is looked up below, so a wrong address would also fail there.
        const auto setup_id = address.substr(std::string_view(c.address_start).size());
        EXPECT_EQ(setup_id.size(), 64u) << c.name;
        // The id travels in an address and the token is the credential, so one must not be the
        // other.
        EXPECT_NE(setup_id, token) << c.name;

        // The row is found by the fingerprint of the token that was shown, which proves that this
        // very token was stored, and for ben.
        EXPECT_EQ(stored("SELECT u.username || ' ' || a.label FROM app_tokens a JOIN users u ON u.id = a.user_id "
                         "WHERE a.fingerprint = '" +
                         fingerprint_token(token) + "'"),
                  "ben paired from the screen")
            << c.name;
        EXPECT_EQ(rows_of("app_tokens").find(token), std::string::npos) << c.name << ": only the fingerprint is kept";

        // The lambda hands out the document as a string of its own, so nothing points into the
        // store once read has returned. An unknown id gives an empty string, which fails the
        // comparison below instead of reading past the end.
        auto document = t_.state->setups.read([&](const auto& setups) {
            auto found = setups.find(setup_id);
            return found == setups.end() ? std::string() : found->second.document;
        });
        // Compared as exact text, so the order of the keys counts too. baseUrl is the public
        // address as it was configured, slashes included; they are cut for the setup address
        // alone.
        EXPECT_EQ(document, R"({"name":"ben","ruvato":1,"workspace":{"accountId":"","baseUrl":")" +
                                std::string(c.public_url) + R"(","name":"quolix","token":")" + token + R"("}})")
            << c.name;
    }
    // Three pairings of the same person leave three setups: a later one does not replace an
    // earlier one.
    EXPECT_EQ(t_.state->setups.read([](const auto& setups) { return setups.size(); }), 3u);

    // A person's new password ends the phones paired from the screen as well.
    auto pairing = press("phone.pair", {{"key", "anna"}});
    press("user.password", {{"key", "anna"}});
    EXPECT_EQ(stored("SELECT count(*) FROM app_tokens WHERE fingerprint = '" +
                     fingerprint_token(pairing.values["paired_token"].get<std::string>()) + "'"),
              "0");
}

// The snapshot covers the tables and the last check covers the setups held in the state, which
// everything() does not see.
TEST_F(PeopleActions, PairRefusals) {
    const auto before = everything();
    auto nobody = press("phone.pair", {{"key", "zoe"}}, de);
    EXPECT_TRUE(nobody.refused);
    EXPECT_EQ(nobody.sentence, sentence(de, "There is nobody called {key}.", {{"key", "zoe"}}));
    // As with the held extension, this makes sure that the German sentence really differs from the
    // English key.
    EXPECT_NE(translate(de, "There is nobody called {key}."), "There is nobody called {key}.");

    // A setup kept although its token was not stored would send a phone away with a credential
    // that does not work, so the failed insert must leave the store empty.
    refuse_writes_to("app_tokens", "INSERT");
    expect_refused_by_database(press("phone.pair", {{"key", "ben"}}), "Could not pair a phone: ", "a failed insert");
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(t_.state->setups.read([](const auto& setups) { return setups.size(); }), 0u)
        << "no setup without a token";
}

TEST_F(PeopleActions, UnpairAsksFirstAndNamesThePhoneByItsFingerprint) {
    // The cases lead up to one deletion. The first two must leave the phone paired for the third
    // to remove, and the fourth meets the gap it leaves. Only the exact word "yes" confirms; "YES"
    // gets the question again.
    struct Case {
        const char* name;
        json arguments;
        bool refused;
        const char* want;
        const char* ben_phones;
    } cases[] = {
        {"no confirmation asks", {{"phone", "phone-of-ben"}}, true, unpair_question, "1"},
        {"YES in capitals asks", {{"phone", "phone-of-ben"}, {"confirm", "YES"}}, true, unpair_question, "1"},
        {"confirmed", {{"phone", " phone-of-ben "}, {"confirm", "yes"}}, false, "That phone is unpaired.", "0"},
        {"the same phone again",
         {{"phone", "phone-of-ben"}, {"confirm", "yes"}},
         true,
         "That phone was not paired any more.",
         "0"},
    };
    for (const auto& c : cases) {
        auto outcome = press("phone.unpair", c.arguments);
        EXPECT_EQ(outcome.refused, c.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
        EXPECT_EQ(stored("SELECT count(*) FROM app_tokens WHERE fingerprint = 'phone-of-ben'"), c.ben_phones) << c.name;
    }
    EXPECT_EQ(stored("SELECT count(*) FROM app_tokens"), "1") << "anna's phone stays";

    // Anna's phone is the one still paired, so the delete has a row to act on and the failure is
    // the database's, not a phone that was not there.
    refuse_writes_to("app_tokens", "DELETE");
    expect_refused_by_database(press("phone.unpair", {{"phone", "phone-of-anna"}, {"confirm", "yes"}}),
                               "Could not unpair that phone: ", "a failed delete");
}

// Tests the rule by itself, without the trimming that user.add does first. One character is enough
// and an empty name is not; "jörg" fails because ö lies outside ASCII, and a tab fails just as a
// blank does.
TEST(UserNames, OnlyAsciiLettersDigitsDotsDashesAndUnderscores) {
    struct Case {
        const char* name;
        bool want;
    } cases[] = {
        {"anna.b-c_1", true}, {"A", true},       {"", false},     {"anna b", false},
        {"anna/b", false},    {"anna@b", false}, {"jörg", false}, {"anna\tb", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_username(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace quolix
