// The removes and the schedule and person updates served on the test database, with the real
// decide behind them and the fake applier in Asterisk's place.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/served_api.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;
using web::testing::Reply;

constexpr const char* removes_seed_sql = R"sql(
INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'h', true), ('ben', 'h', false);
INSERT INTO endpoints (extension, display_name, secret, user_id)
VALUES ('101', 'Anna', 's', (SELECT id FROM users WHERE username = 'anna')), ('102', 'Two', 's', NULL);
INSERT INTO trunks (name, host, username, secret) VALUES ('main', 'sip.example.org', 'u', 's'), ('spare', 'h', 'u', 's');
INSERT INTO outbound_routes (pattern, trunk_name, position) VALUES ('_0X.', 'main', 10), ('_11[02]', 'main', 1);
INSERT INTO menus (number, label, announcement) VALUES ('800', 'Main', 'welcome');
INSERT INTO schedules (name, hours) VALUES ('Abend', '18:00-22:00,mon-fri,*,*');
)sql";

struct RemovesAndUpdates : testing::ServedApi {
    RemovesAndUpdates() { t.database.execute(removes_seed_sql); }
    std::string count(const std::string& table, const std::string& where) {
        return t.database.first_text("SELECT count(*) FROM " + table + " WHERE " + where);
    }
    Reply remove(const std::string& target) { return ask("DELETE", target, "act"); }
};

TEST_F(RemovesAndUpdates, EachRemoveAsksFirstAndThenRemovesItsThing) {
    struct Member {
        const char* path;
        const char* table;
        const char* where;
    };
    const Member members[] = {
        {"/api/v1/extensions/102", "endpoints", "extension = '102'"},
        {"/api/v1/trunks/spare", "trunks", "name = 'spare'"},
        {"/api/v1/routes/_0X.", "outbound_routes", "pattern = '_0X.'"},
        {"/api/v1/menus/800", "menus", "number = '800'"},
        {"/api/v1/schedules/Abend", "schedules", "name = 'Abend'"},
    };
    for (const Member& m : members) {
        SCOPED_TRACE(m.path);
        const std::string key = std::string(m.path).substr(std::string(m.path).rfind('/') + 1);
        const Reply asked = remove(m.path);
        EXPECT_EQ(asked.status, 422u);
        EXPECT_EQ(asked.body, R"({"error":"Remove )" + key +
                                  R"( for good? Nothing that pointed at it will point anywhere. Send the request again )"
                                  R"(with the query confirm=yes to remove it.","refused":true})");
        EXPECT_EQ(count(m.table, m.where), "1");

        const Reply done = remove(std::string(m.path) + "?confirm=yes");
        EXPECT_EQ(done.status, 200u) << done.body;
        EXPECT_EQ(done.headers.get("content-type"), "application/json");
        EXPECT_EQ(Json::parse(done.body).at("said").get<std::string>().rfind(key + " is removed", 0), 0u) << done.body;
        EXPECT_EQ(count(m.table, m.where), "0");
    }
    EXPECT_EQ(t.applier->applies, 5) << "every remove is a routing action";
}

TEST_F(RemovesAndUpdates, ATrunkRemoveIsLoggedUnderThePluginAndOnlyWhenTheTrunkIsThere) {
    ::testing::internal::CaptureStdout();
    const Reply missing = remove("/api/v1/trunks/nowhere?confirm=yes");
    const Reply other_case = remove("/api/v1/trunks/Spare?confirm=yes");
    const Reply blank = remove("/api/v1/trunks/%20spare?confirm=yes");
    const Reply done = remove("/api/v1/trunks/spare?confirm=yes");
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(missing.status, 404u);
    EXPECT_EQ(missing.body, R"({"error":"There is no trunk called nowhere.","refused":true})");
    EXPECT_EQ(other_case.body, R"({"error":"There is no trunk called Spare.","refused":true})");
    EXPECT_EQ(blank.body, R"({"error":"There is no trunk called  spare.","refused":true})");
    EXPECT_EQ(done.body, R"({"said":"spare is removed."})");
    EXPECT_EQ(out, "api       act performed trunk.remove\n");
}

TEST_F(RemovesAndUpdates, ARemoveStillInUseOrQueriedTwiceRemovesNothing) {
    const Reply in_use = remove("/api/v1/trunks/main?confirm=yes");
    EXPECT_EQ(in_use.status, 422u);
    EXPECT_EQ(Json::parse(in_use.body).at("refused"), true);
    EXPECT_EQ(Json::parse(in_use.body).at("error").get<std::string>().rfind("main cannot be removed: ", 0), 0u)
        << in_use.body;

    const Reply twice = remove("/api/v1/trunks/spare?confirm=yes&confirm=yes");
    EXPECT_EQ(twice.status, 400u);
    EXPECT_EQ(twice.headers.get("content-type"), "application/json") << "the Refusal every other refusal wears";
    EXPECT_EQ(twice.body, R"({"error":"Failed to deserialize query string: duplicate field `confirm`","refused":true})");
    EXPECT_EQ(count("trunks", "true"), "2");
    EXPECT_EQ(t.applier->applies, 0);
}

