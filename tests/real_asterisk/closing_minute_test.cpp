// A schedule closes at the minute written: Asterisk counts the last minute of a time range in, so
// the dial plan must end the range a minute earlier. Judged at the minute the case runs in: the
// hours end at that minute (closed now) or at the next one (open now).

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "real_asterisk/local_clock.hpp"
#include "real_asterisk/office.hpp"

namespace quolix::testing::real {
namespace {

TEST_F(RealAsterisk, HoursCloseAtTheMinuteWritten) {
    // Two extensions of this case's own, with phones that ring until picked up and go with it.
    for (const char* number : {"251", "252", "4930555080"}) office.watch(number);
    ASSERT_TRUE(made("endpoint.add", {{"extension", "251"}, {"display_name", "Offen"}, {"secret", "Offen-Phone-251"}}));
    ASSERT_TRUE(made("endpoint.add", {{"extension", "252"}, {"display_name", "Zu"}, {"secret", "Zu-Phone-252"}}));
    const std::vector<std::string> rings = {"--auto-answer", "180"};
    Phone open_phone(office.bundle(), office.run(), "p251", "251", "Offen-Phone-251", office.sip_port(), rings);
    Phone closed_phone(office.bundle(), office.run(), "p252", "252", "Zu-Phone-252", office.sip_port(), rings);
    EXPECT_TRUE(rx_shows("pjsip show contacts", fmt::format("251/sip:251@127.0.0.1:{}", open_phone.port())));
    EXPECT_TRUE(rx_shows("pjsip show contacts", fmt::format("252/sip:252@127.0.0.1:{}", closed_phone.port())));
    const std::string schedule = "Feierabend";
    bool added = false;

    // Each side once at one minute of the clock; a side whose minute passed while it ran is tried
    // again.
    for (const bool closes_now : {true, false}) {
        bool judged = false;
        for (int attempt = 0; attempt < 3 && !judged; ++attempt) {
            // The hours run from 00:00 to this minute or the next, so neither may be midnight.
            const std::optional<LocalMoment> moment = roomy_moment();
            ASSERT_TRUE(moment) << "no minute with room to call in";
            const int minute = moment->minute_of_day;
            const std::string until = hhmm(closes_now ? minute : minute + 1);
            const nlohmann::json hours = {{"hours_from", "00:00"}, {"hours_to", until}, {"hours_days", "mon-sun"},
                                          {"closed_announcement", "vm-goodbye"}, {"closed_target", "252"}};
            nlohmann::json arguments = hours;
            if (!added) {
                arguments["schedule_name"] = schedule;
                ASSERT_TRUE(made("schedule.add", arguments));
                ASSERT_TRUE(made("inbound.add", {{"inbound_did", "4930555080"}, {"inbound_target", "251"},
                                                 {"inbound_schedule", schedule}}));
                added = true;
            } else {
                arguments["key"] = schedule;
                ASSERT_TRUE(made("schedule.update", arguments));
            }
            ASSERT_TRUE(rx_shows("dialplan show s@quolix-schedule-feierabend", "GotoIfTime(00:00-"));

            Phone& rings = closes_now ? closed_phone : open_phone;
            Phone& silent = closes_now ? open_phone : closed_phone;
            const std::size_t rings_mark = rings.log_size();
            const std::size_t silent_mark = silent.log_size();
            office.rx("channel originate Local/4930555080@quolix-inbound application Wait 20");
            const bool rang = rings.log_shows("Incoming call", rings_mark).operator bool();
            rings.hang_up();
            EXPECT_TRUE(rings.log_shows("is DISCONNECTED", rings_mark));
            if (local_moment().minute_of_day != minute) continue;
            judged = true;
            EXPECT_TRUE(rang) << "hours until " << until << ", called at " << hhmm(minute) << ": "
                              << (closes_now ? "the closed target" : "the number's target") << " did not ring";
            EXPECT_EQ(silent.log().substr(silent_mark).find("Incoming call"), std::string::npos)
                << "hours until " << until << ", called at " << hhmm(minute);
        }
        EXPECT_TRUE(judged) << "the minute turned during every attempt";
    }
}

}  // namespace
}  // namespace quolix::testing::real
