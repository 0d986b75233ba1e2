// Refusals that show what they refuse, at the API and at the plugin door: a key with a control
// character is named visibly, a line or paragraph separator is refused as NEL is, a query parameter
// an operation does not take is refused rather than passed over, a pause reason is kept only with a
// pause, an update of a thing that is not there says so, and the everyday request beside each goes
// through.

#include <string>

#include <gtest/gtest.h>

#include "api/office_changes.hpp"

namespace quolix::api {
namespace {

using web::testing::Reply;
using ShownRefusals = testing::OfficeChanges;

std::string error_of(const Reply& reply) { return Json::parse(reply.body).value("error", ""); }

TEST_F(ShownRefusals, AMenuKeyThatIsNoKeyIsShownAsItWasSent) {
    const std::string before = configuration();
    const Reply control = send_json("PUT", "/api/v1/menus/70", "act", R"({"choices":{"\u0001":"201"}})");
    EXPECT_EQ(control.status, 422u) << control.body;
    EXPECT_EQ(error_of(control), "\"\\x01\" is not a key: a menu key is one of 0 to 9, * or #.");
    const Reply empty = send_json("PUT", "/api/v1/menus/70", "act", R"({"choices":{"":"201"}})");
    EXPECT_EQ(empty.status, 422u) << empty.body;
    EXPECT_EQ(error_of(empty), "\"\" is not a key: a menu key is one of 0 to 9, * or #.");
    const Reply ten = send_json("PUT", "/api/v1/menus/70", "act", R"({"choices":{"10":"201"}})");
    EXPECT_EQ(error_of(ten), "10 is not a key: a menu key is one of 0 to 9, * or #.");
    EXPECT_EQ(configuration(), before);

    const Json door = press("menu.update", {{"key", "70"}, {"menu_keys", "=201"}});
    EXPECT_EQ(door.at("said"), "\"\" is not a key: a menu key is one of 0 to 9, * or #.");
}

// U+2028 and U+2029 end a line as NEL does, and are refused alike, by the body's field or the
// argument's name; a label that is one line goes in.
TEST_F(ShownRefusals, LineAndParagraphSeparatorsAreRefusedAsNelIs) {
    const std::string before = configuration();
    for (const char* separator : {"\\u0085", "\\u2028", "\\u2029"}) {
        SCOPED_TRACE(separator);
        const Reply reply =
            send_json("PUT", "/api/v1/groups/60", "act", std::string(R"({"label":"Front)") + separator + R"(desk"})");
        EXPECT_EQ(reply.status, 422u) << reply.body;
        EXPECT_EQ(error_of(reply), "label holds a control character such as NUL or escape, which no stored text holds: "
                                   "Asterisk would not read it as it was sent.");
    }
    for (const char* separator : {"\u0085", "\u2028", "\u2029"}) {
        const Json door = press("group.update", {{"key", "60"}, {"group_label", std::string("Front") + separator + "desk"}});
        EXPECT_EQ(door.at("refused"), true) << door;
        EXPECT_EQ(door.at("said"), "group_label holds a control character such as NUL or escape, which no stored text "
                                   "holds: Asterisk would not read it as it was sent.");
    }
    EXPECT_EQ(configuration(), before);
    const Reply one_line = send_json("PUT", "/api/v1/groups/60", "act", R"({"label":"Front desk \u00e4"})");
    EXPECT_EQ(one_line.status, 200u) << one_line.body;
}

// A query parameter an operation does not describe is refused before it runs, with 400 as a
// parameter given twice is; what it describes goes through.
TEST_F(ShownRefusals, AQueryParameterTheOperationDoesNotTakeIsRefused) {
    const struct {
        const char* method;
        const char* target;
        const char* scope;
        const char* error;
    } cases[] = {
        {"GET", "/api/v1/calls?sinse=all", "read",
         "Failed to deserialize query string: unknown field `sinse`, expected one of `since`, `only`, `filter`, "
         "`queue`, `limit`"},
        {"GET", "/api/v1/calls?since=all&x=1", "read",
         "Failed to deserialize query string: unknown field `x`, expected one of `since`, `only`, `filter`, `queue`, "
         "`limit`"},
        {"GET", "/api/v1/extensions?x=1", "read", "Failed to deserialize query string: unknown field `x`: this takes no query"},
        {"GET", "/api/v1/extensions?%01=1", "read",
         "Failed to deserialize query string: unknown field `\\x01`: this takes no query"},
        {"DELETE", "/api/v1/menus/70?confirm=yes&confrim=yes", "act",
         "Failed to deserialize query string: unknown field `confrim`, expected `confirm`"},
        {"GET", "/api/v1/health?verbose=1", "read",
         "Failed to deserialize query string: unknown field `verbose`: this takes no query"},
    };
    const std::string before = configuration();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const Reply reply = ask(c.method, c.target, c.scope);
        EXPECT_EQ(reply.status, 400u) << reply.body;
        EXPECT_EQ(reply.body, Json({{"error", c.error}, {"refused", true}}).dump());
    }
    EXPECT_EQ(configuration(), before) << "the menu is still there";

    EXPECT_EQ(ask("GET", "/api/v1/calls?since=all&only=answered&limit=5", "read").status, 200u);
    EXPECT_EQ(ask("GET", "/api/v1/extensions", "read").status, 200u);
    EXPECT_EQ(ask("GET", "/api/v1/health", "read").status, 200u);
}

// A pause reason is kept only with a pause: one sent with taking calls again is refused, whatever
// its length, rather than answered as taken and dropped; a pause keeps its reason.
TEST_F(ShownRefusals, APauseReasonGoesOnlyWithAPause) {
    peer.on("QueuePause", quolix::testing::FakeManager::success());
    const std::string eighty(80, 'x');
    const Reply long_reason = send_json("PUT", "/api/v1/queues/81/agents/201", "act",
                                        R"({"paused":false,"reason":")" + eighty + R"("})");
    EXPECT_EQ(long_reason.status, 422u) << long_reason.body;
    EXPECT_EQ(error_of(long_reason).rfind("The pause reason is at most 79 characters long", 0), 0u)
        << long_reason.body;
    const Reply short_reason =
        send_json("PUT", "/api/v1/queues/81/agents/201", "act", R"({"paused":false,"reason":"lunch"})");
    EXPECT_EQ(short_reason.status, 422u) << short_reason.body;
    EXPECT_EQ(error_of(short_reason), "A pause reason goes with a pause, and taking calls again keeps none: send it "
                                      "without the reason.");

    const Reply paused = send_json("PUT", "/api/v1/queues/81/agents/201", "act", R"({"paused":true,"reason":"lunch"})");
    EXPECT_EQ(paused.status, 200u) << paused.body;
    const Reply back = send_json("PUT", "/api/v1/queues/81/agents/201", "act", R"({"paused":false})");
    EXPECT_EQ(back.status, 200u) << back.body;
    EXPECT_EQ(Json::parse(back.body).at("result").at("paused"), false);
}

// An update of a thing that is not there says so, rather than asking for a field the thing would
// have had.
TEST_F(ShownRefusals, AnUpdateOfAThingThatIsNotThereSaysSo) {
    const struct {
        const char* action;
        Json arguments;
        const char* said;
    } cases[] = {
        {"menu.update", {{"key", "99"}, {"menu_label", "Night"}}, "There is no menu 99."},
        {"group.update", {{"key", "99"}, {"group_label", "Night"}}, "There is no group 99."},
        {"queue.update", {{"key", "99"}, {"queue_label", "Night"}}, "There is no queue 99."},
        {"endpoint.update", {{"key", "299"}, {"display_name", "Night"}}, "There is no extension 299."},
        {"trunk.update", {{"key", "nope"}, {"trunk_host", "sip.example.net"}}, "There is no trunk called nope."},
        {"schedule.update", {{"key", "Nacht"}, {"hours_from", "08:00"}}, "There is no schedule called Nacht."},
        {"holiday.update", {{"key", "Easter"}, {"holiday_day", "5"}}, "There is no day off called Easter."},
        {"outbound.update", {{"key", "_99X"}, {"route_trunk", "carrier"}}, "There is no route _99X."},
        {"inbound.update", {{"key", "0711999"}, {"inbound_target", "201"}}, "There is no inbound route for 0711999."},
        {"user.update", {{"key", "nobody"}, {"user_admin", "yes"}}, "There is nobody called nobody."},
    };
    const std::string before = configuration();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        const Json door = press(c.action, c.arguments);
        EXPECT_EQ(door.at("refused"), true) << door;
        EXPECT_EQ(door.at("said"), c.said);
    }
    EXPECT_EQ(configuration(), before);
    const Json there = press("menu.update", {{"key", "70"}, {"menu_label", "Night"}});
    EXPECT_EQ(there.at("said"), "Menu 70 is changed.") << there;
}

}  // namespace
}  // namespace quolix::api
