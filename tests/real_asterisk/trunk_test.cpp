// A trunk registers with a provider, takes the provider's call to an inbound number and carries
// a call out with the trunk's own user.

#include <fmt/format.h>

#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"
#include "real_asterisk/provider.hpp"

namespace quolix::testing::real {
namespace {

TEST_F(RealAsterisk, ATrunkRegistersTakesTheProvidersCallAndCallsOut) {
    const std::string user = "buero-4711";
    // The secret holds the characters Asterisk's realtime reader treats specially.
    const std::string secret = "Pro;vi^der-77";
    const std::string company = "4930555000";
    Provider provider(user, secret);
    office.watch("ostsee");
    office.extension("204");
    Phone& dora = office.phone("204");

    EXPECT_TRUE(made("trunk.add", {{"trunk_name", "ostsee"},
                                   {"trunk_host", fmt::format("127.0.0.1:{}", provider.port())},
                                   {"trunk_user", user},
                                   {"trunk_secret", secret},
                                   {"trunk_caller", company}}));
    auto registered = provider.wait_for("REGISTER", "sip:" + user + "@");
    ASSERT_TRUE(registered) << "the trunk never registered with the right secret";
    EXPECT_EQ(registered->authorised_user, user);
    EXPECT_TRUE(rx_shows("pjsip show registrations", "Registered"));
    const std::string contact = registered->header("contact");
    EXPECT_NE(contact.find(fmt::format("127.0.0.1:{}", office.sip_port())), std::string::npos) << contact;

    // The inbound number rings Dora at any hour.
    EXPECT_TRUE(made("schedule.add", {{"schedule_name", "Immer"}, {"hours_from", "00:00"}, {"hours_to", "23:59"},
                                      {"hours_days", "mon-sun"}, {"closed_announcement", "vm-goodbye"}}));
    EXPECT_TRUE(made("inbound.add", {{"inbound_did", "4930555001"}, {"inbound_target", "204"},
                                     {"inbound_schedule", "Immer"}}));
    EXPECT_TRUE(rx_shows("dialplan show 4930555001@quolix-inbound", "Set(QUOLIX_TARGET=204)"));

    // A caller at the provider: a phone registered with the provider, calling the office's
    // number at the contact the trunk registered.
    const std::string caller_number = "+4917612345678";
    Phone caller(office.bundle(), office.run(), "caller", caller_number, "none", office.sip_port(),
                 {"--registrar", fmt::format("sip:127.0.0.1:{}", provider.port())});
    auto seen = office.call_ids();
    std::size_t dora_mark = dora.log_size();
    std::size_t caller_mark = caller.log_size();
    const std::size_t said = office.service_out().size();
    const std::size_t mark = office.log_mark();
    caller.dial(call_to(contact, "4930555001"));
    // The dial plan asks quolix who calls, before it rings anybody.
    EXPECT_TRUE(service_says("lookup    ", said));
    EXPECT_TRUE(dora.log_shows("Incoming call", dora_mark));
    dora.answer();
    EXPECT_TRUE(dora.log_shows("state changed to CONFIRMED", dora_mark));
    EXPECT_TRUE(joined("PJSIP/204-"));
    EXPECT_TRUE(caller.log_shows("state changed to CONFIRMED", caller_mark));
    caller.hang_up();
    EXPECT_TRUE(dora.log_shows("is DISCONNECTED", dora_mark));
    auto incoming = office.ended_calls(seen, 1);
    ASSERT_EQ(incoming.size(), 1u);
    EXPECT_EQ(incoming[0]["dialled"], "204");
    EXPECT_EQ(incoming[0]["answered_by"], "204");
    EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});

    // Out: Dora dials an outside number; the provider sees the trunk's user and the company's
    // number, and turns the call away busy.
    EXPECT_TRUE(made("outbound.add", {{"route_pattern", "_0X."}, {"route_trunk", "ostsee"}}));
    EXPECT_TRUE(rx_shows("dialplan show 030555777@quolix-internal", "quolix-outbound"));
    seen = office.call_ids();
    dora_mark = dora.log_size();
    dora.call("030555777");
    auto out = provider.wait_for("INVITE", "sip:030555777@");
    ASSERT_TRUE(out) << "the call out never reached the provider";
    EXPECT_EQ(out->authorised_user, user);
    EXPECT_EQ(out->uri, fmt::format("sip:030555777@127.0.0.1:{}", provider.port()));
    EXPECT_TRUE(dora.log_shows("is DISCONNECTED", dora_mark));
    auto outgoing = office.ended_calls(seen, 1);
    ASSERT_EQ(outgoing.size(), 1u);
    EXPECT_EQ(outgoing[0]["from_number"], "204");

    // The caller's own number is what the office sees, and the company's number is what the
    // provider sees. The caller's number may be stored in its national form (0176… for
    // +49176…): the last ten digits name the same line.
    const std::string stored = incoming[0]["from_number"];
    ASSERT_GE(stored.size(), 10u) << stored;
    EXPECT_EQ(stored.substr(stored.size() - 10), caller_number.substr(caller_number.size() - 10)) << stored;
    EXPECT_NE(out->header("from").find(company), std::string::npos) << out->header("from");
}

}  // namespace
}  // namespace quolix::testing::real
