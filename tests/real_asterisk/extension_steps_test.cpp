// Every extension's number goes on to one set of steps that all extensions share. Only the number
// that led there goes through them: a number that comes into the steps any other way goes to the
// dial plan's choke point first. Beside it, a caller whose call waits in those steps while it is
// answered hands it on to a group, which rings as it does for anybody.

#include <string>
#include <vector>

#include <fmt/format.h>

#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"

namespace quolix::testing::real {
namespace {

// Emil calls Frida; once she answers, Emil hands her on to ring group 631, where Bernd's phone
// rings: the group's own steps ring it, not a phone of that number.
TEST_F(RealAsterisk, ACallerHandsAnAnsweredCallOnToAGroup) {
    for (const char* number : {"202", "205", "206"}) office.extension(number);
    Phone& bernd = office.phone("202");
    Phone& emil = office.phone("205");
    Phone& frida = office.phone("206");
    office.watch("631");
    EXPECT_TRUE(made("group.add", {{"group_number", "631"}, {"group_label", "Weiter"}, {"group_members", "202"}}));
    for (const char* number : {"202", "205", "206"}) {
        EXPECT_TRUE(rx_shows(fmt::format("pjsip show endpoint {}", number), "Not in use"));
    }
    const std::size_t mark = office.log_mark();
    const std::size_t steps = office.steps_mark();
    const std::size_t frida_mark = frida.log_size();
    const std::size_t bernd_mark = bernd.log_size();
    emil.call("206");
    ASSERT_TRUE(frida.log_shows("Incoming call", frida_mark, 30s));
    frida.answer();
    ASSERT_TRUE(frida.log_shows("state changed to CONFIRMED", frida_mark));
    ASSERT_TRUE(transfer_and_let_go(emil, fmt::format("sip:631@127.0.0.1:{}", office.sip_port())));
    EXPECT_TRUE(bernd.log_shows("Incoming call", bernd_mark, 30s));
    EXPECT_TRUE(office.steps_show("quolix: ring group 631", steps)) << office.steps_since(steps);
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));
    const std::string seen = office.steps_since(steps);
    EXPECT_EQ(seen.find("Dial(\"PJSIP/631"), std::string::npos) << seen;
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

// A call put straight into the extensions' steps with the number of a group (as an operator's
// Manager might) is no extension's: it goes to [quolix-dial], and the group rings.
TEST_F(RealAsterisk, ANumberPutIntoTheExtensionsStepsOtherwiseGoesToTheChokePoint) {
    office.extension("202");
    Phone& bernd = office.phone("202");
    office.watch("632");
    EXPECT_TRUE(made("group.add", {{"group_number", "632"}, {"group_label", "Anders"}, {"group_members", "202"}}));
    EXPECT_TRUE(rx_shows("pjsip show endpoint 202", "Not in use"));
    const std::size_t mark = office.log_mark();
    const std::size_t steps = office.steps_mark();
    const std::size_t bernd_mark = bernd.log_size();
    office.rx("channel originate Local/632@quolix-extension application Wait 30");
    EXPECT_TRUE(bernd.log_shows("Incoming call", bernd_mark, 30s));
    EXPECT_TRUE(office.steps_show("quolix: ring group 632", steps)) << office.steps_since(steps);
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));
    const std::string seen = office.steps_since(steps);
    EXPECT_NE(seen.find("[632@quolix-dial:1]"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Dial(\"PJSIP/632"), std::string::npos) << seen;
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

}  // namespace
}  // namespace quolix::testing::real
