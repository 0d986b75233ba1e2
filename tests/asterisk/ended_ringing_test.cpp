// The ringing of a removed extension's phone: only the channels Dial made to that phone that it
// has not answered are hung up; its own calls, its answered calls and every other phone's go on.

#include "asterisk/ended_ringing.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_manager.hpp"
#include "support/run_task.hpp"

namespace quolix::asterisk {
namespace {

using quolix::testing::FakeManager;
using quolix::testing::run_task;

FakeManager::Fields channel(const std::string& name, int state) {
    return {{"Event", "CoreShowChannel"}, {"Channel", name}, {"ChannelState", std::to_string(state)}};
}

std::vector<std::string> hung_up(const FakeManager& peer) {
    std::vector<std::string> out;
    for (const auto& request : peer.requests()) {
        if (request.action() == "Hangup") out.push_back(request.get("Channel"));
    }
    return out;
}

TEST(EndRinging, OnlyTheRemovedPhonesUnansweredLegs) {
    FakeManager peer;
    peer.on("CoreShowChannels", FakeManager::list(
                                    {
                                        channel("PJSIP/296-00000001", channel_ringing),
                                        channel("PJSIP/296-00000002", channel_down),
                                        channel("PJSIP/296-00000003", 6),   // a call it answered
                                        channel("PJSIP/296-00000004", 4),   // its own call out
                                        channel("PJSIP/2960-00000005", channel_ringing),  // another phone
                                        channel("Local/296@quolix-internal-00000006;1", channel_ringing),
                                    },
                                    "CoreShowChannelsComplete"));
    peer.on("Hangup", FakeManager::success());
    const AmiLogin login{peer.address(), peer.username(), peer.secret()};
    run_task([&]() -> Task<> { co_await end_ringing_of(login, "296"); });
    EXPECT_EQ(hung_up(peer), (std::vector<std::string>{"PJSIP/296-00000001", "PJSIP/296-00000002"}));
}

TEST(EndRinging, AManagerThatDoesNotAnswerLeavesThemRingingAndSaysSo) {
    FakeManager peer;
    peer.on("CoreShowChannels", FakeManager::error("Permission denied"));
    const AmiLogin login{peer.address(), peer.username(), peer.secret()};
    ::testing::internal::CaptureStderr();
    run_task([&]() -> Task<> { co_await end_ringing_of(login, "296"); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("the phone of removed extension 296 may ring on: ")) << err;
    EXPECT_EQ(hung_up(peer), std::vector<std::string>{});
}

}  // namespace
}  // namespace quolix::asterisk
