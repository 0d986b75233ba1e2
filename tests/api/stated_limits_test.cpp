// The API description states the limits the actions enforce on what a body carries, and its
// patterns take what the checks take.

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "actions/checks.hpp"
#include "api/api_document.hpp"

namespace quolix::api {
namespace {

// Ties the served description to fixed numbers and shared pattern constants, so raising a limit in
// the description alone fails here until the matching row is changed too.
TEST(StatedLimits, TheBodiesStateTheLongestTextAndItsCharacters) {
    const Json document = served_document();
    struct Case {
        const char* schema;
        const char* property;
        std::int64_t max_length;
        // Left empty, this demands that the description states no pattern at all for the field.
        // Otherwise the stated pattern has to equal the constant character for character.
        std::string_view pattern;
    } cases[] = {
        {"ExtensionBody", "display_name", 79, {}},
        {"ExtensionBody", "extension", 79, {}},
        {"GroupBody", "number", 79, {}},
        {"QueueBody", "number", 79, {}},
        {"MenuBody", "number", 79, {}},
        {"TrunkBody", "name", 40, {}},
        {"TrunkBody", "secret", 80, {}},
        {"TrunkBody", "host", 259, host_pattern},
        {"TrunkBody", "username", 128, sip_user_pattern},
        {"TrunkBody", "from_user", 128, sip_user_pattern},
        {"RouteBody", "pattern", 79, dial_pattern_characters},
        {"NumberBody", "did", 79, dial_pattern_characters},
        {"GroupBody", "label", 80, {}},
        {"QueueBody", "label", 80, {}},
        {"MenuBody", "label", 80, {}},
        {"ScheduleBody", "name", 30, {}},
        {"HolidayBody", "name", 80, {}},
        {"PauseBody", "reason", 79, {}},
    };
    for (const auto& c : cases) {
        const Json& property = document["components"]["schemas"][c.schema]["properties"][c.property];
        // A missing maxLength falls back to a null Json, which equals no number, so the row fails
        // under its own name instead of throwing.
        EXPECT_EQ(property.value("maxLength", Json()), c.max_length) << c.schema << "." << c.property;
        if (c.pattern.empty()) {
            EXPECT_FALSE(property.contains("pattern")) << c.schema << "." << c.property;
        } else {
            EXPECT_EQ(property.value("pattern", Json()), c.pattern) << c.schema << "." << c.property;
        }
    }
}

TEST(StatedLimits, ThePatternsTakeWhatTheChecksTake) {
    // std::regex defaults to the ECMAScript grammar, the dialect JSON Schema recommends for its
    // patterns.
    const std::regex user{std::string(sip_user_pattern)};
    for (const char* text :
         {"buero-4711", "a-_.!~*'()+&=$z", "", "a@b", "a b", "a:b", "a%41b", "ab;x", "a\"b", "Müller"}) {
        // No verdict is written down for a text: the pattern and the check only have to agree,
        // both taking it or both refusing it. Changing one without the other fails as soon as one
        // of these texts falls between them.
        EXPECT_EQ(std::regex_match(text, user), check_sip_user(Language::english, username_field, text).ok()) << text;
    }
    const std::regex host{std::string(host_pattern)};
    // The texts sit at the edges of the host grammar: a port after a name, an address or a
    // bracketed IPv6 literal, then stray separators, a space, a trailing hyphen, an empty label
    // and a non-ASCII letter.
    for (const char* text : {"sip.example.com", "127.0.0.1:5060", "[2001:db8::1]:5060", "host-1", "a,b", "sip:host",
                             "evil@host", "host :5060", "host-", "host..x", "büro.de"}) {
        EXPECT_EQ(std::regex_match(text, host), check_trunk_host(Language::english, text).ok()) << text;
    }
}

}  // namespace
}  // namespace quolix::api
