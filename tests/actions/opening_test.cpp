#include "actions/opening.hpp"

#include <gtest/gtest.h>

#include "actions/expect_checked.hpp"
#include "support/run_task.hpp"
#include "support/test_state.hpp"

namespace quolix {
namespace {

using nlohmann::json;
using testing::run_task;
using testing::sentence;
using testing::TestState;

TEST(Opening, RecordingsAndMessagesAreOpenToEverybodyAndLookedUpByNobody) {
    TestState t;
    const char* const recording = "The recording of {call_id} is at /api/recording/{call_id}.";
    const char* const message = "That message is at /api/message/{message}.";
    struct Case {
        const char* name;
        bool administrator;
        Language language;
        json body;
        std::string want;
    } cases[] = {
        {"a recording", true, Language::english, {{"action", "recording.open"}, {"arguments", {{"call_id", "1700.5"}}}},
         "The recording of 1700.5 is at /api/recording/1700.5."},
        {"without a call id the address ends in a slash", false, Language::english, {{"action", "recording.open"}},
         "The recording of  is at /api/recording/."},
        {"blanks are kept", false, Language::english,
         {{"action", "recording.open"}, {"arguments", {{"call_id", " 17 "}}}},
         "The recording of  17  is at /api/recording/ 17 ."},
        {"a call id left out as null reads as empty", true, Language::english,
         {{"action", "recording.open"}, {"arguments", {{"call_id", nullptr}}}},
         "The recording of  is at /api/recording/."},
        {"a message for somebody without rights", false, Language::english,
         {{"action", "message.open"}, {"arguments", {{"message", "11/msg0003"}}}},
         "That message is at /api/message/11/msg0003."},
        {"German", false, Language::german,
         {{"action", "message.open"}, {"arguments", {{"message", "11/Old-msg0001"}}}},
         sentence(Language::german, message, {{"message", "11/Old-msg0001"}})},
    };
    run_task([&]() -> Task<> {
        for (const auto& c : cases) {
            ActionRequest request{
                .request = c.body, .actor = "", .administrator = c.administrator, .language = c.language};
            auto outcome = co_await decide(*t.state, request);
            EXPECT_FALSE(outcome.refused) << c.name;
            EXPECT_EQ(outcome.sentence, c.want) << c.name;
        }
    });
    EXPECT_NE(translate(Language::german, message), message);
    EXPECT_NE(translate(Language::german, recording), recording);
}

}  // namespace
}  // namespace quolix
