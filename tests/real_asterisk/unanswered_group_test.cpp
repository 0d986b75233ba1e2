// A ring group nobody answers sends the call the way it names: a hang-up ends it, another group
// rings that group's phones. Without a way of its own the first member's mailbox takes it.

#include <string>

#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"

namespace quolix::testing::real {
namespace {

TEST_F(RealAsterisk, ARingGroupNobodyAnswersGoesTheWayItNames) {
    for (const char* name : {"760", "761"}) office.watch(name);
    office.extension("204");
    office.extension("205");
    office.extension("206");
    Phone& dora = office.phone("204");
    Phone& emil = office.phone("205");
    Phone& frida = office.phone("206");
    EXPECT_TRUE(made("group.add", {{"group_number", "760"}, {"group_label", "Vorne"}, {"group_seconds", "2"}}));
    EXPECT_TRUE(made("group.member", {{"member_group", "760"}, {"member_extension", "204"}, {"member_on", "yes"}}));
    EXPECT_TRUE(made("group.add", {{"group_number", "761"}, {"group_label", "Hinten"}, {"group_seconds", "20"}}));
    EXPECT_TRUE(made("group.member", {{"member_group", "761"}, {"member_extension", "206"}, {"member_on", "yes"}}));
    // With voicemail on, the default way would end in 204's mailbox: neither case may go there.
    EXPECT_TRUE(made("voicemail.toggle", {{"voicemail", "all"}}));
    const std::size_t mark = office.log_mark();

    // (a) A hang-up: the group rings out and the call ends, without the mailbox.
    EXPECT_TRUE(made("group.update", {{"key", "760"}, {"group_label", "Vorne"}, {"group_seconds", "2"},
                                      {"recording", ""}, {"group_unanswered", "hangup"}}));
    EXPECT_TRUE(rx_shows("dialplan show 760@quolix-group", "Hangup()"));
    std::size_t steps = office.steps_mark();
    std::size_t emil_mark = emil.log_size();
    std::size_t dora_mark = dora.log_size();
    emil.call("760");
    EXPECT_TRUE(dora.log_shows("Incoming call", dora_mark)) << "the group never rang its member";
    EXPECT_TRUE(office.steps_show("quolix: ring group 760 rang out", steps));
    EXPECT_TRUE(emil.log_shows("is DISCONNECTED", emil_mark)) << "the call did not end";
    std::string seen = office.steps_since(steps);
    EXPECT_EQ(seen.find("@quolix-unanswered:"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("VoiceMail("), std::string::npos) << seen;
    ASSERT_TRUE(calls_ended(office));

    // (b) Another group: its phone rings once the first group rang out.
    EXPECT_TRUE(made("group.update", {{"key", "760"}, {"group_label", "Vorne"}, {"group_seconds", "2"},
                                      {"recording", ""}, {"group_unanswered", "761"}}));
    EXPECT_TRUE(rx_shows("dialplan show 760@quolix-group", "Goto(quolix-dial,761,1)"));
    steps = office.steps_mark();
    emil_mark = emil.log_size();
    dora_mark = dora.log_size();
    const std::size_t frida_mark = frida.log_size();
    emil.call("760");
    EXPECT_TRUE(dora.log_shows("Incoming call", dora_mark)) << "the group never rang its member";
    EXPECT_TRUE(frida.log_shows("Incoming call", frida_mark)) << "the other group's phone did not ring";
    seen = office.steps_since(steps);
    EXPECT_NE(seen.find("quolix: ring group 761 from"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("@quolix-unanswered:"), std::string::npos) << seen;
    emil.hang_up();
    EXPECT_TRUE(emil.log_shows("is DISCONNECTED", emil_mark));
    ASSERT_TRUE(calls_ended(office));

    // The other group cannot be removed while the first sends its calls there.
    const Pressed removal = office.press("group.remove", {{"key", "761"}, {"confirm", "yes"}});
    EXPECT_TRUE(removal.refused) << removal.said;
    EXPECT_TRUE(made("voicemail.toggle", {{"voicemail", "none"}}));
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

}  // namespace
}  // namespace quolix::testing::real
