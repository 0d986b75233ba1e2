// A dump near the upload limit, shaped to make a reader that scans a table once per row of
// another run for hours: each of its parts must cost a pass over its rows.

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "dump_fixture.hpp"
#include "moving/freepbx_context.hpp"
#include "moving/freepbx_outbound_routes.hpp"
#include "moving/freepbx_time_conditions.hpp"
#include "moving/plan.hpp"

namespace quolix::moving {
namespace {

constexpr int count = 100'000;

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
    add_table(dump, "users", {"extension", "outboundcid"}, users);
    add_table(dump, "trunks", {"trunkid", "name"}, {{"1", "alpha"}, {"2", "beta"}});

    DumpContext context(dump);
    Plan plan;
    add_step(plan, "trunk alpha", "trunk.add", {{"trunk_name", "alpha"}});
    add_step(plan, "trunk beta", "trunk.add", {{"trunk_name", "beta"}});
    read_time_conditions(context, plan);
    read_outbound_routes(context, plan);

    std::size_t schedules = 0, holidays = 0, outbound = 0;
    for (const Step& step : plan.steps) {
        schedules += step.action == "schedule.add" ? 1 : 0;
        holidays += step.action == "holiday.add" ? 1 : 0;
        outbound += step.action == "outbound.add" ? 1 : 0;
    }
    EXPECT_EQ(schedules, static_cast<std::size_t>(count / 2));
    EXPECT_EQ(holidays, static_cast<std::size_t>(count / 2));  // every group is reached down the chain
    EXPECT_EQ(outbound, static_cast<std::size_t>(count));
    EXPECT_TRUE(plan.skipped.empty());
    EXPECT_EQ(plan.steps.back().arguments.at("route_fallback_1"), "beta");
}

}  // namespace
}  // namespace quolix::moving
