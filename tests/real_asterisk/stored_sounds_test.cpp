// A sound stored before names were checked (a path to any file) is not played: the dial plan
// plays the default closed announcement in its place, and Asterisk complains of nothing.

#include "real_asterisk/office.hpp"

namespace quolix::testing::real {
namespace {

TEST_F(RealAsterisk, AStoredSoundOutsideTheSoundsFolderIsNotPlayed) {
    office.extension("201");
    office.extension("202");
    Phone& anna = office.phone("201");
    office.watch("807");
    ASSERT_TRUE(made("menu.add", {{"menu_number", "807"}, {"menu_label", "Altbestand"},
                                  {"menu_announcement", "vm-goodbye"}}));
    // As a row written before the check: another extension's voicemail message, by its path.
    const std::string message =
        (office.run() / "var" / "spool" / "asterisk" / "voicemail" / "quolix" / "202" / "INBOX" / "msg0000").string();
    office.query("UPDATE menus SET announcement = '" + message + "' WHERE number = '807'");
    ASSERT_TRUE(made("menu.choice", {{"choice_menu", "807"}, {"choice_digit", "1"}, {"choice_target", "202"}}));

    const std::string menu = office.rx("dialplan show quolix-menu-807");
    EXPECT_EQ(menu.find(message), std::string::npos) << menu;
    EXPECT_NE(menu.find("Background(vm-goodbye)"), std::string::npos) << menu;

    const std::size_t mark = office.log_mark();
    const std::size_t anna_mark = anna.log_size();
    anna.call("807");
    // The caller is in the menu, past its announcement or still hearing it.
    EXPECT_TRUE(rx_shows("core show channels concise", "!quolix-menu-807!s!"));
    anna.hang_up();
    EXPECT_TRUE(anna.log_shows("is DISCONNECTED", anna_mark));
    EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});
    office.query("UPDATE menus SET announcement = 'vm-goodbye' WHERE number = '807'");
}

}  // namespace
}  // namespace quolix::testing::real
