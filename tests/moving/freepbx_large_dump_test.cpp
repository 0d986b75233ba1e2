// A dump near the upload limit, shaped to make a reader that scans a table once per row of
// another run for hours: each of its parts must cost a pass over its rows.

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "dump_fixture.hpp"
#include "plan_choices.hpp"
#include "moving/freepbx_context.hpp"
#include "moving/freepbx_outbound_routes.hpp"
#include "moving/freepbx_time_conditions.hpp"
#include "moving/freepbx_reader.hpp"
#include "moving/plan.hpp"
#include "moving/plan_json.hpp"

namespace quolix::moving {
namespace {

// The first test gives its big tables one or two rows for each of these. It has to stay above
// most_plan_steps, or the plans below would not be cut and the equality checks would fail. At this
// size, scanning one table per row of another costs 100,000 times 100,000, or ten billion, row
// visits.
constexpr int count = 100'000;

// No clock is checked here: a reader that scans once per row shows itself by the test not coming
// to an end in reasonable time.
TEST(FreePbxLargeDump, ChainedTimeConditionsAndManyRoutesReadInOnePass) {
    SqlDump dump;
    Rows conditions, details, routes, route_trunks, patterns, sequence, users;
    for (int i = 0; i < count; ++i) {
        // Each condition goes on to the next, so only the first is reached from outside; the
        // even ones are days off, the odd ones office hours.
        conditions.push_back({std::to_string(i), "", std::to_string(i), fmt::format("timeconditions,{},1", i + 1),
                              "ext-local,201,1"});
        details.push_back({std::to_string(i), i % 2 == 0 ? "*|*|1|jan" : "08:00-17:00|mon-fri|*|*"});
        routes.push_back({std::to_string(i), fmt::format("Route {}", i), "555", "on"});
        route_trunks.push_back({std::to_string(i), "1", "1"});
        route_trunks.push_back({std::to_string(i), "2", "2"});
        patterns.push_back({std::to_string(i), "", fmt::format("{}X.", i)});
        sequence.push_back({std::to_string(i), std::to_string(i)});
        users.push_back({std::to_string(i), ""});
    }
    add_table(dump, "timeconditions", {"timeconditions_id", "displayname", "time", "truegoto", "falsegoto"},
              conditions);
    add_table(dump, "timegroups_details", {"timegroupid", "time"}, details);
    add_table(dump, "incoming", {"extension", "destination"}, {{"0301234", "timeconditions,0,1"}});
    add_table(dump, "outbound_routes", {"route_id", "name", "outcid", "outcid_mode"}, routes);
    add_table(dump, "outbound_route_trunks", {"route_id", "trunk_id", "seq"}, route_trunks);
    add_table(dump, "outbound_route_patterns", {"route_id", "match_pattern_prefix", "match_pattern_pass"}, patterns);
    add_table(dump, "outbound_route_sequence", {"route_id", "seq"}, sequence);
    // No user has a number of its own. Whether one has decides if a forced caller id, as these
    // routes have, is noted, so a search must pass all 100,000 rows before it can say no; it may
    // not be repeated per route.
    add_table(dump, "users", {"extension", "outboundcid"}, users);
    add_table(dump, "trunks", {"trunkid", "name"}, {{"1", "alpha"}, {"2", "beta"}});

    DumpContext context(dump);
    // A plan takes no more steps than an office has, but each reader still passes over all its rows.
    Plan plan;
    // The trunk steps are put in by hand because no trunk reader runs here. They count toward
    // most_plan_steps, which is why 2 is taken off in the checks below.
    add_step(plan, "trunk alpha", "trunk.add", {{"trunk_name", "alpha"}});
    add_step(plan, "trunk beta", "trunk.add", {{"trunk_name", "beta"}});
    read_time_conditions(context, plan);
    std::size_t schedules = 0, holidays = 0;
    for (const Step& step : plan.steps) {
        schedules += step.action == "schedule.add" ? 1 : 0;
        holidays += step.action == "holiday.add" ? 1 : 0;
    }
    EXPECT_EQ(plan.steps.size(), most_plan_steps);
    // Days off and office hours are counted together, so the check does not depend on how the two
    // kinds share the steps that are left.
    EXPECT_EQ(schedules + holidays, most_plan_steps - 2);
    EXPECT_TRUE(plan.cut);
    EXPECT_TRUE(plan.skipped.empty());

    // The first plan is already full, so the routes get one of their own, with the same two trunks
    // to go out over.
    Plan outbound_plan;
    add_step(outbound_plan, "trunk alpha", "trunk.add", {{"trunk_name", "alpha"}});
    add_step(outbound_plan, "trunk beta", "trunk.add", {{"trunk_name", "beta"}});
    read_outbound_routes(context, outbound_plan);
    std::size_t outbound = 0;
    for (const Step& step : outbound_plan.steps) outbound += step.action == "outbound.add" ? 1 : 0;
    EXPECT_EQ(outbound, most_plan_steps - 2);
    EXPECT_TRUE(outbound_plan.cut);
    // The last step shows that the route at the cut is still whole: trunk 2 has the higher seq, so
    // beta is its fallback.
    EXPECT_EQ(outbound_plan.steps.back().arguments.at("route_fallback_1"), "beta");
}

TEST(FreePbxLargeDump, AnExportOfMoreExtensionsThanAnOfficeHasIsCutAndSaysSo) {
    SqlDump dump;
    Rows users;
    // The numbers run from 10000 to 12999 without a repeat, so no clash can explain the extensions
    // left out.
    for (int i = 0; i < 3000; ++i) users.push_back({std::to_string(10000 + i), "User", i % 2 == 0 ? "default" : "novm"});
    add_table(dump, "users", {"extension", "name", "voicemail"}, users);

    auto plan = read_freepbx_tables(dump, "");
    ASSERT_TRUE(plan) << plan.error().text();
    std::size_t extensions = 0;
    for (const Step& step : plan->steps) extensions += step.action == "endpoint.add" ? 1 : 0;
    EXPECT_EQ(extensions, most_plan_extensions);
    EXPECT_LE(plan->skipped.size(), most_plan_notes);
    EXPECT_TRUE(plan->cut);
    expect_fitted_plan_passes(*plan);

    // The flag has to survive being written and read back. The empty plan below is the
    // counterpart: it comes back as not cut, so a reader that set the flag for every plan would
    // fail.
    const nlohmann::json kept = plan_to_json(*plan);
    EXPECT_EQ(kept.at("cut"), true);
    auto back = plan_from_json(kept);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->cut) << "the kept plan still says it was cut";
    EXPECT_FALSE(plan_from_json(plan_to_json(Plan{}))->cut);

    EXPECT_EQ(plan_cut_words(Language::english),
              "The export holds more than the phone system of an office: the plan stops at 1000 extensions, 5000 "
              "steps and 1000 notes, and what came after was left out. Carry over a smaller export, or this one and "
              "add the rest by hand.");
    // With position 0, rfind matches at the very start or not at all, so this pins the opening of
    // the German text and leaves the rest of it free.
    EXPECT_EQ(plan_cut_words(Language::german).rfind("Der Export enthält mehr als die Telefonanlage eines Büros", 0),
              0u);
}

}  // namespace
}  // namespace quolix::moving
