// A caller a person answered and then sent back where the call came from (a blind transfer from
// the phone, or the Manager's Redirect of the caller's channel) goes there again: a person chose
// that way, so it is no circle. The circle rule stays for the ways nobody chose (circles_test).

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"

namespace quolix::testing::real {
namespace {

// The name of the caller's half of the Local pair a call from inside to `number` is made of: the
// half that runs the dial plan and that the answering phone is joined to.
std::string callers_channel(Office& office, const std::string& number) {
    std::istringstream lines(office.rx("core show channels concise"));
    const std::string made_for = "Local/" + number + "@quolix-internal-";
    for (std::string line; std::getline(lines, line);) {
        const std::string channel = line.substr(0, line.find('!'));
        if (channel.starts_with(made_for) && channel.ends_with(";2")) return channel;
    }
    return {};
}

// The number pjsua gave the call that was confirmed first after `from` in its console; -1 when
// none was.
int confirmed_call(const Phone& phone, std::size_t from) {
    static const std::regex confirmed(R"(Call (\d+) state changed to CONFIRMED)");
    const std::string log = phone.log();
    std::smatch found;
    if (from > log.size() || !std::regex_search(log.begin() + static_cast<std::ptrdiff_t>(from), log.end(), found,
                                                confirmed)) {
        return -1;
    }
    return std::stoi(found[1].str());
}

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
