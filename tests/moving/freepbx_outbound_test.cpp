/*
 * Checks how outbound routes of a FreePBX dump become outbound.add steps and notes: the order of
 * trunks, patterns, digits to strip and prepend, position and caller id. RouteDump holds the
 * trunks and, in read, adds the other tables, puts the trunks into a plan, runs
 * read_outbound_routes and the emergency check, and returns the plan with the route steps alone.
 * Tests then compare the steps with route_row and the notes word for word, in order. Two tests
 * leave read aside and call the lookups or the reader directly, because they need tables of
 * another shape.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dump_fixture.hpp"
#include "moving/freepbx_context.hpp"
#include "moving/freepbx_outbound_routes.hpp"
#include "moving/plan.hpp"

namespace quolix::moving {
namespace {

// A route out for every number says what becomes of the numbers it alone carried.
const std::string every_number_stays_in =
    "; here a route says what leaves the building, and a number dialled here that no route takes and nothing here "
    "answers is told it is not in service, so whatever went out by this route alone stays in: add _0X. for an "
    "outside line, _00X. for international, and a route for each short number that must go out";

using nlohmann::json;

// Trunks 1 alpha, 2 beta, 3 gamma, 4 delta, 9 nine and 10 ten; "old" (5) is not carried over.
struct RouteDump {
    SqlDump dump;
    // The last rows are there for the edge cases: a second row for trunk 1, which must not replace
    // alpha, a trunk 6 whose row ends before the name, and a trunk 11 that is switched off.
    RouteDump() {
        add_table(dump, "trunks", {"trunkid", "name", "disabled"},
                  {{"1", "alpha"}, {"2", "beta"}, {"3", "gamma"}, {"4", "delta"}, {"5", "old"}, {"9", "nine"},
                   {"10", "ten"}, {"1", "shadow"}, {"6"}, {"11", "off", "on"}});
    }
    // Call it once per RouteDump, since it adds its tables to the dump it holds. Rows may be
    // shorter than the list of columns; the cells left off at the end count as not set.
    Plan read(const Rows& routes, const Rows& trunks, const Rows& patterns, const Rows& sequence = {},
              const Rows& users = {}) {
        add_table(dump, "outbound_routes", {"route_id", "name", "outcid", "outcid_mode", "password", "time_group_id"},
                  routes);
        add_table(dump, "outbound_route_trunks", {"route_id", "trunk_id", "seq"}, trunks);
        add_table(dump, "outbound_route_patterns",
                  {"route_id", "match_pattern_prefix", "match_pattern_pass", "prepend_digits", "match_cid"}, patterns);
        add_table(dump, "outbound_route_sequence", {"route_id", "seq"}, sequence);
        add_table(dump, "users", {"extension", "outboundcid"}, users);
        add_table(dump, "timegroups_groups", {"id", "description"}, {{"7", "Office hours"}});
        Plan plan;
        // These are the trunks that count as carried over. Trunk 5, old, is in the dump but left
        // out here on purpose, so a route that uses it has to say so.
        for (std::string name : {"alpha", "beta", "gamma", "delta", "nine", "ten"}) {
            add_step(plan, "trunk " + name, "trunk.add", {{"trunk_name", name}});
        }
        const std::size_t trunk_steps = plan.steps.size();
        DumpContext context(dump);
        read_outbound_routes(context, plan);
        // Emergency reach is judged as the fitting judges it, with the trunks the plan adds.
        note_emergency_numbers_left_out(plan);
        // The trunk steps go only now, after the emergency check, which needs them to see that a
        // route has a trunk to go out over. What remains starts at index 0 with the first route,
        // as the tests expect.
        plan.steps.erase(plan.steps.begin(), plan.steps.begin() + static_cast<std::ptrdiff_t>(trunk_steps));
        return plan;
    }
};

// The default position 110 is what a route gets that the sequence table does not list: 100 in
// place of the missing seq, plus 10. All values are strings, also the numbers, and the caller
// comes last in the parameters though not in the row, so check the order when adding one.
json route_row(std::string pattern, std::string trunk, std::string fallback_1 = "", std::string fallback_2 = "",
           std::string position = "110", std::string strip = "0", std::string prepend = "", std::string caller = "") {
    return {{"route_pattern", pattern},   {"route_trunk", trunk},       {"route_fallback_1", fallback_1},
            {"route_fallback_2", fallback_2}, {"route_caller", caller}, {"route_position", position},
            {"route_strip", strip},       {"route_prepend", prepend}};
}

// The loud note of a plan whose routes carry neither emergency number, as most of these do.
const std::string emergency_note =
    "EMERGENCY CALLS: no route out of this plan carries 110 or 112: after the move, dialling 110 or 112 reaches a "
    "trunk only over a route this system already has, so look under Getting out that one carries 110 and 112 before "
    "the old system is switched off";

TEST(FreePbxOutbound, TrunksGoInSequenceOrderWithTwoFallbacks) {
    RouteDump dump;
    // By seq the trunks are 2, 1, 3, 5, 4 and 8. Beta, alpha and gamma take the three places a
    // route has, so delta is one too many. Trunk 5 is known to the dump but not to the plan, and
    // trunk 8 is known to neither, which gives three different notes.
    const Plan plan = dump.read({{"1", "Out"}},
                                {{"1", "1", "2"}, {"1", "2", "1"}, {"1", "3", "3"}, {"1", "5", "4"}, {"1", "4", "5"},
                                 {"1", "8", "6"}},
                                {{"1", "", "0X."}});
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_EQ(plan.steps[0].what, "outbound route Out: _0X. over beta, else alpha, gamma");
    EXPECT_EQ(plan.steps[0].arguments, route_row("_0X.", "beta", "alpha", "gamma"));
    // The trunk not carried over is noted, the third carried fallback too, and the unknown id.
    EXPECT_EQ(plan.skipped, (std::vector<std::string>{
                                emergency_note, "outbound route Out fell back to old, which was not carried over",
                                "outbound route Out fell back to delta as well; here a route falls back twice",
                                "outbound route Out fell back to the trunk 8, which the dump does not have"}));
}

TEST(FreePbxOutbound, EqualSequencesGoByTrunkIdAsTextAndRepeatsStay) {
    RouteDump dump;
    // In route 1 both trunks have seq 1, and compared as text "10" comes before "9", so ten goes
    // first. Route 2 names trunk 1 twice with a seq that is no number; both rows are kept, so
    // alpha is its own fallback.
    const Plan plan = dump.read({{"1", "Out"}, {"2", "Twice"}},
                                {{"1", "9", "1"}, {"1", "10", "1"}, {"2", "1", "x"}, {"2", "1", ""}},
                                {{"1", "", "0X."}, {"2", "", "0X."}});
    ASSERT_EQ(plan.steps.size(), 2u);
    EXPECT_EQ(plan.steps[0].arguments.at("route_trunk"), "ten");
    EXPECT_EQ(plan.steps[0].arguments.at("route_fallback_1"), "nine");
    EXPECT_EQ(plan.steps[1].arguments, route_row("_0X.", "alpha", "alpha"));
    EXPECT_EQ(plan.skipped, std::vector<std::string>{emergency_note});
}

TEST(FreePbxOutbound, EveryNoteInItsPlace) {
    RouteDump dump;
    // Each route tries its own group of notes. In route 1 the mode is written ON and the password
    // and time group are a single space, which counts as not set. User 201 has a number of its
    // own, and that is what brings up the notes on a forced caller id for routes 1 and 4. Route 5
    // loses all its patterns but the last: one is limited to a caller and five take every number.
    const Plan plan = dump.read(
        {
            {"1", "Forced", "Office <+49 30 1234>", "ON", " ", " "},
            {"2", "Guarded", "", "", "1234", "7"},
            {"3", "Lost", "", "", "", "", ""},
            {"4", "Quiet", "555", "on", "", ""},
            {"5", "Patterns", "", "off", "", ""},
        },
        {{"1", "1", "1"}, {"1", "5", "2"}, {"2", "1", "1"}, {"3", "6", "1"}, {"3", "1", "2"}, {"4", "2", "1"},
         {"5", "1", "1"}},
        {{"1", "0", "X."},
         {"2", "", "0X."},
         {"3", "", "0X."},
         {"4", "", "0X."},
         {"5", "", "X.", "", "201"},
         {"5", "", "X."},
         {"5", "X", "."},
         {"5", "", "X!"},
         {"5", "", "."},
         {"5", "", "!"},
         {"5", "", "0X."}},
        {}, {{"201", "Anna <201>"}, {"202", ""}});
    // The emergency note comes first, then the routes in the order of their table. The line for
    // _X. stands twice because prefix and pattern are joined before they are judged: an empty
    // prefix with X. and the prefix X with a dot give the same text.
    const std::vector<std::string> notes = {
        emergency_note,
        "outbound route Forced forced 0049301234 on every call, whatever the extension shows; here an extension that "
        "has a number of its own shows it, so those numbers go out over this route",
        "outbound route Forced fell back to old, which was not carried over",
        "outbound route Guarded asked for a PIN before it dialled out; here a route has none, so anybody who can dial "
        "can dial over it",
        "outbound route Guarded only carried calls during Office hours; here a route carries them at every hour, so "
        "this one is on around the clock",
        // Its first trunk has no name in the dump: the route goes out over the next, as the old box did.
        "outbound route Lost went out first over the trunk 6, which the dump does not have; the old box passed over a "
        "trunk it could not use, and here the route goes out over alpha",
        "outbound route Quiet forced 555 on every call, whatever the extension shows; here an extension that has a "
        "number of its own shows it, so those numbers go out over this route",
        "outbound route Patterns: _X. only applied to calls from 201; this system routes by the number dialled, so it "
        "was not carried over and a number it took goes out only where another route takes it",
        "outbound route Patterns: _X. is every number there is" + every_number_stays_in,
        "outbound route Patterns: _X. is every number there is" + every_number_stays_in,
        "outbound route Patterns: _X! is every number there is" + every_number_stays_in,
        "outbound route Patterns: _. is every number there is" + every_number_stays_in,
        "outbound route Patterns: _! is every number there is" + every_number_stays_in,
    };
    EXPECT_EQ(plan.skipped, notes);
    ASSERT_EQ(plan.steps.size(), 5u);
    // The number is taken out of the angle brackets, its spaces are dropped and the plus becomes
    // 00, so +49 30 1234 ends as 0049301234. The prefix 0 is part of the pattern and is stripped
    // again, hence the 1.
    EXPECT_EQ(plan.steps[0].arguments, route_row("_0X.", "alpha", "", "", "110", "1", "", "0049301234"));
    EXPECT_EQ(plan.steps[1].arguments.at("route_trunk"), "alpha");
    EXPECT_EQ(plan.steps[2].arguments.at("route_trunk"), "alpha");
    EXPECT_EQ(plan.steps[3].arguments, route_row("_0X.", "beta", "", "", "110", "0", "", "555"));
    // One step is left of the seven patterns of this route; the count of five steps above would
    // fail if another came over.
    EXPECT_EQ(plan.steps[4].arguments, route_row("_0X.", "alpha"));
}

// An emergency number that no route of the plan carries is noted loudly, whichever way its route
// was lost; the routes that carry both leave no such note.
TEST(FreePbxOutbound, EmergencyNumbersNoRouteCarriesAreNotedLoudly) {
    struct Case {
        std::string label;
        Rows routes;
        Rows trunks;
        Rows patterns;
        // The complete list of notes is expected, so an empty one means that the route leaves no
        // note at all.
        std::vector<std::string> notes;
    } cases[] = {
        {"a route that carries both", {{"1", "Notruf"}}, {{"1", "1", "1"}}, {{"1", "", "110"}, {"1", "", "112"}}, {}},
        {"one pattern for both", {{"1", "Notruf"}}, {{"1", "1", "1"}}, {{"1", "11", "[02]"}}, {}},
        {"only 112", {{"1", "Notruf"}}, {{"1", "1", "1"}}, {{"1", "", "112"}},
         {"EMERGENCY CALLS: no route out of this plan carries 110: after the move, dialling 110 reaches a trunk only "
          "over a route this system already has, so look under Getting out that one carries 110 before the old "
          "system is switched off"}},
        {"limited to a caller", {{"1", "Notruf"}}, {{"1", "1", "1"}}, {{"1", "", "11[02]", "", "201"}},
         {emergency_note,
          "outbound route Notruf: _11[02] only applied to calls from 201; this system routes by the number dialled, "
          "so it was not carried over and a number it took goes out only where another route takes it"}},
        {"over a trunk the dump does not have", {{"1", "Notruf"}}, {{"1", "8", "1"}}, {{"1", "", "11[02]"}},
         {emergency_note,
          "outbound route Notruf went out over the trunk 8, which the dump does not have, and no trunk of it came "
          "over, so it was not carried over"}},
        // The old box passed a switched-off trunk over; so does the route here, and 112 stays reached.
        {"a switched-off trunk first", {{"1", "Notruf"}}, {{"1", "11", "0"}, {"1", "1", "1"}}, {{"1", "11", "[02]"}},
         {"outbound route Notruf went out first over off, which was switched off; the old box passed over a trunk it "
          "could not use, and here the route goes out over alpha"}},
        {"only calls into the country", {{"1", "Out"}}, {{"1", "1", "1"}}, {{"1", "0", "X."}}, {emergency_note}},
    };
    // Prefix and pattern are joined before the check, so 11 with [02] covers both numbers, while 0
    // with X. matches neither, as both begin with 1. A fresh RouteDump per case keeps the tables
    // of one case out of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RouteDump dump;
        EXPECT_EQ(dump.read(c.routes, c.trunks, c.patterns).skipped, c.notes);
    }
}

TEST(FreePbxOutbound, NoForcedCallerNoteWithoutUserNumbers) {
    RouteDump dump;
    // Both routes force their caller id, but neither user has a number to show instead: one has
    // just a name, the other no value. So the note on forced numbers, seen in the test above, must
    // stay away.
    const Plan plan = dump.read({{"1", "Forced", "+49 30 1234", "on"}, {"2", "Empty", "Office", "on"}},
                                {{"1", "1", "1"}, {"2", "1", "1"}}, {{"1", "", "0X."}, {"2", "", "0X."}}, {},
                                {{"201", "Anna"}, {"202"}});
    // A caller id that is no number is left out, and said so.
    EXPECT_EQ(plan.skipped,
              (std::vector<std::string>{
                  emergency_note,
                  "outbound route Empty showed \"Office\" as its caller id, which is not a number, so it shows none here"}));
    ASSERT_EQ(plan.steps.size(), 2u);
    // The caller id itself still comes over; only the note depends on the users. Route Empty is
    // added all the same, with no caller id.
    EXPECT_EQ(plan.steps[0].arguments.at("route_caller"), "0049301234");
    EXPECT_EQ(plan.steps[1].arguments.at("route_caller"), "");
}

TEST(FreePbxOutbound, StripCountsPrependsAndPositions) {
    RouteDump dump;
    // Route A tries the prefixes and routes B to G the sequence, each with a single pattern, so
    // the eleven steps are five for A and then one for each of the others.
    const Plan plan = dump.read(
        {{"1", "A"}, {"2", "B"}, {"3", "C"}, {"4", "D"}, {"5", "E"}, {"6", "F"}, {"7", "G"}},
        {{"1", "1", "1"}, {"2", "1", "1"}, {"3", "1", "1"}, {"4", "1", "1"}, {"5", "1", "1"}, {"6", "1", "1"},
         {"7", "1", "1"}},
        {{"1", "9", "0[1-9]X."},
         {"1", "0049", "X.", "0"},
         {"1", "[2-9]", "XXXXXX"},
         {"1", "9[01]", "X."},
         {"1", "ä[ö]", "X."},
         {"2", "", "0X."},
         {"3", "", "0X."},
         {"4", "", "0X."},
         {"5", "", "0X."},
         {"6", "", "0X."},
         {"7", "", "0X."}},
        {{"1", "0"}, {"2", "100"}, {"3", "-5"}, {"4", "+3"}, {"5", "x"}, {"7", "2147483647"}, {"7", "1"}});
    std::vector<std::string> strips, positions;
    for (const Step& step : plan.steps) {
        // Reading with at throws if a step has no route_trunk, so this loop counts on read having
        // taken the trunk steps out.
        if (step.arguments.at("route_trunk") != "alpha") continue;
        strips.push_back(step.arguments.at("route_strip"));
        positions.push_back(step.arguments.at("route_position"));
    }
    EXPECT_EQ(plan.steps[0].arguments.at("route_pattern"), "_90[1-9]X.");
    // A number dialled as 004930123 loses its prefix of four digits and gets a 0 in front, so it
    // goes out as 030123.
    EXPECT_EQ(plan.steps[1].arguments.at("route_prepend"), "0");
    // What is counted is the digits a prefix stands for, not its length in the text: [2-9] is one
    // and 9[01] is two. The prefix with umlauts also gives 2, so a letter of several bytes counts
    // once.
    EXPECT_EQ(strips, (std::vector<std::string>{"1", "4", "1", "2", "2", "0", "0", "0", "0", "0", "0"}));
    // Route 5 reads seq x as 100, route 6 is not listed, and route 7 keeps its later row.
    EXPECT_EQ(positions, (std::vector<std::string>{"10", "10", "10", "10", "10", "110", "5", "13", "110", "110", "11"}));
}

TEST(FreePbxOutbound, TrunkLookups) {
    RouteDump dump;
    // Trunk 1 has two rows with another trunk's row between them, and one row has no trunk at all.
    // The description of trunk 1 must pick out its two and keep their order.
    add_table(dump.dump, "trunk_dialpatterns", {"trunkid", "match_pattern_prefix", "match_pattern_pass", "prepend_digits"},
              {{"1", "0", "NXXXXXX", "49"}, {"2", "", "X."}, {"1", "", "NXXXXXX", ""}, {"", "", "X."}});
    DumpContext context(dump.dump);
    EXPECT_EQ(trunk_name_by_id(context, "1"), "alpha");  // the first of two rows
    EXPECT_EQ(trunk_name_by_id(context, "6"), std::nullopt);  // a row without a name
    EXPECT_EQ(trunk_name_by_id(context, "7"), std::nullopt);
    // The prefix is shown in front of the dialled side and gone from the other, where the
    // prepended digits take its place: 0NXXXXXX becomes 49NXXXXXX.
    EXPECT_EQ(describe_trunk_dial_patterns(table_rows(dump.dump, "trunk_dialpatterns"), "1"),
              (std::vector<std::string>{"0NXXXXXX becomes 49NXXXXXX", "NXXXXXX becomes NXXXXXX"}));
}

TEST(FreePbxOutbound, RouteWithoutIdMatchesRowsWithAnEmptyId) {
    RouteDump dump;
    // A column the table does not have reads as empty, so this route's id is empty and finds the
    // trunk and pattern rows whose route_id is empty. The sequence table below lacks route_id too
    // and is matched the same way.
    add_table(dump.dump, "outbound_routes", {"name"}, {{"Nameless"}});
    add_table(dump.dump, "outbound_route_trunks", {"route_id", "trunk_id", "seq"}, {{"", "2", "1"}});
    add_table(dump.dump, "outbound_route_patterns", {"route_id", "match_pattern_prefix", "match_pattern_pass"},
              {{"", "", "0X."}});
    add_table(dump.dump, "outbound_route_sequence", {"seq"}, {{"7"}});
    DumpContext context(dump.dump);
    Plan plan;
    add_step(plan, "trunk beta", "trunk.add", {{"trunk_name", "beta"}});
    read_outbound_routes(context, plan);
    // The trunk step added by hand stays in this plan, so the route is at index 1.
    ASSERT_EQ(plan.steps.size(), 2u);
    EXPECT_EQ(plan.steps[1].arguments.at("route_trunk"), "beta");
    // The seq of 7 plus 10; without a match in the sequence table it would be 110.
    EXPECT_EQ(plan.steps[1].arguments.at("route_position"), "17");
}


// A route without a trunk turned the numbers of its patterns away, and the routes after it in the
// old order never carried them. Here no route turns a number away, so the plan names them at the
// top with the routes behind it that will dial them out; a route before it carried its numbers on
// the old box too.
TEST(FreePbxOutbound, ARouteWithoutATrunkIsNamedLoudlyWithTheRoutesBehindIt) {
    RouteDump dump;
    // By the sequence the old order was Sonder, Sperre, Inland. Sperre is the one without a trunk.
    // A number such as 0900123 also fits _09XX. of Sonder, but that route stood before the block,
    // so the note names just _0X. of Inland, which stands behind it.
    const Plan plan = dump.read({{"1", "Sperre"}, {"2", "Inland"}, {"3", "Sonder"}},
                                {{"2", "1", "1"}, {"3", "2", "1"}},
                                {{"1", "", "0900X."}, {"1", "", "0137X."}, {"2", "", "0X."}, {"3", "", "09XX."}},
                                {{"3", "1"}, {"1", "2"}, {"2", "3"}});
    // Only the emergency note, of no route carrying 112, stands before it.
    ASSERT_GE(plan.skipped.size(), 2u);
    EXPECT_EQ(plan.skipped.front(), emergency_note);
    // Both patterns of the blocking route are gathered into one note, in the order of their rows.
    EXPECT_EQ(plan.skipped[1],
              "BLOCKED NUMBERS: outbound route Sperre kept the numbers of _0900X., _0137X. from going out; a route "
              "here cannot turn a number away, so after the move they will be dialled out over _0X.: narrow or "
              "switch off those routes, or have the provider bar the numbers, before the old system is switched off");
    // Sperre adds no step: a route without a trunk lives on only in the note.
    EXPECT_EQ(plan.steps.size(), 2u);
}

}  // namespace
}  // namespace quolix::moving
