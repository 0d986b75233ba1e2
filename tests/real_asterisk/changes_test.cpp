// A change pressed through the plugin door reaches the running Asterisk by itself: the service
// writes the files and has Asterisk reload them.

#include <fmt/format.h>

#include "real_asterisk/office.hpp"

namespace quolix::testing::real {
namespace {

TEST_F(RealAsterisk, ARenameAndANewMenuReachAsteriskWithoutAHand) {
    office.extension("203");
    EXPECT_TRUE(rx_shows("voicemail show users for quolix", "Carla Dorn"));
    EXPECT_TRUE(made("endpoint.update", {{"key", "203"}, {"display_name", "Carla Ehrlich"}, {"recording", ""}}));
    EXPECT_TRUE(rx_shows("voicemail show users for quolix", "Carla Ehrlich"));
    EXPECT_EQ(office.rx("voicemail show users for quolix").find("Carla Dorn"), std::string::npos);
    // The endpoint comes from the database, so its caller name follows at once.
    EXPECT_TRUE(rx_shows("pjsip show endpoint 203", "\"Carla Ehrlich\" <203>"));

    office.watch("801");
    EXPECT_TRUE(made("menu.add", {{"menu_number", "801"}, {"menu_label", "Zentrale"}, {"menu_announcement", "vm-goodbye"},
                                  {"menu_timeout", ""}, {"menu_invalid", ""}}));
    // A menu without keys is a closed path for callers who dial it; its context answers any key
    // of a caller still inside it with its invalid target.
    EXPECT_TRUE(rx_shows("dialplan show 801@quolix-dial", "menu 801 has nobody in it"));
    EXPECT_TRUE(rx_shows("dialplan show i@quolix-menu-801", "Goto(quolix-closed,s,1)"));
    EXPECT_EQ(office.rx("dialplan show 1@quolix-menu-801").find("Goto(quolix-dial"), std::string::npos);

    EXPECT_TRUE(made("menu.choice", {{"choice_menu", "801"}, {"choice_digit", "1"}, {"choice_target", "203"}}));
    EXPECT_TRUE(rx_shows("dialplan show 801@quolix-dial", "Goto(quolix-menu-801,s,1)"));
    EXPECT_TRUE(rx_shows("dialplan show 1@quolix-menu-801", "Goto(quolix-dial,203,1)"));
    EXPECT_TRUE(rx_shows("dialplan show s@quolix-menu-801", "Background(vm-goodbye)"));
}

// The fields of the first event of a Manager answer that holds `line`, such as "VoiceMailbox: 208".
std::string event_holding(const std::string& answer, const std::string& line) {
    auto at = answer.find(line + "\r\n");
    if (at == std::string::npos) return "";
    auto begin = answer.rfind("\r\n\r\n", at);
    begin = begin == std::string::npos ? 0 : begin + 4;
    return answer.substr(begin, answer.find("\r\n\r\n", at) - begin);
}

// The value of one field of an event, or "" when it has none.
std::string event_field(const std::string& event, const std::string& name) {
    auto at = event.find(name + ": ");
    if (at == std::string::npos) return "";
    at += name.size() + 2;
    return event.substr(at, event.find("\r\n", at) - at);
}

// ";" starts a comment in every file Asterisk reads, and "," separates the fields of a mailbox:
// a name holding both stays one name, and nothing of it becomes a mail address or cuts a step.
TEST_F(RealAsterisk, ANameWithACommaAndASemicolonStaysOneName) {
    office.watch("208");
    EXPECT_TRUE(made("endpoint.add", {{"extension", "208"}, {"display_name", "Smith, John; Jr"}}));
    EXPECT_TRUE(rx_shows("voicemail show users for quolix", "Smith John; Jr"));
    const std::string mailbox = event_holding(office.ami("Action: VoicemailUsersList\r\n"), "VoiceMailbox: 208");
    EXPECT_NE(mailbox.find("Fullname: Smith John; Jr\r\n"), std::string::npos) << mailbox;
    // Asterisk shows a mailbox without an address as "(null)".
    EXPECT_EQ(event_field(mailbox, "Email"), "(null)") << "nobody is mailed";

    // A schedule's name stands in a step of the dial plan.
    const std::string name = "Nacht; Wochenende (neu)";
    EXPECT_TRUE(made("schedule.add", {{"schedule_name", name}, {"hours_from", "18:00"}, {"hours_to", "23:59"},
                                      {"hours_days", "mon-sun"}, {"closed_announcement", "vm-goodbye"}}));
    EXPECT_TRUE(rx_shows("dialplan show", fmt::format("keeping {})", name)));
}

}  // namespace
}  // namespace quolix::testing::real
