// A caller a person answered and then sent back where the call came from (a blind transfer from
// the phone, or the Manager's Redirect of the caller's channel) goes there again: a person chose
// that way, so it is no circle. So does a caller who presses a menu's key back to a group the call
// passed, and one an operator moves back into a menu. The circle rule stays for the ways nobody
// chose (circles_test).

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"

namespace quolix::testing::real {
namespace {

// One half (";1" or ";2") of the Local pair a call from inside to `number` is made of.
std::string local_half(Office& office, const std::string& number, std::string_view half) {
    std::istringstream lines(office.rx("core show channels concise"));
    const std::string made_for = "Local/" + number + "@quolix-internal-";
    for (std::string line; std::getline(lines, line);) {
        const std::string channel = line.substr(0, line.find('!'));
        if (channel.starts_with(made_for) && channel.ends_with(half)) return channel;
    }
    return {};
}

// The half that runs the dial plan and that the answering phone is joined to.
std::string callers_channel(Office& office, const std::string& number) { return local_half(office, number, ";2"); }

enum class SentBack { by_transfer, by_redirect };

TEST_F(RealAsterisk, ACallerSentBackByThePersonWhoAnsweredIsNoCircle) {
    office.extension("203");
    Phone& carla = office.phone("203");
    for (const char* name : {"771", "676", "876"}) office.watch(name);
    EXPECT_TRUE(made("queue.add", {{"queue_number", "771"}, {"queue_label", "Zurück"}}));
    EXPECT_TRUE(made("queue.member", {{"agent_queue", "771"}, {"agent_extension", "203"}, {"agent_on", "yes"}}));
    // The everyday way round: the main menu sends a caller who presses nothing to the operators,
    // and the operator who answers sends them back to the menu.
    EXPECT_TRUE(made("group.add", {{"group_number", "676"}, {"group_label", "Zentrale"}, {"group_members", "203"}}));
    EXPECT_TRUE(made("menu.add", {{"menu_number", "876"}, {"menu_label", "Hauptmenü"}, {"menu_announcement", "beep"},
                                  {"menu_timeout", "676"}, {"menu_invalid", ""},
                                  {"menu_keys", "1=771"}}));
    // The door keeps a menu's five seconds for pressing; a second is enough here, and keeps the
    // case short.
    ASSERT_TRUE(office.query("UPDATE menus SET seconds = 1 WHERE number = '876' RETURNING number"));
    EXPECT_TRUE(made("routing.apply", nlohmann::json::object()));
    EXPECT_TRUE(rx_shows("queue show 771", "203"));
    EXPECT_TRUE(rx_shows("pjsip show endpoint 203", "Not in use"));
    const std::size_t mark = office.log_mark();

    struct Case {
        const char* name;
        const char* number;     // where the call comes in, and where it is sent back to
        const char* entered;    // the step each coming in leaves
        SentBack how;
    } cases[] = {
        {"a queue, by a blind transfer", "771", "quolix: queue 771 from", SentBack::by_transfer},
        {"a queue, by the Manager's Redirect", "771", "quolix: queue 771 from", SentBack::by_redirect},
        {"the menu, by a blind transfer", "876", "quolix: menu 876 from", SentBack::by_transfer},
        {"the menu, by the Manager's Redirect", "876", "quolix: menu 876 from", SentBack::by_redirect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t steps = office.steps_mark();
        std::size_t rung = carla.log_size();
        call_from_inside(office, c.number);
        ASSERT_TRUE(carla.log_shows("Incoming call", rung, 30s)) << office.steps_since(steps);
        carla.answer();
        ASSERT_TRUE(carla.log_shows("state changed to CONFIRMED", rung));
        ASSERT_TRUE(rx_shows("bridge show all", " 2 basic ")) << office.steps_since(steps);
        const std::string caller = callers_channel(office, c.number);
        ASSERT_FALSE(caller.empty()) << office.rx("core show channels concise");

        rung = carla.log_size();
        if (c.how == SentBack::by_transfer) {
            carla.transfer(fmt::format("sip:{}@127.0.0.1:{}", c.number, office.sip_port()));
        } else {
            office.ami(fmt::format("Action: Redirect\r\nChannel: {}\r\nContext: quolix-dial\r\nExten: {}\r\n"
                                   "Priority: 1\r\n",
                                   caller, c.number));
        }
        // Back where it came in, the call rings the same phone again.
        EXPECT_TRUE(poll_until([&] { return count_of(office.steps_since(steps), c.entered) >= 2; }, 30s))
            << office.steps_since(steps);
        EXPECT_TRUE(carla.log_shows("Incoming call", rung, 30s)) << office.steps_since(steps);
        const std::string seen = office.steps_since(steps);
        EXPECT_EQ(seen.find("a circle"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("@quolix-closed:"), std::string::npos) << seen;
        carla.hang_up();
        hang_up_all(office);
        ASSERT_TRUE(calls_ended(office));
    }
    EXPECT_TRUE(made("menu.remove", {{"key", "876"}, {"confirm", "yes"}}));
    EXPECT_TRUE(made("group.remove", {{"key", "676"}, {"confirm", "yes"}}));
    EXPECT_TRUE(made("queue.remove", {{"key", "771"}, {"confirm", "yes"}}));
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

// The caller's own half of that Local pair, which hears what the caller presses.
std::string callers_own_half(Office& office, const std::string& number) { return local_half(office, number, ";1"); }

// A group nobody answers sends its calls on to an extension; the person there answers and sends
// the caller back into the group, which rings its member again.
TEST_F(RealAsterisk, ACallerSentBackIntoAGroupAfterTheExtensionItsWayReachedAnsweredIsNoCircle) {
    office.extension("203");
    office.extension("204");
    Phone& carla = office.phone("203");
    Phone& dora = office.phone("204");
    office.watch("656");
    EXPECT_TRUE(made("group.add", {{"group_number", "656"}, {"group_label", "Vorzimmer"}, {"group_seconds", "2"},
                                   {"group_members", "204"}, {"group_unanswered", "203"}}));
    EXPECT_TRUE(rx_shows("pjsip show endpoint 203", "Not in use"));
    EXPECT_TRUE(rx_shows("pjsip show endpoint 204", "Not in use"));
    const std::size_t mark = office.log_mark();
    const std::size_t steps = office.steps_mark();
    std::size_t carla_mark = carla.log_size();
    std::size_t dora_mark = dora.log_size();
    call_from_inside(office, "656");
    ASSERT_TRUE(dora.log_shows("Incoming call", dora_mark, 30s)) << office.steps_since(steps);
    // The group rings out, and its way reaches Carla, who answers.
    ASSERT_TRUE(carla.log_shows("Incoming call", carla_mark, 30s)) << office.steps_since(steps);
    carla.answer();
    ASSERT_TRUE(carla.log_shows("state changed to CONFIRMED", carla_mark));
    ASSERT_TRUE(rx_shows("bridge show all", " 2 basic ")) << office.steps_since(steps);
    dora_mark = dora.log_size();
    ASSERT_TRUE(transfer_and_let_go(carla, fmt::format("sip:656@127.0.0.1:{}", office.sip_port())));
    EXPECT_TRUE(dora.log_shows("Incoming call", dora_mark, 30s)) << office.steps_since(steps);
    const std::string seen = office.steps_since(steps);
    EXPECT_EQ(count_of(seen, "quolix: ring group 656 from"), 2u) << seen;
    EXPECT_EQ(seen.find("a circle"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("@quolix-closed:"), std::string::npos) << seen;
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));
    EXPECT_TRUE(made("group.remove", {{"key", "656"}, {"confirm", "yes"}}));
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

// A group nobody answers sends its calls into a menu; the caller presses the key that leads back
// to the group, which rings its member again.
TEST_F(RealAsterisk, ACallerWhoPressesAMenuKeyBackToAGroupTheCallPassedIsNoCircle) {
    office.extension("204");
    Phone& dora = office.phone("204");
    for (const char* name : {"657", "887"}) office.watch(name);
    EXPECT_TRUE(made("group.add", {{"group_number", "657"}, {"group_label", "Empfang"}, {"group_seconds", "2"},
                                   {"group_members", "204"}}));
    EXPECT_TRUE(made("menu.add", {{"menu_number", "887"}, {"menu_label", "Nochmal"}, {"menu_announcement", "beep"},
                                  {"menu_timeout", ""}, {"menu_invalid", ""}, {"menu_keys", "1=657"}}));
    EXPECT_TRUE(made("group.update", {{"key", "657"}, {"group_label", "Empfang"}, {"group_seconds", "2"},
                                      {"recording", ""}, {"group_unanswered", "887"}}));
    EXPECT_TRUE(rx_shows("pjsip show endpoint 204", "Not in use"));
    const std::size_t mark = office.log_mark();
    const std::size_t steps = office.steps_mark();
    std::size_t dora_mark = dora.log_size();
    call_from_inside(office, "657");
    ASSERT_TRUE(dora.log_shows("Incoming call", dora_mark, 30s)) << office.steps_since(steps);
    ASSERT_TRUE(office.steps_show("@quolix-menu-887:3] BackGround(", steps)) << office.steps_since(steps);
    const std::string caller = callers_own_half(office, "657");
    ASSERT_FALSE(caller.empty()) << office.rx("core show channels concise");
    dora_mark = dora.log_size();
    office.ami(fmt::format("Action: PlayDTMF\r\nChannel: {}\r\nDigit: 1\r\nDuration: 250\r\n", caller));
    EXPECT_TRUE(dora.log_shows("Incoming call", dora_mark, 30s)) << office.steps_since(steps);
    const std::string seen = office.steps_since(steps);
    EXPECT_EQ(count_of(seen, "quolix: ring group 657 from"), 2u) << seen;
    EXPECT_EQ(seen.find("a circle"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("@quolix-closed:"), std::string::npos) << seen;
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));
    // Each leads to the other: the group's way goes first.
    EXPECT_TRUE(made("group.update", {{"key", "657"}, {"group_label", "Empfang"}, {"group_seconds", "2"},
                                      {"recording", ""}, {"group_unanswered", ""}}));
    EXPECT_TRUE(made("menu.remove", {{"key", "887"}, {"confirm", "yes"}}));
    EXPECT_TRUE(made("group.remove", {{"key", "657"}, {"confirm", "yes"}}));
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

// A caller nobody answered yet went on from a menu (nothing pressed) to a group; the operator
// moves the caller back into the menu over the Manager, and the caller hears it again. A Redirect
// is a person's choice, as a transfer is.
TEST_F(RealAsterisk, AnOperatorsRedirectBackIntoTheMenuIsNoCircle) {
    office.extension("204");
    Phone& dora = office.phone("204");
    for (const char* name : {"658", "888"}) office.watch(name);
    EXPECT_TRUE(made("group.add", {{"group_number", "658"}, {"group_label", "Zentrale"}, {"group_members", "204"}}));
    EXPECT_TRUE(made("menu.add", {{"menu_number", "888"}, {"menu_label", "Start"}, {"menu_announcement", "beep"},
                                  {"menu_timeout", "658"}, {"menu_invalid", ""}, {"menu_keys", "1=204"}}));
    ASSERT_TRUE(office.query("UPDATE menus SET seconds = 1 WHERE number = '888' RETURNING number"));
    EXPECT_TRUE(made("routing.apply", nlohmann::json::object()));
    EXPECT_TRUE(rx_shows("pjsip show endpoint 204", "Not in use"));
    const std::size_t mark = office.log_mark();
    const std::size_t steps = office.steps_mark();
    const std::size_t dora_mark = dora.log_size();
    call_from_inside(office, "888");
    ASSERT_TRUE(dora.log_shows("Incoming call", dora_mark, 30s)) << office.steps_since(steps);
    const std::string caller = callers_channel(office, "888");
    ASSERT_FALSE(caller.empty()) << office.rx("core show channels concise");
    office.ami(fmt::format("Action: Redirect\r\nChannel: {}\r\nContext: quolix-dial\r\nExten: 888\r\nPriority: 1\r\n",
                           caller));
    EXPECT_TRUE(poll_until([&] { return count_of(office.steps_since(steps), "@quolix-menu-888:3] BackGround(") >= 2; },
                           30s))
        << office.steps_since(steps);
    const std::string seen = office.steps_since(steps);
    EXPECT_EQ(seen.find("a circle"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("@quolix-closed:"), std::string::npos) << seen;
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));
    EXPECT_TRUE(made("menu.remove", {{"key", "888"}, {"confirm", "yes"}}));
    EXPECT_TRUE(made("group.remove", {{"key", "658"}, {"confirm", "yes"}}));
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

// The agent who answered hands the caller over to a colleague through a second queue, straight
// away (a blind transfer) or after asking (an attended transfer), and the colleague sends the
// caller back into the first queue.
TEST_F(RealAsterisk, ACallerHandedOnThroughASecondQueueAndSentBackIsNoCircle) {
    office.extension("203");
    office.extension("204");
    Phone& carla = office.phone("203");
    Phone& dora = office.phone("204");
    for (const char* name : {"773", "774"}) office.watch(name);
    EXPECT_TRUE(made("queue.add", {{"queue_number", "773"}, {"queue_label", "Erste"}, {"queue_agents", "203"}}));
    EXPECT_TRUE(made("queue.add", {{"queue_number", "774"}, {"queue_label", "Kollegen"}, {"queue_agents", "204"}}));
    EXPECT_TRUE(rx_shows("queue show 773", "203"));
    EXPECT_TRUE(rx_shows("queue show 774", "204"));
    EXPECT_TRUE(rx_shows("pjsip show endpoint 203", "Not in use"));
    EXPECT_TRUE(rx_shows("pjsip show endpoint 204", "Not in use"));
    const std::size_t mark = office.log_mark();
    const std::string second_queue = fmt::format("sip:774@127.0.0.1:{}", office.sip_port());

    for (const bool attended : {false, true}) {
        SCOPED_TRACE(attended ? "an attended transfer" : "a blind transfer");
        const std::size_t steps = office.steps_mark();
        std::size_t carla_mark = carla.log_size();
        std::size_t dora_mark = dora.log_size();
        call_from_inside(office, "773");
        ASSERT_TRUE(carla.log_shows("Incoming call", carla_mark, 30s)) << office.steps_since(steps);
        carla.answer();
        ASSERT_TRUE(carla.log_shows("state changed to CONFIRMED", carla_mark));
        // A call is handed on once Asterisk has joined its two sides.
        const auto joined = [&](std::size_t calls) {
            return poll_until([&] { return count_of(office.rx("bridge show all"), " 2 basic ") >= calls; }, 15s);
        };
        ASSERT_TRUE(joined(1)) << office.rx("bridge show all");
        if (attended) {
            // The agent asks the colleagues' queue while the caller waits, then joins the two.
            const int caller_call = confirmed_call(carla, carla_mark);
            ASSERT_GE(caller_call, 0) << carla.log();
            carla_mark = carla.log_size();
            carla.dial(second_queue);
            ASSERT_TRUE(dora.log_shows("Incoming call", dora_mark, 30s)) << office.steps_since(steps);
            dora.answer();
            ASSERT_TRUE(carla.log_shows("state changed to CONFIRMED", carla_mark));
            ASSERT_TRUE(joined(2)) << office.rx("bridge show all");
            carla.transfer_replacing(caller_call);
        } else {
            carla.transfer(second_queue);
            ASSERT_TRUE(dora.log_shows("Incoming call", dora_mark, 30s)) << office.steps_since(steps);
            dora.answer();
        }
        ASSERT_TRUE(dora.log_shows("state changed to CONFIRMED", dora_mark));
        ASSERT_TRUE(poll_until(
            [&] { return office.rx("core show channels concise").find("PJSIP/203-") == std::string::npos; }, 20s))
            << "the agent is still on the call\n" << office.rx("core show channels concise");
        ASSERT_TRUE(joined(1)) << office.rx("bridge show all");

        // The colleague sends the caller back into the first queue, which rings the agent again.
        carla_mark = carla.log_size();
        dora.transfer(fmt::format("sip:773@127.0.0.1:{}", office.sip_port()));
        EXPECT_TRUE(carla.log_shows("Incoming call", carla_mark, 30s)) << office.steps_since(steps);
        const std::string seen = office.steps_since(steps);
        EXPECT_GE(count_of(seen, "quolix: queue 773 from"), 2u) << seen;
        EXPECT_EQ(seen.find("a circle"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("@quolix-closed:"), std::string::npos) << seen;
        carla.hang_up();
        dora.hang_up();
        hang_up_all(office);
        ASSERT_TRUE(calls_ended(office));
    }
    for (const char* queue : {"773", "774"}) EXPECT_TRUE(made("queue.remove", {{"key", queue}, {"confirm", "yes"}}));
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

}  // namespace
}  // namespace quolix::testing::real
