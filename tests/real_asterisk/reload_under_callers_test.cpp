// The routing applied while callers ring, wait or listen never moves them: whatever changes under
// a ring group, a queue or a menu, its caller goes on where the new plan says, once.

#include <string>

#include <fmt/format.h>

#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"

namespace quolix::testing::real {
namespace {

// Members added to or taken from a ring group while its caller rings: the group rings once, for
// its time, and then goes its way for calls nobody answered.
TEST_F(RealAsterisk, AGroupsCallerRingsOnceWhateverHappensToItsMembers) {
    office.extension("203");
    office.extension("204");
    office.extension("206");
    Phone& carla = office.phone("203");
    Phone& frida = office.phone("206");
    struct Case {
        const char* name;
        const char* group;
        const char* member;
        const char* member_on;  // what the change does to `member`
    } cases[] = {
        {"a member added", "641", "204", "yes"},
        {"a member taken out", "642", "204", "no"},
    };
    const std::size_t mark = office.log_mark();
    for (const auto& c : cases) {
        office.watch(c.group);
        EXPECT_TRUE(made("group.add", {{"group_number", c.group}, {"group_label", "Wechsel"}, {"group_seconds", "10"},
                                       {"group_unanswered", "206"}}));
        EXPECT_TRUE(made("group.member", {{"member_group", c.group}, {"member_extension", "203"}, {"member_on", "yes"}}));
        if (std::string(c.member_on) == "no") {
            EXPECT_TRUE(made("group.member",
                             {{"member_group", c.group}, {"member_extension", c.member}, {"member_on", "yes"}}));
        }
        const std::size_t steps = office.steps_mark();
        const std::size_t carla_mark = carla.log_size();
        const std::size_t frida_mark = frida.log_size();
        call_from_inside(office, c.group);
        EXPECT_TRUE(office.steps_show("Dial(\"", steps)) << c.name;
        EXPECT_TRUE(carla.log_shows("Incoming call", carla_mark)) << c.name;
        EXPECT_TRUE(made("group.member",
                         {{"member_group", c.group}, {"member_extension", c.member}, {"member_on", c.member_on}}))
            << c.name;
        // The group's way: 206 rings once the group rang out.
        EXPECT_TRUE(frida.log_shows("Incoming call", frida_mark, 45s)) << c.name << "\n" << office.steps_since(steps);
        const std::string seen = office.steps_since(steps);
        EXPECT_NE(seen.find(fmt::format("quolix: ring group {} rang out", c.group)), std::string::npos)
            << c.name << "\n" << seen;
        // The group's Dial names its members from 203 on (with 204 when its phone is there).
        EXPECT_EQ(count_of(seen, ", \"PJSIP/203"), 1u) << c.name << ": the group rang more than once\n" << seen;
        hang_up_all(office);
        ASSERT_TRUE(calls_ended(office)) << c.name;
    }
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

// An agent added to a queue while its caller waits: the caller waits once, for the queue's
// longest wait, and then goes the queue's way for calls nobody took.
TEST_F(RealAsterisk, AQueuesCallerWaitsOnceWhenAnAgentComes) {
    office.extension("203");
    office.extension("204");
    office.extension("206");
    Phone& carla = office.phone("203");
    Phone& frida = office.phone("206");
    office.watch("741");
    EXPECT_TRUE(made("queue.add", {{"queue_number", "741"}, {"queue_label", "Wechsel"}, {"queue_unanswered", "206"}}));
    EXPECT_TRUE(made("queue.member", {{"agent_queue", "741"}, {"agent_extension", "203"}, {"agent_on", "yes"}}));
    EXPECT_TRUE(made("queue.update", {{"key", "741"}, {"queue_strategy", "ringall"}, {"queue_wait", "10"}}));
    const std::size_t mark = office.log_mark();
    const std::size_t steps = office.steps_mark();
    const std::size_t carla_mark = carla.log_size();
    const std::size_t frida_mark = frida.log_size();
    call_from_inside(office, "741");
    EXPECT_TRUE(office.steps_show("Queue(\"", steps));
    EXPECT_TRUE(carla.log_shows("Incoming call", carla_mark));
    EXPECT_TRUE(made("queue.member", {{"agent_queue", "741"}, {"agent_extension", "204"}, {"agent_on", "yes"}}));
    EXPECT_TRUE(frida.log_shows("Incoming call", frida_mark, 45s)) << office.steps_since(steps);
    const std::string seen = office.steps_since(steps);
    EXPECT_EQ(count_of(seen, "Queue(\""), 1u) << seen;
    EXPECT_NE(seen.find("quolix: queue 741 took nobody"), std::string::npos) << seen;
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

// A ring group or queue removed while its caller rings or waits: the caller goes the closed way,
// never to "number not in service", and the queue's caller who waited out the time is written
// down as nobody having picked up, not as having given up.
TEST_F(RealAsterisk, AGroupOrQueueRemovedUnderItsCallerSendsThemTheClosedWay) {
    office.extension("203");
    Phone& carla = office.phone("203");
    for (const char* name : {"643", "742"}) office.watch(name);
    EXPECT_TRUE(made("group.add", {{"group_number", "643"}, {"group_label", "Weg"}, {"group_seconds", "8"}}));
    EXPECT_TRUE(made("group.member", {{"member_group", "643"}, {"member_extension", "203"}, {"member_on", "yes"}}));
    EXPECT_TRUE(made("queue.add", {{"queue_number", "742"}, {"queue_label", "Weg"}}));
    EXPECT_TRUE(made("queue.member", {{"agent_queue", "742"}, {"agent_extension", "203"}, {"agent_on", "yes"}}));
    EXPECT_TRUE(made("queue.update", {{"key", "742"}, {"queue_strategy", "ringall"}, {"queue_wait", "8"}}));
    const std::size_t mark = office.log_mark();
    struct Case {
        const char* number;
        const char* kind;
        const char* waiting;  // the step the caller is in when the thing goes
    } cases[] = {{"643", "group", "Dial(\""}, {"742", "queue", "Queue(\""}};
    for (const auto& c : cases) {
        const auto seen_calls = office.call_ids();
        const std::size_t steps = office.steps_mark();
        const std::size_t carla_mark = carla.log_size();
        call_from_inside(office, c.number);
        EXPECT_TRUE(office.steps_show(c.waiting, steps)) << c.number;
        EXPECT_TRUE(carla.log_shows("Incoming call", carla_mark)) << c.number;
        EXPECT_TRUE(made(fmt::format("{}.remove", c.kind), {{"key", c.number}, {"confirm", "yes"}})) << c.number;
        EXPECT_TRUE(office.steps_show("@quolix-closed:", steps, 45s)) << c.number << "\n" << office.steps_since(steps);
        const std::string seen = office.steps_since(steps);
        EXPECT_EQ(seen.find("@quolix-unknown:"), std::string::npos) << c.number << "\n" << seen;
        hang_up_all(office);
        ASSERT_TRUE(calls_ended(office)) << c.number;
        if (std::string(c.kind) == "queue") {
            auto calls = office.ended_calls(seen_calls, 1);
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0]["queue"], "742");
            EXPECT_EQ(calls[0]["abandoned"], "f") << "the caller waited out the queue's time";
        }
    }
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

// A menu switched off or removed while its caller listens to the announcement and presses
// nothing: once the announcement ends, the caller goes the closed way, where it was hung up on
// without a word.
TEST_F(RealAsterisk, AMenuSwitchedOffOrRemovedWhileItsCallerListensSendsThemTheClosedWay) {
    office.extension("203");
    struct Case {
        const char* menu;
        const char* action;
        nlohmann::json arguments;
        const char* state;  // what the menu's kept steps say of it
    } cases[] = {
        {"843", "menu.toggle", {{"number", "843"}}, "is switched off"},
        {"844", "menu.remove", {{"key", "844"}, {"confirm", "yes"}}, "is removed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        office.watch(c.menu);
        // demo-congrats plays for longer than the change takes: the change comes while it plays.
        EXPECT_TRUE(made("menu.add", {{"menu_number", c.menu}, {"menu_label", "Zuhoeren"},
                                      {"menu_announcement", "demo-congrats"}, {"menu_timeout", ""},
                                      {"menu_invalid", ""}}));
        EXPECT_TRUE(made("menu.choice", {{"choice_menu", c.menu}, {"choice_digit", "1"}, {"choice_target", "203"}}));
        const std::size_t mark = office.log_mark();
        const std::size_t steps = office.steps_mark();
        call_from_inside(office, c.menu);
        ASSERT_TRUE(office.steps_show(fmt::format("[s@quolix-menu-{}:3]", c.menu), steps)) << office.steps_since(steps);
        EXPECT_TRUE(made(c.action, c.arguments));
        EXPECT_TRUE(rx_shows(fmt::format("dialplan show s@quolix-menu-{}", c.menu), c.state));
        // The announcement ends in the menu's kept steps, which lead the closed way.
        EXPECT_TRUE(office.steps_show("@quolix-closed:", steps, 60s)) << office.steps_since(steps);
        EXPECT_NE(office.steps_since(steps).find(fmt::format("[s@quolix-menu-{}:4]", c.menu)), std::string::npos)
            << office.steps_since(steps);
        hang_up_all(office);
        ASSERT_TRUE(calls_ended(office));
        EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});
    }
}

// A queue with nobody in it sends its callers the way it names for calls nobody took.
TEST_F(RealAsterisk, AnEmptyQueueGoesItsWay) {
    office.extension("206");
    Phone& frida = office.phone("206");
    office.watch("743");
    EXPECT_TRUE(made("queue.add", {{"queue_number", "743"}, {"queue_label", "Leer"}, {"queue_unanswered", "206"}}));
    const std::size_t mark = office.log_mark();
    const std::size_t frida_mark = frida.log_size();
    const std::size_t steps = office.steps_mark();
    call_from_inside(office, "743");
    EXPECT_TRUE(frida.log_shows("Incoming call", frida_mark, 30s)) << office.steps_since(steps);
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

}  // namespace
}  // namespace quolix::testing::real
