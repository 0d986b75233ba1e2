// A change pressed through the plugin door reaches the running Asterisk by itself: the service
// writes the files and has Asterisk reload them.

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
    // A menu without keys is a closed path, not a context of its own.
    EXPECT_TRUE(rx_shows("dialplan show 801@quolix-dial", "menu 801 has nobody in it"));
    EXPECT_NE(office.rx("dialplan show quolix-menu-801").find("There is no existence of 'quolix-menu-801' context"),
              std::string::npos);

    EXPECT_TRUE(made("menu.choice", {{"choice_menu", "801"}, {"choice_digit", "1"}, {"choice_target", "203"}}));
    EXPECT_TRUE(rx_shows("dialplan show 801@quolix-dial", "Goto(quolix-menu-801,s,1)"));
    EXPECT_TRUE(rx_shows("dialplan show 1@quolix-menu-801", "Goto(quolix-dial,203,1)"));
    EXPECT_TRUE(rx_shows("dialplan show s@quolix-menu-801", "Background(vm-goodbye)"));
}

}  // namespace
}  // namespace quolix::testing::real
