#include "actions/trunks.hpp"

#include "actions/routing_fixture.hpp"
#include "support/languages.hpp"

namespace quolix {
namespace {

using nlohmann::json;
using testing::no_row;
using testing::sentence;

using quolix::testing::en;
using quolix::testing::de;

constexpr const char* half_a_trunk =
    "A trunk needs a name, a host, a username and a secret. Half a trunk retries forever and rings nobody.";
constexpr const char* caller_digits =
    "The number shown outside is digits only. Empty shows the number of whatever carries the call.";
constexpr const char* trunk_stays_on =
    "{name} stays on: switching it off would leave {numbers} with no way out of this system.";

class Trunks : public testing::RoutingFixture {
protected:
    std::string column(const std::string& name, const std::string& column) {
        return stored(
"SELECT " + column + "::text FROM trunks WHERE name = $1", name);
    }
};

// A complete set of trunk.add arguments, with one changed.
json trunk_arguments(const json& changes = json::object()) {
    return testing::merged({{"trunk_name", "sipgate"},
                            {"trunk_host", "sip.example.net"},
                            {"trunk_user", "4711"},
                            {"trunk_secret", "geheim"},
                            {"trunk_from_user", ""},
                            {"trunk_caller", ""}},
                           changes);
}

TEST_F(Trunks, AddStoresTheTrunkAsGiven) {
    auto outcome = press("trunk.add", trunk_arguments({{"trunk_name", " sipgate "},
                                                       {"trunk_host", " sip.example.net "},
                                                       {"trunk_user", " 4711 "},
                                                       {"trunk_secret", "  pass word "},
                                                       {"trunk_from_user", " 4711x "},
                                                       {"trunk_caller", " 0301234 "}}));
    EXPECT_FALSE(outcome.refused) << outcome.sentence;
    EXPECT_EQ(outcome.sentence, "Trunk sipgate exists. It carries nothing until a route points at it.");
    EXPECT_TRUE(outcome.values.empty());
    struct Want {
        const char* column;
        const char* value;
    } wants[] = {
        {"host", "sip.example.net"}, {"username", "4711"},           {"secret", "  pass word "},
        {"from_user", "4711x"},      {"outbound_caller", "0301234"}, {"is_active", "true"},
    };
    for (const auto& want : wants) EXPECT_EQ(column("sipgate", want.column), want.value) << want.column;

    // A secret of blanks only is a secret.
    auto blanks = press("trunk.add", trunk_arguments({{"trunk_name", "blank-1"}, {"trunk_secret", "   "}}));
    EXPECT_FALSE(blanks.refused) << blanks.sentence;
    EXPECT_EQ(column("blank-1", "secret"), "   ");
}

TEST_F(Trunks, AddRefusesAndChangesNothing) {
    constexpr const char* no_slug =
        "A trunk's name is what the dial plan dials: lower case letters, digits and dashes. {slug} would do.";
    constexpr const char* an_extensions =
        "{name} is already {what}. Asterisk reads trunks and extensions out of one set of tables, so two of them "
        "under one name is one that does not work.";
    struct Case {
        const char* name;
        json changes;
        Language language;
        const char* english;
        testing::Values values;
    } cases[] = {
        {"a caller with a plus, before the empty name", {{"trunk_caller", "+49301"}, {"trunk_name", ""}}, en,
         caller_digits, {}},
        {"no name", {{"trunk_name", " "}}, en, half_a_trunk, {}},
        {"no host", {{"trunk_host", ""}}, en, half_a_trunk, {}},
        {"a username left out as null", {{"trunk_user", nullptr}}, en, half_a_trunk, {}},
        {"no secret", {{"trunk_secret", ""}}, de, half_a_trunk, {}},
        {"a name that is no slug", {{"trunk_name", "Provider 1"}}, en, no_slug, {{"slug", "provider-1"}}},
        {"half a trunk before a name that is no slug", {{"trunk_name", "Provider 1"}, {"trunk_secret", ""}}, en,
         half_a_trunk, {}},
        {"a name that is no slug, in German", {{"trunk_name", "Provider 1"}}, de, no_slug, {{"slug", "provider-1"}}},
        {"an extension's number", {{"trunk_name", "20"}}, en, an_extensions, {{"name", "20"}, {"what", "an extension"}}},
        {"an extension's number, in German", {{"trunk_name", "20"}}, de, an_extensions,
         {{"name", "20"}, {"what", std::string(translate(de, "an extension"))}}},
        {"a name that is taken", {{"trunk_name", "main"}}, en, "There is already a trunk called {name}.",
         {{"name", "main"}}},
    };
    const auto before = rows_of("trunks");
    for (const auto& c : cases) {
        auto outcome = press("trunk.add", trunk_arguments(c.changes), c.language);
        EXPECT_TRUE(outcome.refused) << c.name;
        EXPECT_EQ(outcome.sentence, sentence(c.language, c.english, c.values)) << c.name;
        if (c.language == de) EXPECT_NE(translate(de, c.english), c.english) << c.name << ": not in the catalogue";
    }
    EXPECT_EQ(rows_of("trunks"), before);
}

TEST_F(Trunks, UpdateChangesEverythingButTheNameAndKeepsAnEmptySecret) {
    // The secret is stored exactly as sent, as trunk.add stores it: what the provider has.
    // Every case sends the same host, user, from user and caller: after the first, only a new secret
    // changes anything, and a change of nothing says so.
    const char* changed = "main is changed.";
    const char* unchanged = "Nothing changed: main already is as asked.";
    struct Case {
        const char* name;
        const char* secret;
        const char* want_secret;
        const char* want;
    } cases[] = {
        {"a new secret", "neu", "neu", changed},
        {"no secret keeps it", "", "neu", unchanged},
        {"leading and trailing blanks are kept", " anders ", " anders ", changed},
        {"a blank inside is kept", "pass word", "pass word", changed},
        {"blanks only are a secret, as when adding", "   ", "   ", changed},
        {"no secret keeps even a secret of blanks", "", "   ", unchanged},
    };
    for (const auto& c : cases) {
        auto outcome = press("trunk.update", {{"key", "main"},
                                              {"trunk_host", " pbx.example.org "},
                                              {"trunk_user", "u2"},
                                              {"trunk_secret", c.secret},
                                              {"trunk_from_user", " f "},
                                              {"trunk_caller", " 0309 "}});
        EXPECT_FALSE(outcome.refused) << c.name << ": " << outcome.sentence;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
        EXPECT_EQ(column("main", "secret"), c.want_secret) << c.name;
    }
    EXPECT_EQ(column("main", "host"), "pbx.example.org");
    EXPECT_EQ(column("main", "username"), "u2");
    EXPECT_EQ(column("main", "from_user"), "f");
    EXPECT_EQ(column("main", "outbound_caller"), "0309");
    EXPECT_EQ(column("main", "is_active"), "true");
}

TEST_F(Trunks, UpdateRefusesAndChangesNothing) {
    struct Case {
        const char* name;
        json arguments;
        std::string want;
    } cases[] = {
        {"a trunk that is not there", {{"key", "nowhere"}, {"trunk_host", "h"}, {"trunk_user", "u"}},
         "There is no trunk called nowhere."},
        {"no host comes first", {{"key", "nowhere"}, {"trunk_host", ""}, {"trunk_user", "u"}},
         "A trunk needs a host and a username."},
        {"a username named empty", {{"key", "main"}, {"trunk_host", "h2"}, {"trunk_user", ""}},
         "A trunk needs a host and a username."},
        {"a caller with a blank inside comes first",
         {{"key", "main"}, {"trunk_caller", "030 1"}, {"trunk_host", ""}}, caller_digits},
        {"the key is the name as it is, not its slug", {{"key", "Main"}, {"trunk_host", "h"}, {"trunk_user", "u"}},
         "There is no trunk called Main."},
    };
    const auto before = rows_of("trunks");
    for (const auto& c : cases) {
        auto outcome = press("trunk.update", c.arguments);
        EXPECT_TRUE(outcome.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
    }
    EXPECT_EQ(rows_of("trunks"), before);
}

TEST_F(Trunks, ToggleSwitchesOffAndOnAgain) {
    auto off = press("trunk.toggle", {{"name", "spare"}});
    EXPECT_FALSE(off.refused) << off.sentence;
    EXPECT_EQ(off.sentence, "spare is switched off. Nothing goes out over it.");
    EXPECT_EQ(column("spare", "is_active"), "false");

    auto on = press("trunk.toggle", {{"name", "spare"}}, de);
    EXPECT_FALSE(on.refused);
    EXPECT_EQ(on.sentence, sentence(de, "{name} carries calls again.", {{"name", "spare"}}));
    EXPECT_EQ(column("spare", "is_active"), "true");

    // The name is looked up exactly as sent.
    auto blank = press("trunk.toggle", {{"name", " spare"}});
    EXPECT_TRUE(blank.refused);
    EXPECT_EQ(blank.sentence, "There is no trunk called  spare.");
    EXPECT_EQ(column("spare", "is_active"), "true");
}

// The answer says where each route that went out over the trunk first goes now.
TEST_F(Trunks, SwitchingOffSaysWhereItsRoutesGoNow) {
    struct Case {
        const char* name;
        const char* routes;  // (pattern, trunk, fallback_trunks, is_active) rows
        const char* want;
    } cases[] = {
        {"no route over it", "('_0X.', 'spare', '', true)", "main is switched off. Nothing goes out over it."},
        {"only a fallback of a route", "('_0X.', 'spare', 'main', true)",
         "main is switched off. Nothing goes out over it."},
        {"a route that is off", "('_0X.', 'main', '', false)", "main is switched off. Nothing goes out over it."},
        {"the next trunk that is on takes over", "('_0X.', 'main', 'idle,spare', true)",
         "main is switched off. _0X. goes out over spare now."},
        {"none of its trunks on", "('_0X.', 'main', 'idle', true), ('_00X.', 'main', 'spare', true)",
         "main is switched off. _00X. goes out over spare now. Nothing goes out for _0X.: none of its trunks is on."},
    };
    for (const auto& c : cases) {
        t_.database.execute(
            "UPDATE trunks SET is_active = (name <> 'idle'); DELETE FROM outbound_routes;"
            "INSERT INTO outbound_routes (pattern, trunk_name, fallback_trunks, is_active) VALUES " +
            std::string(c.routes));
        auto outcome = press("trunk.toggle", {{"name", "main"}});
        EXPECT_FALSE(outcome.refused) << c.name << ": " << outcome.sentence;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
    }
    t_.database.execute(
        "UPDATE trunks SET is_active = (name <> 'idle'); DELETE FROM outbound_routes;"
        "INSERT INTO outbound_routes (pattern, trunk_name, fallback_trunks) VALUES ('_0X.', 'main', 'spare')");
    EXPECT_EQ(press("trunk.toggle", {{"name", "main"}}, de).sentence,
              sentence(de, "{name} is switched off.", {{"name", "main"}}) + " " +
                  sentence(de, "{pattern} goes out over {trunk} now.", {{"pattern", "_0X."}, {"trunk", "spare"}}));
}

TEST_F(Trunks, SwitchingOffKeepsTheEmergencyNumbersThatItCarries) {
    struct Case {
        const char* name;
        const char* routes;  // (pattern, trunk, fallback_trunks, is_active) rows
        const char* trunk;
        Language language;
        std::optional<std::string> numbers;  // the uncarried numbers of a refusal
    } cases[] = {
        {"the only trunk of both", "('_11[02]', 'main', '', true), ('_0X.', 'main', '', true)", "main", en,
         "110 or 112"},
        {"another trunk still carries 112", "('_11[02]', 'main', '', true), ('_112', 'spare', '', true)", "main", en,
         "110"},
        {"both trunks carry both", "('_11[02]', 'main', '', true), ('_11X', 'spare', '', true)", "main", en,
         std::nullopt},
        {"a trunk that is only a fallback", "('_11[02]', 'main', 'spare', true)", "spare", en, std::nullopt},
        {"the first trunk of a route whose fallback is on", "('_11[02]', 'main', 'spare', true)", "main", en,
         std::nullopt},
        {"the first trunk of a route whose fallback is off", "('_11[02]', 'main', 'idle', true)", "main", en,
         "110 or 112"},
        {"the emergency route is off already", "('_11[02]', 'main', '', false)", "main", en, std::nullopt},
        {"no route carries an emergency number at all", "('_0X.', 'main', '', true)", "main", en, std::nullopt},
        {"German", "('_11[02]', 'main', '', true)", "main", de, "110" + std::string(translate(de, " or ")) + "112"},
    };
    for (const auto& c : cases) {
        t_.database.execute(
            "UPDATE trunks SET is_active = true WHERE name <> 'idle'; DELETE FROM outbound_routes;"
            "INSERT INTO outbound_routes (pattern, trunk_name, fallback_trunks, is_active) VALUES " +
            std::string(c.routes));
        auto outcome = press("trunk.toggle", {{"name", c.trunk}}, c.language);
        EXPECT_EQ(outcome.refused, c.numbers.has_value()) << c.name << ": " << outcome.sentence;
        if (c.numbers) {
            EXPECT_EQ(outcome.sentence, sentence(c.language, trunk_stays_on, {{"name", c.trunk}, {"numbers", *c.numbers}}))
                << c.name;
        }
        EXPECT_EQ(column(c.trunk, "is_active"), c.numbers ? "true" : "false") << c.name;
    }

    // Switching on is never refused, whatever the emergency numbers have.
    t_.database.execute("DELETE FROM outbound_routes");
    EXPECT_EQ(press("trunk.toggle", {{"name", "idle"}}).sentence, "idle carries calls again.");
}

TEST_F(Trunks, RoutesThatCannotBeReadKeepEveryTrunkOn) {
    // A column the routes are read with is gone, so the live routes cannot be read.
    t_.database.execute("ALTER TABLE outbound_routes RENAME COLUMN note TO note_away");
    auto outcome = press("trunk.toggle", {{"name", "spare"}});
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(outcome.sentence, sentence(en, trunk_stays_on, {{"name", "spare"}, {"numbers", "110 or 112"}}));
    EXPECT_EQ(column("spare", "is_active"), "true");
}

TEST_F(Trunks, ATrunkThatRoutesStillNameStays) {
    t_.database.execute(
        "INSERT INTO outbound_routes (pattern, trunk_name, fallback_trunks) VALUES ('_0X.', 'main', 'spare')");
    for (const char* trunk : {"main", "spare"}) {
        auto outcome = press("trunk.remove", {{"key", trunk}, {"confirm", "yes"}});
        EXPECT_TRUE(outcome.refused) << trunk;
        EXPECT_EQ(outcome.sentence, std::string(trunk) + " cannot be removed: a route still goes out over it.");
        EXPECT_NE(column(trunk, "name"), no_row) << trunk;
    }
    t_.database.execute("DELETE FROM outbound_routes");
    EXPECT_EQ(press("trunk.remove", {{"key", "spare"}, {"confirm", "yes"}}).sentence, "spare is removed.");
    EXPECT_EQ(column("spare", "name"), no_row);
}

}  // namespace
}  // namespace quolix
