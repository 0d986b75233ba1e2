// An extension added through the door is there for its phone right after the answer: the phone
// registers, shows as there, and the next call to it rings it. One removed takes no reload of the
// SIP module: Asterisk reads every endpoint from the database as it is asked for, and finds a
// removed one no more.

#include <string>

#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"

namespace quolix::testing::real {
namespace {

TEST_F(RealAsterisk, AnExtensionAddedIsCalledRightAfterItsAnswerAndOneRemovedReloadsNoSipModule) {
    office.watch("236");
    const Pressed added = office.press("endpoint.add", {{"extension", "236"}, {"display_name", "Neu Hier"}});
    ASSERT_FALSE(added.refused) << added.said;
    EXPECT_TRUE(added.applied) << added.said;
    const std::string secret = office.query("SELECT secret FROM endpoints WHERE extension = '236'").value_or("");
    Phone fresh(office.bundle(), office.run(), "fresh236", "236", secret, office.sip_port(), {"--auto-answer", "180"});
    EXPECT_TRUE(rx_shows("pjsip show endpoint 236", "Not in use")) << "the registered phone shows as there";
    const std::size_t rang = fresh.log_size();
    const std::size_t steps = office.steps_mark();
    call_from_inside(office, "236");
    EXPECT_TRUE(fresh.log_shows("Incoming call", rang)) << office.steps_since(steps);
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));

    const std::size_t removing = office.steps_mark();
    EXPECT_TRUE(made("endpoint.remove", {{"key", "236"}, {"confirm", "yes"}}));
    const std::string reloaded = office.steps_since(removing);
    EXPECT_NE(reloaded.find("Reloading module 'pbx_config.so'"), std::string::npos) << reloaded;
    EXPECT_EQ(reloaded.find("Reloading module 'res_pjsip.so'"), std::string::npos) << reloaded;
    EXPECT_TRUE(poll_until(
        [&] { return office.rx("dialplan show 236@quolix-dial").find("'236' =>") == std::string::npos; }, 15s))
        << "gone from the dial plan";
}


// A number removed while its phone was registered, and added again for a new phone: the new phone
// rings, not the address where the old one was.
TEST_F(RealAsterisk, ANumberAddedAgainRingsItsNewPhone) {
    office.watch("239");
    const Pressed first = office.press("endpoint.add", {{"extension", "239"}, {"display_name", "Vorher"}});
    ASSERT_FALSE(first.refused) << first.said;
    {
        const std::string secret = office.query("SELECT secret FROM endpoints WHERE extension = '239'").value_or("");
        Phone old_phone(office.bundle(), office.run(), "old239", "239", secret, office.sip_port(),
                        {"--auto-answer", "180"});
        ASSERT_TRUE(rx_shows("pjsip show endpoint 239", "Not in use"));
        // Removed while its phone is registered; the phone then goes, and its unregistration finds
        // no extension to take it.
        EXPECT_TRUE(made("endpoint.remove", {{"key", "239"}, {"confirm", "yes"}}));
    }
    EXPECT_EQ(office.query("SELECT count(*) FROM ps_contacts WHERE endpoint = '239'").value_or(""), "0");

    const Pressed again = office.press("endpoint.add", {{"extension", "239"}, {"display_name", "Nachher"}});
    ASSERT_FALSE(again.refused) << again.said;
    const std::string secret = office.query("SELECT secret FROM endpoints WHERE extension = '239'").value_or("");
    Phone new_phone(office.bundle(), office.run(), "new239", "239", secret, office.sip_port(), {"--auto-answer", "180"});
    ASSERT_TRUE(rx_shows("pjsip show endpoint 239", "Not in use"));
    const std::size_t rang = new_phone.log_size();
    const std::size_t steps = office.steps_mark();
    call_from_inside(office, "239");
    EXPECT_TRUE(new_phone.log_shows("Incoming call", rang)) << office.steps_since(steps);
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));
    EXPECT_TRUE(made("endpoint.remove", {{"key", "239"}, {"confirm", "yes"}}));
}

}  // namespace
}  // namespace quolix::testing::real
