// A caller who rings in a ring group, waits in a queue or listens to a menu comes back, when that
// ends, to the step after the one it was in, by number. Whatever the routing applied meanwhile
// (members added or taken out, the thing switched off, emptied or removed), that step must be there
// and lead on: to the thing's way for calls nobody took, or the closed way.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asterisk/extensions_conf.hpp"
#include "asterisk/group_queue_places.hpp"

namespace quolix::asterisk {
namespace {

// The steps of each extension of each context, by priority from 1: the application and its
// arguments, as written.
using Steps = std::vector<std::string>;
using Contexts = std::map<std::string, std::map<std::string, Steps>>;

Contexts read_steps(const std::string& conf) {
    Contexts contexts;
    std::string context;
    Steps* steps = nullptr;
    std::size_t at = 0;
    while (at < conf.size()) {
        std::size_t end = conf.find('\n', at);
        if (end == std::string::npos) end = conf.size();
        std::string line = conf.substr(at, end - at);
        at = end + 1;
        line.erase(0, line.find_first_not_of(' '));
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            context = line.substr(1, line.find(']') - 1);
            steps = nullptr;
        } else if (line.rfind("exten => ", 0) == 0) {
            const std::string rest = line.substr(9);
            const std::size_t first = rest.find(',');
            const std::size_t second = rest.find(',', first + 1);
            steps = &contexts[context][rest.substr(0, first)];
            steps->push_back(rest.substr(second + 1));
        } else if (line.rfind("same => n", 0) == 0 && steps) {
            steps->push_back(line.substr(line.find(',') + 1));
        }
    }
    return contexts;
}

// The step at `priority` of `exten` in `context`, or "(none)".
std::string step(const Contexts& contexts, const std::string& context, const std::string& exten, std::size_t priority) {
    auto in_context = contexts.find(context);
    if (in_context == contexts.end()) return "(none)";
    auto steps = in_context->second.find(exten);
    if (steps == in_context->second.end() || steps->second.size() < priority) return "(none)";
    return steps->second[priority - 1];
}

DialPlan office_with(RoutingTables tables) {
    DialPlan plan;
    plan.dialplan_url = "http://127.0.0.1:8080";
    plan.dialplan_secret = "s3cret";
    plan.voicemail = "all";
    plan.endpoints = {{"11", "A"}, {"12", "B"}, {"13", "C"}};
    plan.tables = std::move(tables);
    return plan;
}

constexpr const char* closed = "Goto(quolix-closed,s,1)";

TEST(CallersKeepTheirPlace, AGroupsOrQueuesCallerComesBackToAStepThatLeadsOn) {
    struct Variant {
        const char* name;
        std::vector<std::string> members;
        bool is_active = true;
        std::string unanswered;
        bool removed = false;
        std::string comes_back_to;  // the third step of the thing's own steps
    } variants[] = {
        {"one member", {"11"}, true, "12", false, "NoOp(quolix: {} 20 {}, falling through)"},
        {"three members", {"11", "12", "13"}, true, "12", false, "NoOp(quolix: {} 20 {}, falling through)"},
        {"switched off", {"11"}, false, "12", false, closed},
        {"nobody in it, no way", {}, true, "", false, closed},
        {"nobody in it, a way", {}, true, "12", false, "NoOp(quolix: {} 20 {}, falling through)"},
        {"removed", {}, true, "", true, closed},
    };
    struct Kind {
        const char* name;
        const char* context;
        const char* fell_through;
        const char* routine;
    } kinds[] = {{"ring group", "quolix-group", "rang out", "GoSub(quolix-ring,20,1("},
                 {"queue", "quolix-queue", "took nobody", "GoSub(quolix-wait,20,1("}};
    for (const auto& kind : kinds) {
        for (const auto& v : variants) {
            SCOPED_TRACE(std::string(kind.name) + ", " + v.name);
            RoutingTables tables;
            if (std::string(kind.name) == "ring group") {
                if (v.removed) tables.leaving_groups = {"20"};
                else tables.groups = {{.number = "20", .members = v.members, .seconds = 20, .is_active = v.is_active,
                                       .unanswered = v.unanswered}};
            } else {
                if (v.removed) tables.leaving_queues = {"20"};
                else tables.queues = {{.number = "20", .members = v.members, .max_wait = 30, .is_active = v.is_active,
                                       .unanswered = v.unanswered}};
            }
            const Contexts steps = read_steps(render_extensions_conf(office_with(tables)));
            std::string comes_back_to = v.comes_back_to;
            if (comes_back_to != closed) {
                comes_back_to = "NoOp(quolix: " + std::string(kind.name) + " 20 " + kind.fell_through + ", falling through)";
                EXPECT_EQ(step(steps, kind.context, "20", 2).rfind(kind.routine, 0), 0u) << step(steps, kind.context, "20", 2);
                EXPECT_EQ(step(steps, kind.context, "20", 4), "Goto(quolix-dial,12,1)") << "12 is an extension";
                EXPECT_EQ(step(steps, "quolix-dial", "20", 2), "GoSub(quolix-pass,s,1(20))");
                EXPECT_EQ(step(steps, "quolix-dial", "20", 3), std::string("Goto(") + kind.context + ",20,1)");
            }
            EXPECT_EQ(step(steps, kind.context, "20", 3), comes_back_to);
            if (v.removed) EXPECT_EQ(step(steps, "quolix-dial", "20", 1), "(none)") << "the number is free";
        }
    }
}

TEST(CallersKeepTheirPlace, TheRoutinesCallersWaitInNeverChangeWithTheOffice) {
    RoutingTables small;
    small.groups = {{.number = "20", .members = {"11"}, .seconds = 20}};
    RoutingTables large;
    large.groups = {{.number = "20", .members = {"11", "12", "13"}, .seconds = 5}, {.number = "21", .members = {"12"}}};
    large.queues = {{.number = "30", .members = {"11", "12"}, .max_wait = 60}};
    const Contexts one = read_steps(render_extensions_conf(office_with(small)));
    const Contexts other = read_steps(render_extensions_conf(office_with(large)));
    for (const char* routine : {"quolix-ring", "quolix-wait", "quolix-pass", "quolix-extension", "quolix-message"}) {
        ASSERT_TRUE(one.contains(routine)) << routine;
        EXPECT_EQ(one.at(routine), other.at(routine)) << routine;
    }
}

TEST(CallersKeepTheirPlace, AMenusListenerComesBackToAStepThatLeadsOn) {
    const DialMenu menu{.number = "40", .announcement = "quolix/menu", .choices = {{"1", "11"}}, .timeout_target = "12",
                        .invalid_target = "", .seconds = 5, .is_active = true};
    RoutingTables active;
    active.menus = {menu};
    const Contexts listening = read_steps(render_extensions_conf(office_with(active)));
    ASSERT_EQ(step(listening, "quolix-menu-40", "s", 3), "Background(quolix/menu)");
    EXPECT_EQ(step(listening, "quolix-menu-40", "s", 4), "WaitExten(5)");

    RoutingTables off;
    off.menus = {menu};
    off.menus[0].is_active = false;
    RoutingTables removed;
    removed.leaving_menus = {"40"};
    for (const auto& [name, tables] : {std::pair{"switched off", off}, std::pair{"removed", removed}}) {
        const Contexts steps = read_steps(render_extensions_conf(office_with(tables)));
        EXPECT_EQ(step(steps, "quolix-menu-40", "s", 3), closed) << name;
        EXPECT_EQ(step(steps, "quolix-menu-40", "s", 4), "Goto(closed)") << name << ": the listener comes back here";
        EXPECT_EQ(step(steps, "quolix-menu-40", "t", 1), closed) << name;
        EXPECT_EQ(step(steps, "quolix-menu-40", "i", 1), closed) << name;
    }
    EXPECT_EQ(step(read_steps(render_extensions_conf(office_with(removed))), "quolix-dial", "40", 1), "(none)")
        << "a removed menu's number is free";
}

// The places a call passed are noted on its way into a group, queue or menu, in steps nobody
// waits in. The dial plan's own ways mark the call before they jump on; a key pressed in a menu
// leaves no mark, so the way it leads starts afresh, and a wrong key that leads back into the menu
// itself is another try there, not a pass.
TEST(CallersKeepTheirPlace, ThePlacesACallPassedAreNotedWhereNobodyWaits) {
    RoutingTables tables;
    tables.groups = {{.number = "20", .members = {"11"}, .seconds = 20, .unanswered = "30"}};
    tables.queues = {{.number = "30", .members = {"12"}, .max_wait = 30, .unanswered = "40"}};
    tables.menus = {{.number = "40", .announcement = "quolix/menu", .choices = {{.digit = "1", .target = "40"}},
                     .timeout_target = "20", .invalid_target = "40", .seconds = 5}};
    const Contexts steps = read_steps(render_extensions_conf(office_with(tables)));
    for (const char* number : {"20", "30", "40"}) {
        EXPECT_EQ(step(steps, "quolix-dial", number, 2), std::string("GoSub(quolix-pass,s,1(") + number + "))");
    }
    EXPECT_EQ(step(steps, "quolix-menu-40", "1", 1), "Goto(quolix-dial,40,1)");
    EXPECT_EQ(step(steps, "quolix-menu-40", "1", 2), "(none)");
    EXPECT_EQ(step(steps, "quolix-menu-40", "t", 1), "Set(QUOLIX_WAY=1)");
    EXPECT_EQ(step(steps, "quolix-menu-40", "t", 2), "Goto(quolix-dial,20,1)");
    EXPECT_EQ(step(steps, "quolix-menu-40", "i", 1), "Goto(quolix-menu-40,s,1)");
    EXPECT_EQ(step(steps, "quolix-group", "20", 4), "Set(QUOLIX_WAY=1)");
    EXPECT_EQ(step(steps, "quolix-group", "20", 5), "Goto(quolix-dial,30,1)");
    // A call without the mark starts its path anew; the mark is taken at once, so a later way in
    // (a transfer, a Redirect) finds none.
    EXPECT_EQ(step(steps, "quolix-pass", "s", 3), "ExecIf($[${LEN(${QUOLIX_WAY})} = 0]?Set(LOCAL(PASSED)=))");
    EXPECT_EQ(step(steps, "quolix-pass", "s", 4), "Set(QUOLIX_WAY=)");
    EXPECT_EQ(step(steps, "quolix-pass", "s", 5), "GotoIf($[${FIELDNUM(PASSED,-,${PLACE})} > 0]?circle)");
}

}  // namespace
}  // namespace quolix::asterisk
