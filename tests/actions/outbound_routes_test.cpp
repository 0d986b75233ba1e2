#include "actions/outbound_routes.hpp"

#include "actions/routing_fixture.hpp"
#include "support/languages.hpp"

namespace quolix {
namespace {

using nlohmann::json;
using testing::sentence;
using testing::Values;

using quolix::testing::en;
using quolix::testing::de;

constexpr const char* order_sentence =
    "The order is a whole number. Routes are tried from the lowest up, and the first whose pattern matches carries "
    "the call.";
constexpr const char* pick_calls = "Pick which calls this route carries, and the trunk that carries them.";
constexpr const char* either_sentence = "Either {pattern} already exists, or there is no trunk called {trunk}.";
constexpr const char* nothing_left =
    "With {strip} digits removed, a number that {pattern} matches can be left with nothing to dial, and the provider "
    "would be called with no number. Remove fewer digits, or put digits in front.";

class OutboundRoutes : public testing::RoutingFixture {
protected:
    // The stored route as "trunk|caller|position|fallbacks|strip|prepend|on".
    std::string route(const std::string& pattern) {
        return stored(
            "SELECT concat_ws('|', trunk_name, caller_id, position, fallback_trunks, strip, prepend, is_active::text)\n"
            "FROM outbound_routes WHERE pattern = $1",
            pattern);
    }
    void set_routes(const std::string& rows) {
        t_.database.execute("DELETE FROM outbound_routes; INSERT INTO outbound_routes (pattern, trunk_name) VALUES " +
                            rows);
    }
};

TEST_F(OutboundRoutes, AddStoresTheRouteAndSaysWhere) {
    struct Case {
        const char* name;
        json arguments;
        const char* pattern;  // the pattern stored
        const char* row;
    } cases[] = {
        {"a shape gives the pattern", {{"route_shape", "outside"}, {"route_trunk", "main"}}, "_0X.",
         "main||100||0||true"},
        {"a pattern of its own wins over the shape",
         {{"route_pattern", " _0X. "}, {"route_shape", "emergency"}, {"route_trunk", "main"}}, "_0X.",
         "main||100||0||true"},
        {"an international shape and a negative position",
         {{"route_shape", "international"}, {"route_trunk", "main"}, {"route_position", "-5"}}, "_00X.",
         "main||-5||0||true"},
        {"a pattern without an underscore goes on",
         {{"route_pattern", "0X."}, {"route_trunk", "main"}, {"route_position", "+7"}}, "0X.", "main||7||0||true"},
        {"the emergency shape while extension 110 exists",
         {{"route_shape", "emergency"}, {"route_trunk", "main"}}, "_11[02]", "main||100||0||true"},
        {"everything given",
         {{"route_pattern", "_00X."},
          {"route_trunk", " main "},
          {"route_caller", " 0301 "},
          {"route_position", " 3 "},
          {"route_fallback_1", " spare "},
          {"route_fallback_2", "idle"},
          {"route_strip", "1"},
          {"route_prepend", "+49"}},
         "_00X.", "main|0301|3|spare,idle|1|+49|true"},
        {"only a second fallback", {{"route_pattern", "_0X."}, {"route_trunk", "main"}, {"route_fallback_2", "spare"}},
         "_0X.", "main||100|spare|0||true"},
        {"a prefix alone, removed, with digits put in front",
         {{"route_pattern", "_9"}, {"route_trunk", "main"}, {"route_strip", "1"}, {"route_prepend", "0"}}, "_9",
         "main||100||1|0|true"},
        {"a prefix and one more digit at least, the prefix removed",
         {{"route_pattern", "_9."}, {"route_trunk", "main"}, {"route_strip", "1"}}, "_9.", "main||100||1||true"},
        {"every digit but the last removed", {{"route_pattern", "_9[1-3]X"}, {"route_trunk", "main"}, {"route_strip", "2"}},
         "_9[1-3]X", "main||100||2||true"},
    };
    t_.database.execute("INSERT INTO endpoints (extension, secret) VALUES ('110', 's')");
    for (const auto& c : cases) {
        t_.database.execute("DELETE FROM outbound_routes");
        auto outcome = press("outbound.add", c.arguments);
        EXPECT_FALSE(outcome.refused) << c.name << ": " << outcome.sentence;
        EXPECT_EQ(route(c.pattern), c.row) << c.name;
        // The position of the sentence is the one stored.
        const auto position = stored(
"SELECT position::text FROM outbound_routes WHERE pattern = $1", c.pattern);
        EXPECT_EQ(outcome.sentence, c.pattern + std::string(" goes out over main at position ") + position + " now.")
            << c.name;
    }
}

TEST_F(OutboundRoutes, AddRefusesAndChangesNothing) {
    struct Case {
        const char* name;
        json arguments;
        Language language;
        const char* english;
        Values values;
    } cases[] = {
        {"a shape with a capital", {{"route_shape", "Outside"}, {"route_trunk", "main"}}, en, pick_calls, {}},
        {"neither pattern nor shape", {{"route_trunk", "main"}}, en, pick_calls, {}},
        {"no trunk", {{"route_pattern", "_0X."}}, en, pick_calls, {}},
        {"a caller with a plus comes first", {{"route_caller", "+49"}, {"route_position", "x"}}, en,
         "The number shown outside is digits only. Empty shows the number of whatever carries the call.", {}},
        {"a position with a fraction, before the missing pattern", {{"route_position", "1.5"}}, en, order_sentence, {}},
        {"a small x", {{"route_pattern", "_0x."}, {"route_trunk", "main"}}, en,
         "{pattern} is not something Asterisk can match. A pattern starts with an underscore and is made of digits, "
         "X, Z, N and a full stop.",
         {{"pattern", "_0x."}}},
        {"a pattern for every number", {{"route_pattern", "_X."}, {"route_trunk", "main"}}, en,
         "{pattern} matches every number there is, and this system already sends anything dialled at the phone that "
         "carries it. A route says what leaves the building: _0X. for an outside line, _00X. for international.",
         {{"pattern", "_X."}}},
        {"a pattern for every number written as a block, though it takes the extensions too",
         {{"route_pattern", "_[0-9]."}, {"route_trunk", "main"}}, de,
         "{pattern} matches every number there is, and this system already sends anything dialled at the phone that "
         "carries it. A route says what leaves the building: _0X. for an outside line, _00X. for international.",
         {{"pattern", "_[0-9]."}}},
        {"a pattern that swallows an extension", {{"route_pattern", "_2X"}, {"route_trunk", "main"}}, de,
         "{pattern} would carry {number} out over {trunk}, and {number} is {what} here. Asterisk takes the closest "
         "matching pattern, so this route beats the one that rings the phone and nobody in the building could dial "
         "{number} again.",
         {{"pattern", "_2X"}, {"number", "20"}, {"trunk", "main"}, {"what", std::string(translate(de, "an extension"))}}},
        {"the route's own trunk as a fallback",
         {{"route_pattern", "_0X."}, {"route_trunk", "main"}, {"route_fallback_1", "main"}}, en,
         "{name} is already tried by this route, so it cannot be tried again. Pick another trunk as the fallback, or "
         "none.",
         {{"name", "main"}}},
        {"too many digits to strip", {{"route_pattern", "_0X."}, {"route_trunk", "main"}, {"route_strip", "10"}}, en,
         "The digits to remove are a number from 0 to 9. Empty removes nothing.", {}},
        {"a prefix alone with its one digit removed", {{"route_pattern", "_9"}, {"route_trunk", "main"}, {"route_strip", "1"}},
         en, nothing_left, {{"strip", "1"}, {"pattern", "_9"}}},
        {"two digits removed from a pattern of two", {{"route_pattern", "_9X"}, {"route_trunk", "main"}, {"route_strip", "2"}},
         de, nothing_left, {{"strip", "2"}, {"pattern", "_9X"}}},
        {"a rest that may be nothing", {{"route_pattern", "_09!"}, {"route_trunk", "main"}, {"route_strip", "2"}}, en,
         nothing_left, {{"strip", "2"}, {"pattern", "_09!"}}},
        {"a block counts as one digit",
         {{"route_pattern", "_0[1-3]"}, {"route_trunk", "main"}, {"route_strip", "2"}}, en, nothing_left,
         {{"strip", "2"}, {"pattern", "_0[1-3]"}}},
        {"a pattern that exists", {{"route_pattern", "_00X."}, {"route_trunk", "spare"}}, en, either_sentence,
         {{"pattern", "_00X."}, {"trunk", "spare"}}},
        {"a trunk that does not exist", {{"route_pattern", "_0X."}, {"route_trunk", "nowhere"}}, en, either_sentence,
         {{"pattern", "_0X."}, {"trunk", "nowhere"}}},
    };
    set_routes("('_00X.', 'main')");
    const auto before = rows_of("outbound_routes");
    for (const auto& c : cases) {
        auto outcome = press("outbound.add", c.arguments, c.language);
        EXPECT_TRUE(outcome.refused) << c.name;
        EXPECT_EQ(outcome.sentence, sentence(c.language, c.english, c.values)) << c.name;
        if (c.language == de) EXPECT_NE(translate(de, c.english), c.english) << c.name << ": not in the catalogue";
    }
    EXPECT_EQ(rows_of("outbound_routes"), before);
}

TEST_F(OutboundRoutes, UpdateChangesEverythingButThePatternAndTheSwitch) {
    set_routes("('_0X.', 'main')");
    t_.database.execute("UPDATE outbound_routes SET is_active = false");
    auto outcome = press("outbound.update", {{"key", "_0X."},
                                             {"route_trunk", "spare"},
                                             {"route_caller", "0301"},
                                             {"route_position", "-2"},
                                             {"route_fallback_1", "main"},
                                             {"route_strip", "2"},
                                             {"route_prepend", "0049"}});
    EXPECT_FALSE(outcome.refused) << outcome.sentence;
    EXPECT_EQ(outcome.sentence, "_0X. goes out over spare at position -2 now.");
    EXPECT_EQ(route("_0X."), "spare|0301|-2|main|2|0049|false");

    // What the update leaves out stays: the stored fallback main would be tried after main itself.
    auto twice = press("outbound.update", {{"key", "_0X."}, {"route_trunk", "main"}});
    EXPECT_TRUE(twice.refused) << twice.sentence;
    EXPECT_EQ(route("_0X."), "spare|0301|-2|main|2|0049|false");

    auto german = press("outbound.update",
                        {{"key", "_0X."},
                         {"route_trunk", "main"},
                         {"route_position", "5"},
                         {"route_fallback_1", ""},
                         {"route_strip", ""},
                         {"route_prepend", ""}},
                        de);
    EXPECT_EQ(german.sentence, sentence(de, "{key} goes out over {trunk} at position {position} now.",
                                        {{"key", "_0X."}, {"trunk", "main"}, {"position", "5"}}));
    EXPECT_EQ(route("_0X."), "main|0301|5||0||false") << "fallback, strip and prepend named empty go; the caller stays";
}

TEST_F(OutboundRoutes, UpdateRefusesAndChangesNothing) {
    struct Case {
        const char* name;
        json arguments;
        std::string want;
    } cases[] = {
        {"a position that is no number", {{"key", "_0X."}, {"route_trunk", "spare"}, {"route_position", "x"}},
         order_sentence},
        {"no trunk comes before the position", {{"key", "_0X."}, {"route_trunk", " "}},
         "Pick the trunk that carries these calls."},
        {"a trunk that does not exist", {{"key", "_0X."}, {"route_trunk", "nowhere"}, {"route_position", "1"}},
         "There is no trunk called nowhere."},
        {"a route that does not exist", {{"key", "_9X."}, {"route_trunk", "spare"}, {"route_position", "1"}},
         "There is no route _9X.."},
        {"a fallback that does not exist",
         {{"key", "_0X."}, {"route_trunk", "spare"}, {"route_position", "1"}, {"route_fallback_1", "nowhere"}},
         "There is no trunk called nowhere to fall back to. Pick one of the trunks listed, or none."},
        {"a strip that leaves nothing of the shortest number",
         {{"key", "_0X."}, {"route_trunk", "spare"}, {"route_position", "1"}, {"route_strip", "3"}},
         sentence(en, nothing_left, {{"strip", "3"}, {"pattern", "_0X."}})},
        {"a prepend that is no number",
         {{"key", "_0X."}, {"route_trunk", "spare"}, {"route_position", "1"}, {"route_prepend", "49+"}},
         "The digits to put in front are digits, a plus at the front allowed, for example 0049 or +49. Empty puts "
         "nothing in front."},
    };
    set_routes("('_0X.', 'main')");
    const auto before = rows_of("outbound_routes");
    for (const auto& c : cases) {
        auto outcome = press("outbound.update", c.arguments);
        EXPECT_TRUE(outcome.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
    }
    EXPECT_EQ(rows_of("outbound_routes"), before);
}

// A move applies the routing once, after its last step: until then a new route, or one switched
// off, is stored and not live, and its answer says so.
TEST_F(OutboundRoutes, AMovesRouteWaitsForTheRoutingAndSaysSo) {
    auto in_a_move = [&](const std::string& action, json arguments) {
        ActionRequest request{.request = {{"action", action}, {"arguments", std::move(arguments)}},
                              .administrator = true,
                              .language = en,
                              .routing = RoutingApply::by_caller};
        std::optional<ActionOutcome> outcome;
        testing::run_task([&]() -> Task<> { outcome = co_await decide(*t_.state, request); });
        return *outcome;
    };
    EXPECT_EQ(in_a_move("outbound.add", {{"route_shape", "outside"}, {"route_trunk", "main"}}).sentence,
              "_0X. goes out over main at position 100. It only rings after the routing is applied.");
    EXPECT_EQ(in_a_move("outbound.toggle", {{"pattern", "_0X."}}).sentence,
              "_0X. is switched off. Applying the routing makes that real.");
}

TEST_F(OutboundRoutes, ToggleSwitchesOffAndOnAgain) {
    set_routes("('_0X.', 'main')");
    auto off = press("outbound.toggle", {{"pattern", "_0X."}});
    EXPECT_EQ(off.sentence, "_0X. is switched off and carries no calls now.");
    EXPECT_EQ(route("_0X."), "main||100||0||false");
    auto on = press("outbound.toggle", {{"pattern", "_0X."}}, de);
    EXPECT_EQ(on.sentence, sentence(de, "{pattern} carries calls again.", {{"pattern", "_0X."}}));
    EXPECT_EQ(route("_0X."), "main||100||0||true");

    auto blank = press("outbound.toggle", {{"pattern", "_0X. "}});
    EXPECT_TRUE(blank.refused);
    EXPECT_EQ(blank.sentence, "There is no route _0X. .");
    EXPECT_EQ(route("_0X."), "main||100||0||true");
}

// Switching a route off, moving it onto a trunk that is off and removing it all keep the
// emergency numbers that it carries, and only those.
TEST_F(OutboundRoutes, EveryWayOutOfTheDialPlanKeepsTheEmergencyNumbers) {
    constexpr const char* toggle_stays =
        "{pattern} stays on: switching it off would leave {numbers} with no way out of this system.";
    constexpr const char* update_stays =
        "{key} stays as it is: {trunk} is switched off, and a route over a trunk that is off is no way out, so this "
        "would leave {numbers} with no way out of this system.";
    constexpr const char* remove_stays =
        "{key} stays: without it {numbers} could not be dialled, and that route cannot be the one removed.";
    struct Case {
        const char* name;
        const char* routes;
        const char* pattern;
        std::optional<std::string> numbers;  // the uncarried numbers of a refusal
    } cases[] = {
        {"the only route of both", "('_11[02]', 'main'), ('_0X.', 'main')", "_11[02]", "110 or 112"},
        {"another route still carries 110", "('_11[02]', 'main'), ('_110', 'spare')", "_11[02]", "112"},
        {"another route carries both", "('_11[02]', 'main'), ('_11X', 'spare')", "_11[02]", std::nullopt},
        {"a route that carries no emergency number", "('_11[02]', 'main'), ('_0X.', 'main')", "_0X.", std::nullopt},
        {"no route carries an emergency number at all", "('_0X.', 'main'), ('_00X.', 'spare')", "_0X.",
         std::nullopt},
        {"the emergency route is over a trunk that is off", "('_11[02]', 'idle'), ('_0X.', 'main')", "_11[02]",
         std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string pattern = c.pattern;
        struct Way {
            const char* action;
            json arguments;
            std::string refusal;
        } ways[] = {
            {"outbound.toggle", {{"pattern", pattern}},
             sentence(en, toggle_stays, {{"pattern", pattern}, {"numbers", c.numbers.value_or("")}})},
            {"outbound.update", {{"key", pattern}, {"route_trunk", "idle"}, {"route_position", "7"}},
             sentence(en, update_stays, {{"key", pattern}, {"trunk", "idle"}, {"numbers", c.numbers.value_or("")}})},
            {"outbound.remove", {{"key", pattern}, {"confirm", "yes"}},
             sentence(en, remove_stays, {{"key", pattern}, {"numbers", c.numbers.value_or("")}})},
        };
        for (const auto& way : ways) {
            set_routes(c.routes);
            const auto before = rows_of("outbound_routes");
            auto outcome = press(way.action, way.arguments);
            EXPECT_EQ(outcome.refused, c.numbers.has_value()) << c.name << ", " << way.action << ": " << outcome.sentence;
            if (c.numbers) {
                EXPECT_EQ(outcome.sentence, way.refusal) << c.name << ", " << way.action;
                EXPECT_EQ(rows_of("outbound_routes"), before) << c.name << ", " << way.action;
            } else {
                EXPECT_NE(rows_of("outbound_routes"), before) << c.name << ", " << way.action;
            }
        }
    }

    // Moving a route onto a trunk that is on, or switching one on, is never refused.
    set_routes("('_11[02]', 'main')");
    EXPECT_FALSE(press("outbound.update", {{"key", "_11[02]"}, {"route_trunk", "spare"}, {"route_position", "1"}})
                     .refused);
    t_.database.execute("UPDATE outbound_routes SET is_active = false");
    EXPECT_EQ(press("outbound.toggle", {{"pattern", "_11[02]"}}).sentence, "_11[02] carries calls again.");
}

TEST_F(OutboundRoutes, RoutesThatCannotBeReadKeepEveryRouteOn) {
    set_routes("('_0X.', 'main')");
    // A column the routes are read with is gone, so the live routes cannot be read.
    t_.database.execute("ALTER TABLE outbound_routes RENAME COLUMN note TO note_away");
    auto outcome = press("outbound.toggle", {{"pattern", "_0X."}}, de);
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(outcome.sentence,
              sentence(de, "{pattern} stays on: switching it off would leave {numbers} with no way out of this system.",
                       {{"pattern", "_0X."}, {"numbers", "110" + std::string(translate(de, " or ")) + "112"}}));
    EXPECT_EQ(route("_0X."), "main||100||0||true");
}

}  // namespace
}  // namespace quolix
