/*
 * Presses the actions that add, change, switch and remove inbound routes, and checks the sentence
 * answered together with the stored row. The empty did is a real key throughout: it belongs to the
 * catch-all, the route for numbers not named elsewhere. Adding and updating differ in what they do
 * with arguments left out: adding falls back to defaults, updating keeps what is stored. The
 * success tables run as a sequence on shared rows, so their cases cannot be reordered. The refusal
 * tables start from a route that an accepted press would visibly change.
 */
#include "actions/inbound_routes.hpp"

#include "actions/routing_fixture.hpp"
#include "support/languages.hpp"

namespace quolix {
namespace {

using nlohmann::json;
using testing::no_row;
using testing::sentence;
using testing::Values;

using quolix::testing::en;
using quolix::testing::de;

// A press applies the routing before it answers, so the sentences speak of the change as made.
constexpr const char* rings_once = "{did} rings {target} now.";
// Expected when an add gives an existing route another target; {was} is the target stored until
// then. For the catch-all, {did} holds the translated "Any other number", as its own did is empty
// and would leave a gap.
constexpr const char* rang_and_rings = "{did} rang {was} and rings {target} now.";
// Expected for the first add of the catch-all only. A later change of it uses the sentences with
// {did}.
constexpr const char* catch_all_rings = "Anything not named elsewhere rings {target} now.";
// Follows the main sentence, after one blank, when an add names no schedule.
constexpr const char* keeps_hours =
    "It keeps the hours of {schedule}, {hours}; outside them a caller hears the closed announcement. Pick another "
    "schedule to change that.";
constexpr const char* nothing_answers = "Nothing answers {target}, so nothing can ring there.";

// The targets and the schedules Standard and Abend that the cases rely on are not inserted here;
// the tests use them as already present after the base's set-up.
class InboundRoutes : public testing::RoutingFixture {
protected:
    void SetUp() override {
        // The override replaces the base's SetUp, so it has to be called by hand.
        RoutingFixture::SetUp();
        // Backs the announcement "quolix/hello", whose last part is this file's name without its
        // ending. No "missing" file is written, which is what the refusal of "quolix/missing"
        // depends on.
        sounds_.write("hello.wav", "RIFF");
    }
    // The stored route as "target|announcement|priority|schedule|on".
    std::string route(const std::string& did) {
        // The did is compared as plain text, so "_030X." finds the row stored under that pattern
        // and not the numbers it matches, and "" finds the catch-all. An empty announcement shows
        // as two bars in a row, as in "20||0|Standard|true".
        return stored(
            "SELECT concat_ws('|', target, announcement, priority, schedule, is_active::text) FROM inbound_routes "
            "WHERE did = $1",
            did);
    }
};

// The steps of one number's life through inbound.add, each building on the one before.
TEST_F(InboundRoutes, AddRoutesANumberAndSaysWhatItRangBefore) {
    // The first case shows the defaults: no announcement, priority 0, schedule Standard, switched
    // on. Blanks around arguments are dropped, and "+5" is stored as 5. The second and fourth
    // cases only get the sentence with {was} because the case before them stored a route for the
    // same did.
    struct Case {
        const char* name;
        json arguments;
        Language language;
        const char* did;  // the did stored
        const char* row;
        const char* english;
        Values values;
    } cases[] = {
        {"a new number with every default", {{"inbound_did", " 301 "}, {"inbound_target", " 20 "}}, en, "301",
         "20||0|Standard|true", rings_once, {{"did", "301"}, {"target", "20"}}},
        {"the same number to another target",
         {{"inbound_did", "301"},
          {"inbound_target", "30"},
          {"inbound_announcement", " quolix/hello "},
          {"inbound_priority", "+5"},
          {"inbound_schedule", " Abend "}},
         en, "301", "30|quolix/hello|5|Abend|true", rang_and_rings, {{"did", "301"}, {"was", "20"}, {"target", "30"}}},
        {"the catch-all", {{"inbound_did", ""}, {"inbound_target", "20"}, {"inbound_announcement", "beep"}}, en, "",
         "20|beep|0|Standard|true", catch_all_rings, {{"target", "20"}}},
        {"the catch-all to another target, in German", {{"inbound_did", ""}, {"inbound_target", "21"}}, de, "",
         "21||0|Standard|true", rang_and_rings,
         {{"did", std::string(translate(de, "Any other number"))}, {"was", "20"}, {"target", "21"}}},
        {"a pattern", {{"inbound_did", "_030X."}, {"inbound_target", "21"}, {"inbound_priority", "10"}}, en, "_030X.",
         "21||10|Standard|true", rings_once, {{"did", "_030X."}, {"target", "21"}}},
        {"a dash in a range is a pattern character", {{"inbound_did", "_030[1-3]X"}, {"inbound_target", "22"}}, de,
         "_030[1-3]X", "22||0|Standard|true", rings_once, {{"did", "_030[1-3]X"}, {"target", "22"}}},
    };
    // Read from the database, so the expected sentence follows whatever hours the Standard
    // schedule is set up with.
    const std::string standard_hours = stored("SELECT hours FROM schedules WHERE name = 'Standard'");
    for (const auto& c : cases) {
        auto outcome = press("inbound.add", c.arguments, c.language);
        EXPECT_FALSE(outcome.refused) << c.name << ": " << outcome.sentence;
        // A number routed without a schedule says whose hours it keeps.
        std::string want = sentence(c.language, c.english, c.values);
        // Decided by whether the argument was sent, not by the schedule stored. Only the second
        // case sends one, " Abend ", and so it expects no sentence about hours.
        if (!c.arguments.contains("inbound_schedule")) {
            want += " " + sentence(c.language, keeps_hours, {{"schedule", "Standard"}, {"hours", standard_hours}});
        }
        EXPECT_EQ(outcome.sentence, want) << c.name;
        // Adding over an existing route writes the whole row anew: the catch-all goes from
        // "20|beep|0|Standard|true" to "21||0|Standard|true", losing the announcement that the
        // later press did not name.
        EXPECT_EQ(route(c.did), c.row) << c.name;
    }
    // The German cases build their expectation with the same translate() as the answer, so without
    // a catalogue entry they would compare English with English and pass.
    EXPECT_NE(translate(de, rang_and_rings), rang_and_rings);
    EXPECT_NE(translate(de, keeps_hours), keeps_hours);

    // Adding a switched-off number again with its own target switches it on and says nothing of before.
    t_.database.execute("UPDATE inbound_routes SET is_active = false WHERE did = '301'");
    // 301 still has quolix/hello, priority 5 and Abend from the second case. This press names only
    // target and schedule, so announcement and priority fall back to empty and 0. Naming the
    // schedule also keeps the sentence about hours out of the answer.
    auto again = press("inbound.add", {{"inbound_did", "301"}, {"inbound_target", "30"}, {"inbound_schedule", "Abend"}});
    EXPECT_EQ(again.sentence, "301 rings 30 now.");
    EXPECT_EQ(route("301"), "30||0|Abend|true");
}

// Several cases have two faults and so fix which check speaks first. The recording is looked for
// before an empty target is refused, an empty target comes before the form of the did, and the
// priority's range comes before the question whether anything answers the target. The missing
// recording is named without its folder: "quolix/missing" gives "missing".
TEST_F(InboundRoutes, AddRefusesAndChangesNothing) {
    struct Case {
        const char* name;
        json arguments;
        Language language;
        const char* english;
        Values values;
    } cases[] = {
        {"nothing answers the target", {{"inbound_did", "301"}, {"inbound_target", "99"}}, en, nothing_answers,
         {{"target", "99"}}},
        {"nothing answers the target, in German", {{"inbound_did", "301"}, {"inbound_target", "99"}}, de,
         nothing_answers, {{"target", "99"}}},
        {"no target comes before the malformed did",
         {{"inbound_did", "030 123"}, {"inbound_target", " "}, {"inbound_priority", "3"}}, en,
         "A number arriving from outside has to ring something.", {}},
        {"a priority above 10 comes before the target",
         {{"inbound_did", "301"}, {"inbound_target", "99"}, {"inbound_priority", "11"}}, en,
         "Priority is a number from 0 to 10. Most numbers are 0; a higher one is served first.", {}},
        {"a blank inside the did", {{"inbound_did", "030 123"}, {"inbound_target", "20"}}, en,
         "{did} is not a number Asterisk can match. A number arriving from outside is digits, or a pattern made of "
         "digits, X, Z, N and a full stop.",
         {{"did", "030 123"}}},
        {"a plus and a blank", {{"inbound_did", "+49 30"}, {"inbound_target", "20"}}, en,
         "{did} is not a number Asterisk can match. A number arriving from outside is digits, or a pattern made of "
         "digits, X, Z, N and a full stop.",
         {{"did", "+49 30"}}},
        {"a schedule that does not exist", {{"inbound_did", "301"}, {"inbound_target", "20"}, {"inbound_schedule", "Night"}},
         en, "There is no schedule called {schedule}. Add it under Schedules first, then route the number.",
         {{"schedule", "Night"}}},
        {"a recording that is not there, before the empty target",
         {{"inbound_did", "301"}, {"inbound_announcement", "quolix/missing"}}, en,
         "There is no recording called {name}.", {{"name", "missing"}}},
        {"an announcement that is no sound name",
         {{"inbound_did", "301"}, {"inbound_target", "20"}, {"inbound_announcement", "hello world"}}, en,
         "A sound file's name: letters, digits, dashes and slashes.", {}},
    };
    // No case below asks for target 21, so an add that went through for 301 despite its refusal
    // would show in the comparison after the loop.
    t_.database.execute("INSERT INTO inbound_routes (did, target) VALUES ('301', '21')");
    const auto before = rows_of("inbound_routes");
    for (const auto& c : cases) {
        auto outcome = press("inbound.add", c.arguments, c.language);
        EXPECT_TRUE(outcome.refused) << c.name;
        EXPECT_EQ(outcome.sentence, sentence(c.language, c.english, c.values)) << c.name;
        // Without this a missing translation would go unnoticed, because the expected sentence
        // would fall back to English just as the answer does.
        if (c.language == de) EXPECT_NE(translate(de, c.english), c.english) << c.name << ": not in the catalogue";
    }
    EXPECT_EQ(rows_of("inbound_routes"), before);
}

// Each case starts from the row the previous one left. "beep" and 2 are set by the first and
// survive the second, which does not name them; the third clears them with "" and "0". It names no
// target either, so both the row and the sentence keep 21.
TEST_F(InboundRoutes, UpdateKeepsTheSwitchAndAnUnnamedSchedule) {
    // 301 is stored with values that are not the defaults, Abend and switched off. An update that
    // wrote defaults for what it was not told would turn them into Standard and true, and the
    // first case would fail. A schedule of blanks counts as not named.
    t_.database.execute(
        "INSERT INTO inbound_routes (did, target, schedule, is_active) VALUES ('301', '20', 'Abend', false),"
        " ('', '20', 'Standard', true)");
    struct Case {
        const char* name;
        json arguments;
        Language language;
        const char* did;
        const char* row;
        std::string want;
    } cases[] = {
        {"no schedule keeps the stored one",
         {{"key", "301"}, {"inbound_target", "30"}, {"inbound_announcement", "beep"}, {"inbound_priority", "2"},
          {"inbound_schedule", " "}},
         en, "301", "30|beep|2|Abend|false", "301 rings 30 now."},
        {"a named schedule replaces it; the announcement and order not named stay",
         {{"key", " 301 "}, {"inbound_target", "21"}, {"inbound_schedule", "Standard"}}, en, "301",
         "21|beep|2|Standard|false", "301 rings 21 now."},
        {"an announcement named empty is cleared",
         {{"key", "301"}, {"inbound_announcement", ""}, {"inbound_priority", "0"}}, en, "301",
         "21||0|Standard|false", "301 rings 21 now."},
        {"the catch-all, in German", {{"key", ""}, {"inbound_target", "22"}}, de, "", "22||0|Standard|true",
         sentence(de, rings_once,
                  {{"did", std::string(translate(de, "Any other number"))}, {"target", "22"}})},
    };
    for (const auto& c : cases) {
        // The empty key of the last case selects the catch-all. Its answer is the ordinary
        // sentence with "Any other number" in the place of the did, not the one an add gives for a
        // new catch-all.
        auto outcome = press("inbound.update", c.arguments, c.language);
        EXPECT_FALSE(outcome.refused) << c.name << ": " << outcome.sentence;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
        EXPECT_EQ(route(c.did), c.row) << c.name;
    }
}

// A target named empty is refused here, although one left out keeps the stored target. The last
// case has a target that is answered, so the missing route for 302 is its only fault.
TEST_F(InboundRoutes, UpdateRefusesAndChangesNothing) {
    struct Case {
        const char* name;
        json arguments;
        std::string want;
    } cases[] = {
        {"no target", {{"key", "301"}, {"inbound_target", ""}}, "Pick where this number rings."},
        {"a priority below 0 comes first", {{"key", "301"}, {"inbound_priority", "-1"}},
         "Priority is a number from 0 to 10. Most numbers are 0; a higher one is served first."},
        {"nothing answers the target", {{"key", "301"}, {"inbound_target", "99"}},
         "Nothing answers 99, so nothing can ring there."},
        {"a schedule that does not exist", {{"key", "301"}, {"inbound_target", "20"}, {"inbound_schedule", "Night"}},
         "There is no schedule called Night. Add it under Schedules first, then route the number."},
        {"a number that has no route", {{"key", "302"}, {"inbound_target", "20"}},
         "There is no inbound route for 302."},
    };
    // Gives 301 the target 21, which none of the cases asks for, so an update carried out in spite
    // of its refusal would be seen. 302 gets no row on purpose.
    t_.database.execute("INSERT INTO inbound_routes (did, target) VALUES ('301', '21')");
    const auto before = rows_of("inbound_routes");
    for (const auto& c : cases) {
        auto outcome = press("inbound.update", c.arguments);
        EXPECT_TRUE(outcome.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
    }
    EXPECT_EQ(rows_of("inbound_routes"), before);
}

// The did is taken as sent: " 301" finds nothing, where inbound.update trims its key. The empty
// did is no missing argument but switches the catch-all.
TEST_F(InboundRoutes, ToggleFlipsTheSwitchOfTheExactDid) {
    t_.database.execute("INSERT INTO inbound_routes (did, target) VALUES ('301', '20'), ('', '21')");
    struct Case {
        const char* did;
        Language language;
        bool refused;
        const char* english;
        const char* stored;  // the switch of 301 afterwards
    } cases[] = {
        {"301", en, false, "That number is switched off. A caller hears the announcement and reaches nobody.", "false"},
        {"301", de, false, "That number rings again.", "true"},
        {" 301", en, true, "There is no such inbound route.", "true"},
        {"", en, false, "That number is switched off. A caller hears the announcement and reaches nobody.", "true"},
    };
    for (const auto& c : cases) {
        auto outcome = press("inbound.toggle", {{"did", c.did}}, c.language);
        EXPECT_EQ(outcome.refused, c.refused) << "'" << c.did << "'";
        EXPECT_EQ(outcome.sentence, sentence(c.language, c.english)) << "'" << c.did << "'";
        // Looks at 301 after each press, including those for " 301" and "". It must stay true
        // through both, so neither a refused press nor one on the catch-all may touch it.
        EXPECT_EQ(stored(
"SELECT is_active::text FROM inbound_routes WHERE did = $1", "301"), c.stored);
    }
    // One press turned the catch-all off, so it was on when inserted without a switch. Target and
    // the other columns are unchanged.
    EXPECT_EQ(route(""), "21||0|Standard|false") << "the empty did is the catch-all's";
}

// An empty key must select exactly the row whose did is empty. It may neither be refused as
// missing nor be read as meaning every route.
TEST_F(InboundRoutes, RemovalTakesTheCatchAllByItsEmptyKey) {
    t_.database.execute("INSERT INTO inbound_routes (did, target) VALUES ('301', '20'), ('', '21')");
    auto outcome = press("inbound.remove", {{"key", ""}, {"confirm", "yes"}});
    EXPECT_FALSE(outcome.refused) << outcome.sentence;
    EXPECT_EQ(route(""), no_row);
    // The named route has to survive; without this check, a removal that emptied the whole table
    // would pass.
    EXPECT_NE(route("301"), no_row);
}

}  // namespace
}  // namespace quolix
