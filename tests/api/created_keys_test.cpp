// A create whose key comes with blanks around it: decide stores the key trimmed, and the answer
// reads the thing back under that stored key, so a thing that was made is answered as made.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/served_api.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;
using testing::ServedApi;

TEST_F(ServedApi, ACreateWithAPaddedKeyAnswersTheThingItStored) {
    const struct {
        const char* path;
        const char* body;
        const char* key_member;
        const char* stored;
    } cases[] = {
        {"/api/v1/extensions", R"({"extension":" 58","display_name":"pad"})", "extension", "58"},
        {"/api/v1/trunks", R"({"name":" carrier","host":"sip.example.net","username":"u","secret":"s"})", "name",
         "carrier"},
        {"/api/v1/groups", R"({"number":" 601","members":["58"]})", "number", "601"},
        {"/api/v1/queues", R"({"number":" 82","agents":["58"]})", "number", "82"},
        {"/api/v1/menus", R"({"number":" 702","announcement":"vm-goodbye","choices":{"1":"601"}})", "number", "702"},
        {"/api/v1/schedules",
         R"({"name":" Shop","from":"09:00","to":"18:00","days":"mon-sat","closed_announcement":"vm-goodbye"})",
         "name", "Shop"},
        {"/api/v1/numbers", R"({"did":" 0301","target":"58","active":false})", "did", "0301"},
        {"/api/v1/holidays", R"({"name":" Christmas","day":25,"month":"dec","active":false})", "name", "Christmas"},
        {"/api/v1/people", R"({"username":" anna"})", "username", "anna"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto created = send_json("POST", c.path, "act", c.body);
        ASSERT_EQ(created.status, 201u) << created.body;
        const Json body = Json::parse(created.body);
        EXPECT_EQ(body.at("result").at(c.key_member), c.stored);
        const auto again = send_json("POST", c.path, "act", c.body);
        EXPECT_EQ(again.status, 422u) << "a second create is refused as taken, not answered as made: " << again.body;
    }
    EXPECT_EQ(t.database.first_text("SELECT count(*) FROM endpoints"), "1");
    EXPECT_EQ(t.database.first_text("SELECT count(*) FROM ring_group_members WHERE group_number = '601'"), "1");
    EXPECT_EQ(t.database.first_text("SELECT is_active::text FROM inbound_routes WHERE did = '0301'"), "false")
        << "the switch after the create found the number";
}

}  // namespace
}  // namespace quolix::api
