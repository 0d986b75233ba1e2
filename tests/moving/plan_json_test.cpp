#include "moving/plan_json.hpp"

#include <gtest/gtest.h>

#include "moving/plan.hpp"

namespace quolix::moving {
namespace {

using nlohmann::json;

Plan sample_plan() {
    Plan plan;
    add_sound(plan, "Welcome.wav", "Recordings/Welcome.wav");
    add_sound(plan, "Büro zu", "closed.wav");
    add_step(plan, "trunk main at sip.example.net", "trunk.add",
             {{"trunk_user", "u"}, {"trunk_name", "main"}, {"trunk_host", "sip.example.net"}, {"Trunk_caller", "1"}});
    add_step(plan, "queue 700", "queue.add", {{"queue_number", "700"}, {"queue_name", "Über \"uns\""}});
    any_hour_schedule(plan);
    plan.skipped.push_back("outbound route night was switched off");
    return plan;
}

TEST(PlanToJson, WritesMembersInByteOrder) {
    EXPECT_EQ(plan_to_json(sample_plan()).dump(),
              R"({"skipped":["outbound route night was switched off"],)"
              R"("sounds":[{"name":"Welcome.wav","path":"Recordings/Welcome.wav"},{"name":"Büro zu","path":"closed.wav"}],)"
              R"("steps":[)"
              R"({"action":"trunk.add","arguments":{"Trunk_caller":"1","trunk_host":"sip.example.net","trunk_name":"main","trunk_user":"u"},"what":"trunk main at sip.example.net"},)"
              R"({"action":"queue.add","arguments":{"queue_name":"Über \"uns\"","queue_number":"700"},"what":"queue 700"},)"
              R"({"action":"schedule.add","arguments":{"closed_announcement":"vm-goodbye","closed_target":"","hours_days":"mon-sun","hours_from":"00:00","hours_to":"23:59","schedule_name":"At any hour"},)"
              R"("what":"schedule At any hour: 00:00 to 23:59, every day except on the days off, which close every number here"}]})");
    EXPECT_EQ(plan_to_json(Plan()).dump(), R"({"skipped":[],"sounds":[],"steps":[]})");
}

TEST(PlanFromJson, ReadsBackWhatWasWritten) {
    const Plan plan = sample_plan();
    auto read = plan_from_json(json::parse(plan_to_json(plan).dump()));
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(read->sounds, plan.sounds);
    EXPECT_EQ(read->steps, plan.steps);
    EXPECT_EQ(read->skipped, plan.skipped);
    EXPECT_EQ(read->any_hour_schedule, std::nullopt);
}

TEST(PlanFromJson, TakesWhatItCanOfOddMembers) {
    const json stored = {
        {"sounds", {{{"name", "Welcome.wav"}, {"path", 3}}, "not an object", {{"name", "welcome.WAV"}, {"path", "b"}}}},
        {"steps", {{{"action", " "}}, {{"action", "x.y"}, {"what", 5}, {"arguments", {1, 2}}}}},
        {"skipped", {"kept", 7, nullptr}},
        {"all_day_schedule", "At any hour"},
        {"other", true},
    };
    auto read = plan_from_json(stored);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(read->sounds, (std::vector<PlanSound>{{"Welcome.wav", ""}, {"", ""}}));
    EXPECT_EQ(read->steps, (std::vector<Step>{{"", " ", nullptr}, {"", "x.y", {1, 2}}}));
    EXPECT_EQ(read->skipped, (std::vector<std::string>{
                                 "recording welcome.WAV is stored as welcome here, which is where Welcome.wav is "
                                 "stored, so everything that pointed at either one plays Welcome.wav",
                                 "kept", "", ""}));
    EXPECT_EQ(read->any_hour_schedule, std::nullopt);
}

TEST(PlanFromJson, RefusesWhatHoldsNoPlan) {
    const std::string no_sounds = "a stored plan has a list called sounds, and this has none";
    const std::string no_steps = "a stored plan has a list called steps, and this has none";
    const std::string no_skipped = "a stored plan has a list called skipped, and this has none";
    const std::string no_action = "a stored step names its action, and one here does not";
    struct Case {
        const char* name;
        json value;
        std::string want;
    } cases[] = {
        {"an empty object", json::object(), no_sounds},
        {"null", nullptr, no_sounds},
        {"an array", json::array({json::array(), json::array(), json::array()}), no_sounds},
        {"sounds not a list", {{"sounds", "x"}, {"steps", json::array()}, {"skipped", json::array()}}, no_sounds},
        {"steps missing", {{"sounds", json::array()}, {"skipped", json::array()}}, no_steps},
        {"skipped an object", {{"sounds", json::array()}, {"steps", json::array()}, {"skipped", json::object()}},
         no_skipped},
        {"a step with an empty action",
         {{"sounds", json::array()}, {"steps", {{{"action", ""}, {"what", "x"}}}}, {"skipped", json::array()}},
         no_action},
        {"a step without an action",
         {{"sounds", json::array()}, {"steps", {{{"what", "x"}}}}, {"skipped", json::array()}}, no_action},
        {"an action that is no text",
         {{"sounds", json::array()}, {"steps", {{{"action", 1}}}}, {"skipped", json::array()}}, no_action},
        {"a step that is no object", {{"sounds", json::array()}, {"steps", {"x.y"}}, {"skipped", json::array()}},
         no_action},
        {"a bad step is found before a missing skipped list", {{"sounds", json::array()}, {"steps", {{{"action", ""}}}}},
         no_action},
    };
    for (const auto& c : cases) {
        auto read = plan_from_json(c.value);
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error().text(), c.want) << c.name;
    }
}

}  // namespace
}  // namespace quolix::moving
