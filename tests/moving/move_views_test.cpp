/*
 * Checks three lookups that work on plans and moves built in memory: the heading an action name
 * falls under, the gathering of a plan's steps under those headings, and whether a move can supply
 * a given recording. The grouping test uses only actions whose headings the first table fixes, so
 * a change to that table's expectations can also shift the groups expected there.
 */
#include "moving/move_views.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quolix::moving {
namespace {

// The whole action name decides, not the part before the dot: announcement.set falls under
// Schedules but announcement.upload under Recordings, and menu.update under Other although
// menu.add is under Menus. Case and a trailing space count too.
TEST(MoveViews, SectionOfAction) {
    struct Case {
        const char* action;
        const char* want;
    } cases[] = {
        {"endpoint.add", "Extensions"},     {"endpoint.update", "Extensions"}, {"trunk.add", "Trunks"},
        {"outbound.add", "Routes out"},     {"group.add", "Ring groups"},      {"group.member", "Ring groups"},
        {"queue.add", "Queues"},            {"queue.member", "Queues"},        {"menu.add", "Menus"},
        {"menu.choice", "Menus"},           {"hours.set", "Schedules"},        {"schedule.add", "Schedules"},
        {"announcement.set", "Schedules"},  {"holiday.add", "Days off"},       {"inbound.add", "Numbers"},
        {"voicemail.toggle", "Settings"},   {"recording.toggle", "Settings"},  {"announcement.upload", "Recordings"},
        {"menu.update", "Other"},           {"group.update", "Other"},         {"Menu.add", "Other"},
        {"", "Other"},                      {"menu.add ", "Other"},
    };
    for (const auto& c : cases) EXPECT_EQ(section_of_action(c.action), c.want) << c.action;
}

Step plain_step(const char* what, const char* action) { return {.what = what, .action = action, .arguments = {}}; }

// A section takes its place from its first step, and later steps join it there: "key 1" is third
// in the plan but lands in the first group, after "menu 800".
TEST(MoveViews, GroupsInOrderOfFirstAppearance) {
    Plan plan;
    plan.steps = {plain_step("menu 800", "menu.add"), plain_step("extension 21", "endpoint.add"), plain_step("key 1", "menu.choice"),
                  plain_step("extension 21 again", "endpoint.update"), plain_step("odd", "menu.update")};
    // The groups hold pointers into plan.steps, so the plan must outlive them and its steps must
    // not be added to or moved while they are in use.
    const auto groups = group_steps_by_section(plan);
    std::vector<std::pair<std::string, std::vector<std::string>>> seen;
    for (const auto& group : groups) {
        std::vector<std::string> whats;
        for (const Step* s : group.steps) whats.push_back(s->what);
        seen.emplace_back(std::string(group.section), whats);
    }
    const decltype(seen) want = {{"Menus", {"menu 800", "key 1"}},
                                 {"Extensions", {"extension 21", "extension 21 again"}},
                                 {"Other", {"odd"}}};
    EXPECT_EQ(seen, want);
    EXPECT_EQ(groups[0].steps[0], &plan.steps[0]) << "the steps are referred to, not copied";
    EXPECT_TRUE(group_steps_by_section(Plan{}).empty());
}

// A source ending in exactly ".zip" answers yes for whatever recording is asked. Otherwise the
// recording's name is turned into its sound name, "Welcome Message" into "welcome-message", and
// must be among the given sounds.
TEST(MoveViews, MoveHasSound) {
    struct Case {
        const char* name;
        const char* source;
        std::vector<std::string> given;
        const char* recording;
        bool want;
    } cases[] = {
        {"a zipped backup carries every recording", "backup.zip", {}, "Anything at all", true},
        {"a dump carries none", "asterisk.sql", {}, "Welcome Message", false},
        {"one given by hand, by its sound name", "asterisk.sql", {"welcome-message"}, "Welcome Message", true},
        {"another given by hand does not count", "asterisk.sql", {"closed"}, "Welcome Message", false},
        {"the bare Db.xml carries none", "Db.xml", {}, "Welcome Message", false},
        {"the ending is compared exactly", "backup.ZIP", {}, "Welcome Message", false},
        {"a source that is only the ending counts", ".zip", {}, "x", true},
    };
    for (const auto& c : cases) {
        Move move{.system = "freepbx", .source = c.source, .plan = {}, .sounds = c.given, .report = std::nullopt};
        EXPECT_EQ(move_has_sound(move, c.recording), c.want) << c.name;
    }
}

}  // namespace
}  // namespace quolix::moving
