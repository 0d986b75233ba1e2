// What reaches an application's argument list in the rendered dial plan: nothing a phone or a
// caller sends, and nothing stored that would not name what it should.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "asterisk/extensions_conf.hpp"
#include "core/text.hpp"

namespace quolix::asterisk {
namespace {

DialPlan small_plan() {
    DialPlan plan;
    plan.dialplan_url = "http://127.0.0.1:8080";
    plan.dialplan_secret = "s3cret";
    plan.endpoints = {{"11", "Anna Berg"}, {"12", "Bernd Kraus"}};
    return plan;
}

// The lines of one context, its header included, up to the next context.
std::string context_of(const std::string& text, std::string_view name) {
    const std::string header = fmt::format("[{}]\n", name);
    const auto begin = text.find(header);
    if (begin == std::string::npos) return "";
    const auto end = text.find("\n[", begin + header.size());
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

TEST(OutsideValues, MessageSendTakesNoTextOfTheSender) {
    const std::string messages = context_of(render_extensions_conf(small_plan()), "quolix-messages");
    ASSERT_NE(messages.find("MessageSend("), std::string::npos);
    for (const auto& line : split(messages, '\n')) {
        if (line.find("MessageSend(") != std::string::npos) {
            EXPECT_EQ(line.find("MESSAGE("), std::string::npos) << line;
        }
    }
}

TEST(OutsideValues, AMessageIsTakenOnlyForAnExtensionsNumber) {
    const std::string messages = context_of(render_extensions_conf(small_plan()), "quolix-messages");
    EXPECT_NE(messages.find("exten => 11,1,"), std::string::npos) << messages;
    EXPECT_NE(messages.find("exten => 12,1,"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("exten => _"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("exten => i,"), std::string::npos) << messages;
}

}  // namespace
}  // namespace quolix::asterisk
