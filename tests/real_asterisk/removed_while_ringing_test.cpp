// An extension removed while its phone rings: the phone stops ringing at once, and the caller goes
// the closed way then, not when the ring time is over.

#include <string>
#include <vector>

#include <fmt/format.h>

#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"

namespace quolix::testing::real {
namespace {

// Less than the 30 seconds an extension's phone rings: what ends sooner was ended by the removal.
constexpr auto well_within_the_ring_time = 20s;

TEST_F(RealAsterisk, TheRingingOfARemovedExtensionEndsAtOnce) {
    office.watch("388");
    const Pressed added = office.press("endpoint.add", {{"extension", "388"}, {"display_name", "Geht gleich"}});
    ASSERT_FALSE(added.refused) << added.said;
    const std::string secret = office.query("SELECT secret FROM endpoints WHERE extension = '388'").value_or("");
    // A phone that rings and is never picked up.
    Phone ringing(office.bundle(), office.run(), "ringing388", "388", secret, office.sip_port(), {"--auto-answer", "180"});
    EXPECT_TRUE(rx_shows("pjsip show endpoint 388", "Not in use"));
    const std::size_t mark = office.log_mark();
    const std::size_t steps = office.steps_mark();
    const std::size_t rang = ringing.log_size();
    call_from_inside(office, "388");
    ASSERT_TRUE(ringing.log_shows("Incoming call", rang));

    const std::size_t removed_at = ringing.log_size();
    EXPECT_TRUE(made("endpoint.remove", {{"key", "388"}, {"confirm", "yes"}}));
    // Nobody touches the phone: the removal ends its ringing.
    EXPECT_TRUE(ringing.log_shows("DISCONNECTED", removed_at, well_within_the_ring_time)) << ringing.log();
    EXPECT_TRUE(office.steps_show("quolix: extension 388 is removed", steps, well_within_the_ring_time))
        << office.steps_since(steps);
    EXPECT_TRUE(office.steps_show("@quolix-closed:", steps)) << office.steps_since(steps);
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));
    const std::string seen = office.steps_since(steps);
    EXPECT_EQ(seen.find("@quolix-unknown:"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("@quolix-mailbox:"), std::string::npos) << seen;
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

}  // namespace
}  // namespace quolix::testing::real
