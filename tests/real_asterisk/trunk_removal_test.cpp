// A trunk that is removed un-registers at its provider before it goes, as one switched off does,
// so the provider stops sending calls to it, and Asterisk finds everything it needs for that.

#include <fmt/format.h>

#include "real_asterisk/office.hpp"
#include "real_asterisk/provider.hpp"

namespace quolix::testing::real {
namespace {

TEST_F(RealAsterisk, ARemovedTrunkUnregistersAtItsProvider) {
    const std::string user = "weser-4716";
    Provider provider(user, "We;ser^6");
    office.watch("weser");
    EXPECT_TRUE(made("trunk.add", {{"trunk_name", "weser"},
                                   {"trunk_host", fmt::format("127.0.0.1:{}", provider.port())},
                                   {"trunk_user", user},
                                   {"trunk_secret", "We;ser^6"}}));
    ASSERT_TRUE(provider.wait_for("REGISTER", "sip:" + user + "@"));
    EXPECT_TRUE(rx_shows("pjsip show registrations", "weser"));
    const std::size_t mark = office.log_mark();
    EXPECT_TRUE(made("trunk.remove", {{"key", "weser"}, {"confirm", "yes"}}));
    auto gone = provider.wait_for("REGISTER", "Expires: 0");
    ASSERT_TRUE(gone) << "the provider was never told the trunk is gone";
    EXPECT_EQ(gone->authorised_user, user);
    EXPECT_TRUE(poll_until([&] { return office.rx("pjsip show registrations").find("weser") == std::string::npos; },
                           15s));
    EXPECT_FALSE(office.query("SELECT name FROM trunks WHERE name = 'weser'")) << "the trunk is still stored";
    EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});
}

}  // namespace
}  // namespace quolix::testing::real