TEST_F(RemovesAndUpdates, ARemoveThatIsNotLiveIsA202AndTheThingIsGone) {
    t.applier->apply_fails_with = "Asterisk did not answer.";
    const Reply stored = remove("/api/v1/trunks/spare?confirm=yes");
    EXPECT_EQ(stored.status, 202u);
    EXPECT_EQ(stored.body, R"({"error":"spare is removed. It is stored, but Asterisk has not taken it up yet: Asterisk )"
                           R"(did not answer.","refused":false})");
    EXPECT_EQ(ask("GET", "/api/v1/trunks/spare", "read").status, 404u);
}

TEST_F(RemovesAndUpdates, AScheduleChangeKeepsWhatTheBodyLeavesOut) {
    const Reply changed = send_json("PUT", "/api/v1/schedules/Standard", "act", R"({"to":"18:00","name":"Standard"})");
    EXPECT_EQ(changed.status, 200u) << changed.body;
    const Json body = Json::parse(changed.body);
    EXPECT_EQ(body.at("said"), "Standard keeps 09:00-18:00,mon-fri,*,* now.");
    EXPECT_EQ(body.at("result").at("name"), "Standard");
    EXPECT_EQ(body.at("result").at("hours"), "09:00-18:00,mon-fri,*,*");
    EXPECT_EQ(body.at("result").at("closed_announcement"), "vm-goodbye");
    EXPECT_EQ(t.database.first_text("SELECT hours FROM schedules WHERE name = 'Standard'"), "09:00-18:00,mon-fri,*,*");

    const Reply same = send_json("PUT", "/api/v1/schedules/Standard", "act", R"({"to":"18:00"})");
    EXPECT_EQ(same.status, 200u) << same.body;
    EXPECT_EQ(Json::parse(same.body).at("said"), "Nothing changed: it already is as asked.");
    EXPECT_EQ(count("schedules", "name = 'Other'"), "0");

    const Reply refused = send_json("PUT", "/api/v1/schedules/Standard", "act", R"({"from":"late"})");
    EXPECT_EQ(refused.status, 422u);
    EXPECT_EQ(Json::parse(refused.body).at("refused"), true);
    EXPECT_EQ(t.database.first_text("SELECT hours FROM schedules WHERE name = 'Standard'"), "09:00-18:00,mon-fri,*,*");

    t.applier->apply_fails_with = "Asterisk did not answer.";
    const Reply stored = send_json("PUT", "/api/v1/schedules/Abend", "act", R"({"days":"mon-sat"})");
    EXPECT_EQ(stored.status, 202u);
    EXPECT_EQ(Json::parse(stored.body).at("refused"), false);
    EXPECT_EQ(t.database.first_text("SELECT hours FROM schedules WHERE name = 'Abend'"), "18:00-22:00,mon-sat,*,*");
}

TEST_F(RemovesAndUpdates, AnUpdateOfNothingThereIsNotFoundButABadBodyIsRefusedFirst) {
    const Reply other_case = send_json("PUT", "/api/v1/schedules/standard", "act", R"({"to":"17:00"})");
    EXPECT_EQ(other_case.status, 404u);
    EXPECT_EQ(other_case.body, R"({"error":"There is no schedule called standard.","refused":true})");
    const Reply nobody = send_json("PUT", "/api/v1/people/carl", "act", "{}");
    EXPECT_EQ(nobody.body, R"({"error":"There is no person called carl.","refused":true})");

    const Reply bad = send_json("PUT", "/api/v1/schedules/standard", "act", "{");
    EXPECT_EQ(bad.status, 400u);
    EXPECT_EQ(Json::parse(bad.body).at("error").get<std::string>().rfind(
                  "That is not the JSON this takes: Failed to parse the request body as JSON: ", 0),
              0u);
    EXPECT_EQ(ask("PUT", "/api/v1/people/carl", "act", "{}").status, 400u) << "no JSON content type";
    EXPECT_EQ(t.applier->applies, 0);
}

TEST_F(RemovesAndUpdates, APersonChangeSendsTheRightAndTheExtensionAsNow) {
    const Reply admin = send_json("PUT", "/api/v1/people/ben", "act", R"({"administers":true,"username":"ben"})");
    EXPECT_EQ(admin.status, 200u) << admin.body;
    EXPECT_EQ(admin.body, R"({"said":"ben is changed.","result":{"username":"ben","administers":true,)"
                          R"("extension":null,"phones":[]}})");
    EXPECT_EQ(count("users", "username = 'ben' AND is_admin"), "1");

    const Reply kept = send_json("PUT", "/api/v1/people/anna", "act", R"({"administers":false})");
    EXPECT_EQ(kept.status, 200u) << kept.body;
    EXPECT_EQ(Json::parse(kept.body).at("result").at("extension"), "101") << "the extension left out stays";

    const Reply moved = send_json("PUT", "/api/v1/people/ben", "act", R"({"extension":"102"})");
    EXPECT_EQ(moved.status, 200u) << moved.body;
    EXPECT_EQ(Json::parse(moved.body).at("result").at("administers"), true) << "the right left out stays";
    EXPECT_EQ(Json::parse(moved.body).at("result").at("extension"), "102");
}

