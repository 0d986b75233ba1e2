#include "surface/surface_reply.hpp"

#include <gtest/gtest.h>

#include "actions/action_fixture.hpp"
#include "support/test_state.hpp"
#include "surface/reply_text.hpp"
#include "support/widget_text_check.hpp"
#include "surface/widget_text.hpp"

namespace quolix {
namespace {

using testing::expect_surface_reply_ok;
using testing::in_root;

const nlohmann::json rail = nlohmann::json::array({{{"key", "calls"}, {"label", "Calls"}}});

std::vector<std::string> members_of(const nlohmann::json& reply) {
    std::vector<std::string> names;
    auto written = nlohmann::ordered_json::parse(reply.dump());
    for (const auto& [name, value] : written.items()) names.push_back(name);
    return names;
}

TEST(SurfaceReply, MembersFollowTheAnswer) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* name;
        ScreenAnswer answer;
        Names want;
    } cases[] = {
        {"note screen", note_screen("Saved"), {"data", "widgets"}},
        {"full answer, in the order of the names",
         {.widgets = root_text(""), .who = "anna", .said = "Done.", .rail = rail, .live = true},
         {"data", "live", "rail", "said", "who", "widgets"}},
        {"rail without sentence", {.widgets = root_text(""), .who = "anna", .rail = rail}, {"data", "live", "rail", "who", "widgets"}},
        {"a sentence without rail is not sent", {.widgets = root_text(""), .said = "Done."}, {"data", "widgets"}},
        {"who without rail", {.widgets = root_text(""), .who = "anna"}, {"data", "who", "widgets"}},
    };
    for (auto& c : cases) {
        auto reply = make_surface_reply(c.answer);
        EXPECT_EQ(members_of(reply), c.want) << c.name;
        EXPECT_EQ(reply["data"], nlohmann::json::object()) << c.name;
        SCOPED_TRACE(c.name);
        expect_surface_reply_ok(reply);
    }
    auto reply = make_surface_reply({.widgets = root_text(""), .said = "Done.", .rail = rail, .live = false});
    EXPECT_EQ(reply["live"], false);
    EXPECT_EQ(reply["said"], "Done.");
    EXPECT_EQ(reply["rail"], rail) << "the rail goes out unchanged";
}

TEST(SurfaceReply, NoteScreen) {
    auto answer = note_screen("Saved");
    EXPECT_EQ(answer.widgets, in_root("    Note(text: \"Saved\", soft: true),\n"));
    EXPECT_FALSE(answer.who || answer.said || answer.rail || answer.live);
    EXPECT_EQ(note_screen("Gespeichert: \"a\\b\"\n").widgets,
              in_root("    Note(text: \"Gespeichert: \\\"a\\\\b\\\" \", soft: true),\n"))
        << "the text is written as it comes, escaped";
}

// Spool files, sound names and typed values need not be UTF-8; the reply still goes out.
TEST(SurfaceReply, TextsThatAreNotUtf8) {
    nlohmann::json odd_rail = nlohmann::json::array({{{"label", "Band\xFF"}, {"key\xFE", {"x\xC3"}}}});
    auto reply = make_surface_reply({.widgets = root_text("    Note(text: \"caller \xFF\xC3\", soft: true),\n"),
                                     .who = "an\xFFna",
                                     .said = "\xE2\x82",
                                     .rail = odd_rail,
                                     .live = true});
    std::string body;
    ASSERT_NO_THROW(body = reply.dump());
    EXPECT_NE(reply["widgets"].get<std::string>().find("caller \xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos);
    EXPECT_EQ(reply["who"], "an\xEF\xBF\xBDna");
    EXPECT_EQ(reply["rail"][0]["label"], "Band\xEF\xBF\xBD");
    EXPECT_TRUE(reply["rail"][0].contains("key\xEF\xBF\xBD"));
    expect_surface_reply_ok(reply);
}

// The reply's text is what its value writes, byte for byte, whatever the texts hold: quotes,
// backslashes, every control character, UTF-8 beyond ASCII and bytes that are not UTF-8.
TEST(SurfaceReply, TheTextIsTheValueWritten) {
    std::string controls;
    for (char c = 1; c < 0x20; ++c) controls += c;
    controls += "\x7f";
    const nlohmann::json odd_rail = nlohmann::json::array({{{"label", "Band\xFF \"\\"}, {"key\xFE", {"x\xC3", 3}}}});
    const ScreenAnswer cases[] = {
        note_screen("Saved"),
        {.widgets = root_text(""), .who = "anna", .said = "Done.", .rail = rail, .live = true},
        {.widgets = root_text(""), .who = "anna", .rail = rail},
        {.widgets = root_text(""), .said = "Done."},
        {.widgets = "Note(text: \"" + controls + "\\ \xC3\xA4\xE2\x82\xAC\xF0\x9F\x93\x9E\")", .who = "an\xFFna",
         .said = "\xE2\x82 " + controls, .rail = odd_rail, .live = false},
        {.widgets = "caller \xFF\xC3", .who = std::string("nul\0byte", 8)},
    };
    for (const ScreenAnswer& answer : cases) {
        const std::string want =
            make_surface_reply(answer).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        EXPECT_EQ(surface_reply_text(answer), want);
    }
}

// A phone that remembers a caller gets the sentence alone, as one soft note.
TEST(SurfaceReply, ContactAddIsAnsweredWithANote) {
    testing::TestState t;
    auto outcome = testing::decide_now(*t.state, "contact.add", {{"number", "0302"}, {"name", "Anna \"die \\ Chefin\""}});
    ASSERT_FALSE(outcome.refused) << outcome.sentence;
    auto reply = make_surface_reply(note_screen(outcome.sentence));
    EXPECT_EQ(members_of(reply), (std::vector<std::string>{"data", "widgets"}));
    EXPECT_EQ(reply["widgets"], in_root("    Note(text: \"0302 is Anna \\\"die \\\\ Chefin\\\" from now on.\", soft: true),\n"));
    expect_surface_reply_ok(reply);
}

}  // namespace
}  // namespace quolix
