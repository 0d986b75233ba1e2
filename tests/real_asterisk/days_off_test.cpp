// A day off closes a schedule the way its closed hours do: a number whose schedule has a closed
// target reaches it, after the day off's own announcement; one whose schedule has none plays the
// day off's announcement.

#include <ctime>
#include <string>

#include <fmt/format.h>

#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"

namespace quolix::testing::real {
namespace {

// Today as a day off spells it, by the clock Asterisk reads too.
struct Today {
    std::string day;
    std::string month;
};

Today today() {
    static constexpr const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                             "jul", "aug", "sep", "oct", "nov", "dec"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {std::to_string(local.tm_mday), months[local.tm_mon]};
}

// The day off's announcement: one of Asterisk's own sounds, some five seconds long, so that it is
// seen playing.
constexpr const char* day_off_announcement = "vm-intro";

// The day off of this case closes every schedule of the office while it stands: it goes when
// the case ends, however it ends.
struct DayOffToday {
    Office& office;
    std::string name;
    ~DayOffToday() { office.press("holiday.remove", {{"key", name}, {"confirm", "yes"}}); }
};

TEST_F(RealAsterisk, OnADayOffACallReachesTheClosedTargetOrHearsTheDayOffsAnnouncement) {
    office.extension("205");
    office.extension("206");
    Phone& emil = office.phone("205");
    Phone& frida = office.phone("206");
    for (const char* name : {"Nachtdienst", "Feiertagsruhe", "4930888001", "4930888002"}) office.watch(name);
    // Both schedules are open at every hour, so only the day off closes them.
    ASSERT_TRUE(made("schedule.add", {{"schedule_name", "Nachtdienst"}, {"hours_from", "00:00"}, {"hours_to", "23:59"},
                                      {"hours_days", "mon-sun"}, {"closed_announcement", "vm-goodbye"},
                                      {"closed_target", "205"}}));
    ASSERT_TRUE(made("schedule.add", {{"schedule_name", "Feiertagsruhe"}, {"hours_from", "00:00"},
                                      {"hours_to", "23:59"}, {"hours_days", "mon-sun"},
                                      {"closed_announcement", "vm-goodbye"}}));
    ASSERT_TRUE(made("inbound.add", {{"inbound_did", "4930888001"}, {"inbound_target", "206"},
                                     {"inbound_schedule", "Nachtdienst"}}));
    ASSERT_TRUE(made("inbound.add", {{"inbound_did", "4930888002"}, {"inbound_target", "206"},
                                     {"inbound_schedule", "Feiertagsruhe"}}));
    const Today date = today();
    DayOffToday day_off{office, "Heute frei"};
    ASSERT_TRUE(made("holiday.add", {{"holiday_name", day_off.name}, {"holiday_day", date.day},
                                     {"holiday_month", date.month}, {"holiday_announcement", day_off_announcement}}));
    const std::size_t mark = office.log_mark();

    // With a closed target: the day off's announcement, then the on-call phone rings.
    std::size_t emil_mark = emil.log_size();
    std::size_t steps = office.steps_mark();
    call_in(office, "4930888001");
    EXPECT_TRUE(office.steps_show("@quolix-schedule-nachtdienst:", steps));
    EXPECT_TRUE(office.steps_show(played(day_off_announcement), steps));
    EXPECT_TRUE(emil.log_shows("Incoming call", emil_mark, 30s)) << "the closed target's phone never rang";
    emil.answer();
    EXPECT_TRUE(emil.log_shows("state changed to CONFIRMED", emil_mark));
    EXPECT_TRUE(joined("PJSIP/205-"));
    emil.hang_up();
    EXPECT_TRUE(emil.log_shows("is DISCONNECTED", emil_mark));

    // Without one: the day off's announcement, as the closed hours would play theirs.
    const std::size_t frida_mark = frida.log_size();
    steps = office.steps_mark();
    call_in(office, "4930888002");
    EXPECT_TRUE(office.steps_show("@quolix-closed:", steps));
    EXPECT_TRUE(office.steps_show(played(day_off_announcement), steps));
    EXPECT_EQ(frida.log().substr(frida_mark).find("Incoming call"), std::string::npos) << "the day off rang the target";
    EXPECT_TRUE(calls_ended(office));
    EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});
}

// The closed target is an on-call group nobody picks up: once it rang out the caller hears the
// schedule's closed announcement, as outside the hours, and not the day off's a second time.
TEST_F(RealAsterisk, OnADayOffAnOnCallGroupThatRangOutPlaysTheClosedAnnouncement) {
    for (const char* name : {"288", "Bereitschaft", "651", "4930888003"}) office.watch(name);
    ASSERT_TRUE(made("endpoint.add", {{"extension", "288"}, {"display_name", "Bereitschaft"},
                                      {"secret", "Bereitschaft-Phone-288"}}));
    // The phone rings until the group gives up; nobody picks it up.
    Phone on_call(office.bundle(), office.run(), "p288", "288", "Bereitschaft-Phone-288", office.sip_port(),
                  {"--auto-answer", "180"});
    EXPECT_TRUE(rx_shows("pjsip show contacts", fmt::format("288/sip:288@127.0.0.1:{}", on_call.port())));
    ASSERT_TRUE(made("group.add", {{"group_number", "651"}, {"group_label", "Bereitschaft"}, {"group_seconds", "3"}}));
    ASSERT_TRUE(made("group.member", {{"member_group", "651"}, {"member_extension", "288"}, {"member_on", "yes"}}));
    // A long closed announcement, so that it is seen playing.
    ASSERT_TRUE(made("schedule.add", {{"schedule_name", "Bereitschaft"}, {"hours_from", "00:00"}, {"hours_to", "23:59"},
                                      {"hours_days", "mon-sun"}, {"closed_announcement", "vm-instructions"},
                                      {"closed_target", "651"}}));
    ASSERT_TRUE(made("inbound.add", {{"inbound_did", "4930888003"}, {"inbound_target", "288"},
                                     {"inbound_schedule", "Bereitschaft"}}));
    const Today date = today();
    DayOffToday day_off{office, "Heute zu"};
    ASSERT_TRUE(made("holiday.add", {{"holiday_name", day_off.name}, {"holiday_day", date.day},
                                     {"holiday_month", date.month}, {"holiday_announcement", day_off_announcement}}));
    const std::size_t mark = office.log_mark();

    const std::size_t on_call_mark = on_call.log_size();
    const std::size_t steps = office.steps_mark();
    call_in(office, "4930888003");
    EXPECT_TRUE(office.steps_show(played(day_off_announcement), steps));
    EXPECT_TRUE(on_call.log_shows("Incoming call", on_call_mark, 30s)) << "the on-call group never rang";
    EXPECT_TRUE(office.steps_show(played("vm-instructions"), steps, 30s))
        << "the closed announcement did not follow the group";
    EXPECT_TRUE(calls_ended(office));
    EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});
}

}  // namespace
}  // namespace quolix::testing::real