// A change keeps the key its path names: a body that names another is refused with 422, naming
// both, and nothing of the body is changed, also what else it carries.
TEST_F(RemovesAndUpdates, AChangeWhoseBodyNamesAnotherKeyIsRefusedAndChangesNothing) {
    t.database.execute(R"sql(
INSERT INTO holidays (name, spec, announcement) VALUES ('New Year', '*,*,1,jan', '');
INSERT INTO ring_groups (number, label) VALUES ('60', 'Sales');
INSERT INTO call_queues (number, label) VALUES ('70', 'Support');
)sql");
    struct Case {
        const char* path;
        const char* body;
        const char* said;
    };
    const Case cases[] = {
        {"/api/v1/holidays/New%20Year", R"({"name":"Renamed","announcement":"x"})",
         "The path names New Year, and the body's name is Renamed: a change keeps the name its path names, so nothing "
         "was changed."},
        {"/api/v1/groups/60", R"({"number":"61","label":"Other"})",
         "The path names 60, and the body's number is 61: a change keeps the number its path names, so nothing was "
         "changed."},
        {"/api/v1/people/anna", R"({"username":"zed","administers":false})",
         "The path names anna, and the body's username is zed: a change keeps the username its path names, so "
         "nothing was changed."},
        {"/api/v1/extensions/101", R"({"extension":"109","display_name":"Zed"})",
         "The path names 101, and the body's extension is 109: a change keeps the extension its path names, so "
         "nothing was changed."},
        {"/api/v1/queues/70", R"({"number":"71","label":"Other"})",
         "The path names 70, and the body's number is 71: a change keeps the number its path names, so nothing was "
         "changed."},
        {"/api/v1/menus/800", R"({"number":"801","label":"Other"})",
         "The path names 800, and the body's number is 801: a change keeps the number its path names, so nothing was "
         "changed."},
        {"/api/v1/schedules/Abend", R"({"name":"Morgen","from":"08:00"})",
         "The path names Abend, and the body's name is Morgen: a change keeps the name its path names, so nothing "
         "was changed."},
        {"/api/v1/routes/_0X.", R"({"pattern":"_1X.","caller":"0711"})",
         "The path names _0X., and the body's pattern is _1X.: a change keeps the pattern its path names, so "
         "nothing was changed."},
    };
    for (const Case& c : cases) {
        const std::string before = ask("GET", c.path, "read").body;
        const Reply refused = send_json("PUT", c.path, "act", c.body);
        EXPECT_EQ(refused.status, 422u) << c.path << ": " << refused.body;
        EXPECT_EQ(refused.body, Json({{"error", c.said}, {"refused", true}}).dump()) << c.path;
        EXPECT_EQ(ask("GET", c.path, "read").body, before) << c.path << ": nothing of the body was changed";
    }
    EXPECT_EQ(t.applier->applies, 0) << "no action ran";

    // The key said again is the same thing, and the rest of the body is changed.
    const Reply same = send_json("PUT", "/api/v1/groups/60", "act", R"({"number":"60","label":"Front"})");
    EXPECT_EQ(same.status, 200u) << same.body;
    EXPECT_EQ(Json::parse(same.body).at("result").at("label"), "Front");
}

// A body is read exactly: a field the operation does not take is refused with 422 and named, and
// nothing of the body is stored.
TEST_F(RemovesAndUpdates, ABodyFieldTheOperationDoesNotTakeIsRefusedByName) {
    const Reply created = send_json("POST", "/api/v1/groups", "act", R"({"number":"61","colour":"red"})");
    EXPECT_EQ(created.status, 422u) << created.body;
    const std::string error = Json::parse(created.body).at("error");
    EXPECT_EQ(error.rfind("This takes no such field: unknown field `colour`, expected `number`", 0), 0u) << error;
    EXPECT_EQ(count("ring_groups", "number = '61'"), "0");

    const Reply changed = send_json("PUT", "/api/v1/people/anna", "act", R"({"administers":false,"admin":false})");
    EXPECT_EQ(changed.status, 422u) << changed.body;
    EXPECT_EQ(count("users", "username = 'anna' AND is_admin"), "1");

    const Reply settings = send_json("PUT", "/api/v1/settings", "act", R"({"mail":{"hots":"smtp.example.org"}})");
    EXPECT_EQ(settings.status, 422u) << settings.body;
    EXPECT_NE(settings.body.find("mail: unknown field `hots`"), std::string::npos) << settings.body;
    EXPECT_EQ(t.applier->applies, 0);
}

}  // namespace
}  // namespace quolix::api
