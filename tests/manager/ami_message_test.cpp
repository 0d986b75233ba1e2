/*
 * Checks how AMI text becomes a message of named fields and how fields and channel names are read
 * from it. Parsing lowers the field names, so the lookups that follow must ask in lower case, and
 * a field that is absent reads as an empty string.
 */
#include "core/ami_message.hpp"

#include <gtest/gtest.h>

namespace quolix {
namespace {

struct ParseCase {
    const char* name;
    std::string text;
    AmiMessage want;
};

TEST(AmiMessage, ParsesFieldsByTheirLowerCaseNames) {
    // Lines may end with or without a carriage return. Names that differ only in case are one
    // field, so "Status: 1" followed by "status: 2" leaves just 2.
    const ParseCase cases[] = {
        {"names lower case, values trimmed",
         "Event: Newchannel\r\nUniqueid:  1700.1 \r\nLinkedid:1700.0\r\n",
         {{"event", "Newchannel"}, {"uniqueid", "1700.1"}, {"linkedid", "1700.0"}}},
        {"value keeps everything after the first colon", "Time: 12:30:15\n", {{"time", "12:30:15"}}},
        {"name trimmed and only ASCII letters lowered", "  CallerID-Näme : x\n", {{"callerid-näme", "x"}}},
        {"line without colon skipped", "Asterisk Call Manager/9\r\nResponse: Success\r\n", {{"response", "Success"}}},
        {"later value wins", "Status: 1\nstatus: 2\n", {{"status", "2"}}},
        {"last line without line feed counts", "A: 1\nB: 2", {{"a", "1"}, {"b", "2"}}},
        {"empty value and empty name", "Message:\r\n: lonely\r\n", {{"message", ""}, {"", "lonely"}}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_ami_message(c.text), c.want) << c.name;
    }
}

TEST(AmiMessage, MissingFieldsAreEmpty) {
    auto message = parse_ami_message("Response: Success\r\nEvent: QueueParams\r\n");
    EXPECT_EQ(get_ami_event(message), "QueueParams");
    EXPECT_EQ(get_ami_field(message, "response"), "Success");
    EXPECT_EQ(get_ami_field(message, "Response"), "") << "the caller gives the lower-case name";
    EXPECT_EQ(get_ami_field(message, "queue"), "");
    EXPECT_EQ(get_ami_event(parse_ami_message("Response: Success\r\n")), "");
}

TEST(AmiMessage, ChannelEndpoint) {
    // The endpoint runs from the first slash to the last dash after it, or to the end without one:
    // "PJSIP/trunk-name-00000001" gives "trunk-name". An empty endpoint counts as none.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"PJSIP/101-0000001a", "101"},
        {"PJSIP/trunk-name-00000001", "trunk-name"},
        {"PJSIP/101", "101"},
        {"Local/200@quolix-queue-0001;1", "200@quolix-queue"},
        {"SIP/a/b-1", "a/b"},
        {"no-slash-here", std::nullopt},
        {"PJSIP/", std::nullopt},
        {"PJSIP/-0001", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [channel, want] : cases) {
        EXPECT_EQ(channel_endpoint(channel), want) << channel;
    }
}

}  // namespace
}  // namespace quolix
