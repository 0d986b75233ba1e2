// A queue whose longest wait runs out takes the same way on as a ring group nobody answered: within
// the opening hours the caller never hears that the office is closed; a call the schedule let in
// as closed still does.

#include <optional>
#include <string>

#include <fmt/format.h>

#include "real_asterisk/local_clock.hpp"
#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"

namespace quolix::testing::real {
namespace {

// The dial plan's steps since `steps` of a call from outside to `number`, once `heard` is among
// them; then the caller hangs up: they heard where the call went, and a mailbox is left no
// silence to record.
std::string steps_until_heard(Office& office, const std::string& number, const std::string& heard,
                              std::size_t steps) {
    EXPECT_TRUE(office.steps_show(heard, steps, 45s)) << number;
    const std::string caller = "Local/" + number + "@quolix-inbound-";
    poll_until(
        [&] {
            const std::string now = office.rx("core show channels concise");
            std::size_t line = now.find(caller);
            if (line == std::string::npos) return true;
            while (line != std::string::npos) {
                office.rx("channel request hangup " + now.substr(line, now.find('!', line) - line));
                line = now.find(caller, line + 1);
            }
            return false;
        },
        30s);
    return office.steps_since(steps);
}

TEST_F(RealAsterisk, AQueueWhoseWaitRunsOutInOpeningHoursIsNotClosed) {
    office.extension("203");
    Phone& carla = office.phone("203");
    for (const char* name : {"712", "4930555712", "4930555713", "Immer offen", "Kurz nach Mitternacht"}) {
        office.watch(name);
    }
    EXPECT_TRUE(made("queue.add", {{"queue_number", "712"}, {"queue_label", "Warteschlange"}}));
    EXPECT_TRUE(made("queue.member", {{"agent_queue", "712"}, {"agent_extension", "203"}, {"agent_on", "yes"}}));
    EXPECT_TRUE(made("queue.update", {{"key", "712"}, {"queue_label", "Warteschlange"}, {"queue_strategy", "ringall"},
                                      {"queue_wait", "3"}, {"recording", ""}, {"queue_announce", ""},
                                      {"queue_callback", ""}}));
    // Open at every hour, and open only in the first minute after midnight: each with a closed
    // announcement of its own. The second sends its closed calls into the queue.
    EXPECT_TRUE(made("schedule.add", {{"schedule_name", "Immer offen"}, {"hours_from", "00:00"},
                                      {"hours_to", "23:59"}, {"hours_days", "mon-sun"},
                                      {"closed_announcement", "tt-weasels"}}));
    EXPECT_TRUE(made("schedule.add", {{"schedule_name", "Kurz nach Mitternacht"}, {"hours_from", "00:00"},
                                      {"hours_to", "00:01"}, {"hours_days", "mon-sun"},
                                      {"closed_announcement", "tt-monkeys"}, {"closed_target", "712"}}));
    EXPECT_TRUE(made("inbound.add", {{"inbound_did", "4930555712"}, {"inbound_target", "712"},
                                     {"inbound_schedule", "Immer offen"}}));
    EXPECT_TRUE(made("inbound.add", {{"inbound_did", "4930555713"}, {"inbound_target", "203"},
                                     {"inbound_schedule", "Kurz nach Mitternacht"}}));
    EXPECT_TRUE(rx_shows("queue show 712", "203"));
    const std::size_t mark = office.log_mark();

    struct Case {
        const char* name;
        const char* number;
        const char* voicemail;
        std::string heard;  // among the dial plan's steps of the call
        std::optional<std::string> never;
    } cases[] = {
        {"within the hours, voicemail off", "4930555712", "none", "vm-nobodyavail", played("tt-weasels")},
        {"within the hours, voicemail on", "4930555712", "all", "\"203@quolix", played("tt-weasels")},
        {"outside the hours, into the queue as the closed target", "4930555713", "none", played("tt-monkeys"),
         std::nullopt},
        {"outside the hours, voicemail on", "4930555713", "all", played("tt-monkeys"), std::string("VoiceMail(")},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(made("voicemail.toggle", {{"voicemail", c.voicemail}})) << c.name;
        // The second schedule is closed at any minute but the first two of the day.
        ASSERT_TRUE(roomy_moment()) << "no minute away from midnight";
        const std::size_t carla_mark = carla.log_size();
        const std::size_t steps = office.steps_mark();
        call_in(office, c.number);
        EXPECT_TRUE(carla.log_shows("Incoming call", carla_mark)) << c.name << ": the queue never rang its agent";
        const std::string seen = steps_until_heard(office, c.number, c.heard, steps);
        EXPECT_NE(seen.find(c.heard), std::string::npos) << c.name << "\n" << seen;
        if (c.never) EXPECT_EQ(seen.find(*c.never), std::string::npos) << c.name << "\n" << seen;
        if (std::string_view(c.number) == "4930555712") {
            EXPECT_EQ(seen.find("@quolix-closed:"), std::string::npos) << c.name << "\n" << seen;
        }
        ASSERT_TRUE(calls_ended(office)) << c.name;
    }
    EXPECT_TRUE(made("voicemail.toggle", {{"voicemail", "none"}}));
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

}  // namespace
}  // namespace quolix::testing::real
