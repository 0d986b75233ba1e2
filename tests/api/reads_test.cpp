/*
 * Reads configured things through the served API, by key, as lists and as the settings object, and
 * checks what is found, how it is ordered and how a miss is worded. Most tests run a shared seed
 * first; those that need an installation without it read before seeding or do not seed at all. The
 * common helper checks status and content type and hands back the parsed body. Json keeps member
 * order, so comparing two objects also compares the order of their members.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/served_api.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;

// One of each configured thing, with keys that carry letters where the table allows, so that a
// key in other letter case names nothing.
constexpr const char* reads_seed_sql = R"sql(
INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'h', true), ('Ben', 'h', false);
INSERT INTO endpoints (extension, display_name, secret, user_id)
VALUES ('101', 'Anna', 's', (SELECT id FROM users WHERE username = 'anna')), ('102', 'Two', 's', NULL);
INSERT INTO app_tokens (fingerprint, user_id, label) SELECT 'fp1', id, 'Desk' FROM users WHERE username = 'anna';
INSERT INTO trunks (name, host, username, secret, is_active) VALUES ('Main', 'sip.example.org', 'u', 'secret-1', false);
INSERT INTO outbound_routes (pattern, trunk_name, position) VALUES ('_0X.', 'Main', 10), ('_11[02]', 'Main', 1);
INSERT INTO inbound_routes (did, target) VALUES ('', '101'), ('0301', '102');
INSERT INTO ring_groups (number, label) VALUES ('600', 'All');
INSERT INTO call_queues (number, label) VALUES ('700', 'Sales');
INSERT INTO menus (number, label, announcement) VALUES ('800', 'Main', 'welcome');
INSERT INTO schedules (name, hours) VALUES ('Abend', '18:00-22:00,mon-fri,*,*');
INSERT INTO holidays (name, spec) VALUES ('Neujahr', '*,*,1,jan');
)sql";

struct Reads : testing::ServedApi {
    // The checks are EXPECTs, so a wrong status is reported and the body is still parsed and
    // returned. A body that is not JSON makes parse throw, which ends the test. The content type
    // is required of refusals as well as of answers.
    Json get_json(const std::string& target, unsigned want_status) {
        web::testing::Reply reply = ask("GET", target, "read");
        EXPECT_EQ(reply.status, want_status) << target << ": " << reply.body;
        EXPECT_EQ(reply.headers.get("content-type"), "application/json") << target;
        return Json::parse(reply.body);
    }
};

// A key that names nothing, as it goes into the path and as the 404 sentence names it.
struct Miss {
    // Percent-encoded where the key holds a blank or a tab, since it is appended to the URL as it
    // stands.
    std::string path;
    // Pasted into JSON text before parsing, so it must be escaped for JSON. For the path Ben%09 it
    // holds a backslash and a t, which the parser turns into the tab that the decoded key
    // contains.
    std::string said;
};

// The misses are near ones: other letter case, a blank in front or behind, one digit more or
// fewer. They would be found by a lookup that trimmed, ignored case or matched prefixes, such as
// 030 for the stored 0301. The Standard schedule is not in the seed; the installation brings it.
TEST_F(Reads, EachReadByKeyFindsExactlyItsKey) {
    t.database.execute(reads_seed_sql);
    const struct {
        const char* collection;
        const char* key;     // as stored and as it goes into the path
        const char* member;  // the answer's key member
        const char* kind;
        std::vector<Miss> misses;
    } table[] = {
        {"extensions", "101", "extension", "extension", {{"1010", "1010"}, {"%20101", " 101"}, {"101%20", "101 "}}},
        {"trunks", "Main", "name", "trunk", {{"main", "main"}, {"MAIN", "MAIN"}, {"Main%20", "Main "}}},
        {"routes", "_0X.", "pattern", "route", {{"_0x.", "_0x."}, {"%20_0X.", " _0X."}}},
        {"numbers", "0301", "did", "number", {{"%200301", " 0301"}, {"030", "030"}}},
        {"groups", "600", "number", "group", {{"600%20", "600 "}, {"601", "601"}}},
        {"queues", "700", "number", "queue", {{"%20700", " 700"}, {"7000", "7000"}}},
        {"menus", "800", "number", "menu", {{"800%20", "800 "}, {"80", "80"}}},
        {"schedules", "Standard", "name", "schedule", {{"standard", "standard"}, {"Standard%20", "Standard "}}},
        {"holidays", "Neujahr", "name", "day off", {{"neujahr", "neujahr"}, {"%20Neujahr", " Neujahr"}}},
        {"people", "Ben", "username", "person", {{"ben", "ben"}, {"BEN", "BEN"}, {"Ben%09", "Ben\\t"}}},
    };
    for (const auto& row : table) {
        const std::string base = std::string("/api/v1/") + row.collection + "/";
        EXPECT_EQ(get_json(base + row.key, 200).at(row.member), row.key) << row.collection;
        for (const Miss& miss : row.misses) {
            // Both sides are parsed, so escapes are compared by meaning. For the path %20101 the
            // expected sentence has two blanks before 101, one from the wording and one from the
            // key.
            EXPECT_EQ(get_json(base + miss.path, 404),
                      Json::parse(R"({"error":"There is no )" + std::string(row.kind) + " called " + miss.said +
                                  R"(.","refused":true})"))
                << row.collection << " " << miss.path;
        }
    }
}

TEST_F(Reads, TheReadOfAThingIsItsElementOfTheList) {
    t.database.execute(reads_seed_sql);
    // 101 is the first extension in the list, so element 0 has to be the same object as the read
    // by key.
    EXPECT_EQ(get_json("/api/v1/extensions/101", 200), get_json("/api/v1/extensions", 200).at(0));
    // The extension comes from the endpoint whose user_id points at anna, the phone from her app
    // token. The seed gives that token no time of use, hence the null.
    EXPECT_EQ(get_json("/api/v1/people/anna", 200).dump(),
              R"({"username":"anna","administers":true,"extension":"101","phones":[{"fingerprint":"fp1","label":"Desk","last_seen":null}]})");
    EXPECT_EQ(get_json("/api/v1/trunks/Main", 200).dump(),
              R"({"name":"Main","host":"sip.example.org","username":"u","from_user":"","caller":"","registers":true,"active":false})")
        << "an inactive trunk is there, and its secret is not";
}

TEST_F(Reads, AnyNamesTheCatchAllNumber) {
    // Asked before seeding: while no catch-all is stored, the word is treated as a key that names
    // nothing.
    EXPECT_EQ(get_json("/api/v1/numbers/any", 404).dump(), R"({"error":"There is no number called any.","refused":true})");
    t.database.execute(reads_seed_sql);
    // Now the word finds the seeded row that targets 101. The answer gives the did as stored, not
    // the word used to ask for it.
    const Json catch_all = get_json("/api/v1/numbers/any", 200);
    EXPECT_EQ(catch_all.at("did"), "");
    EXPECT_EQ(catch_all.at("target"), "101");
    // The catch-all exists by now, so this 404 shows that the word itself is matched by case.
    EXPECT_EQ(get_json("/api/v1/numbers/ANY", 404).at("error"), "There is no number called ANY.");
}

TEST_F(Reads, AnEncodedPatternFindsTheSameRoute) {
    t.database.execute(reads_seed_sql);
    const Json plain = get_json("/api/v1/routes/_11[02]", 200);
    EXPECT_EQ(plain.at("pattern"), "_11[02]");
    // %5B and %5D are the square brackets; some clients encode them and some do not, and both
    // spellings must reach the same route.
    EXPECT_EQ(get_json("/api/v1/routes/_11%5B02%5D", 200), plain);
    EXPECT_EQ(get_json("/api/v1/routes/%5F0X%2E", 200).at("pattern"), "_0X.");
    // The encoded slash becomes part of the key and does not split the path: the refusal names
    // _0X/ as one key.
    EXPECT_EQ(get_json("/api/v1/routes/_0X%2F", 404).at("error"), "There is no route called _0X/.");
}

TEST_F(Reads, ListsKeepTheSnapshotsOrderAndAreEmptyArrays) {
    // Runs before the seed. A list with nothing in it must be an empty array, not null and not a
    // 404.
    for (const char* list : {"extensions", "trunks", "routes", "numbers", "groups", "queues", "menus", "holidays",
                             "sounds", "people", "messages"}) {
        EXPECT_EQ(get_json(std::string("/api/v1/") + list, 200), Json::array()) << list;
    }
    EXPECT_EQ(get_json("/api/v1/schedules", 200).size(), 1u) << "the installation starts with its Standard schedule";

    t.database.execute(reads_seed_sql);
    // Collects one member of each element in the order answered, so the comparisons below check
    // order as well as content.
    auto keys = [&](const std::string& list, const char* member) {
        std::vector<std::string> got;
        for (const Json& element : get_json("/api/v1/" + list, 200)) got.push_back(element.at(member));
        return got;
    };
    // Standard comes before Abend, so this list is not alphabetical.
    EXPECT_EQ(keys("schedules", "name"), (std::vector<std::string>{"Standard", "Abend"}));
    // The seed inserts _0X. first with position 10 and _11[02] second with position 1; the answer
    // goes by position, not by insertion.
    EXPECT_EQ(keys("routes", "pattern"), (std::vector<std::string>{"_11[02]", "_0X."})) << "by position";
    EXPECT_EQ(keys("numbers", "did"), (std::vector<std::string>{"", "0301"})) << "the catch-all first";
    // Capital letters sort before small ones here, which puts Ben ahead of anna.
    EXPECT_EQ(keys("people", "username"), (std::vector<std::string>{"Ben", "anna"})) << "the database's text order";
    EXPECT_EQ(keys("trunks", "name"), (std::vector<std::string>{"Main"})) << "inactive things are listed";
}

TEST_F(Reads, TheSettingsAreOneObjectWithoutThePassword) {
    // The port and the hour are stored as text that is no number. The answer gives 587 and 7 in
    // their place and does not fail or pass the text on. A mail host alone still counts as not
    // configured.
    t.database.execute("INSERT INTO settings (key, value) VALUES ('mail_host', 'mail.example.org'), "
                       "('mail_password', 'hunter2'), ('mail_port', 'x'), ('report_hour', 'seven')");
    const std::string body = ask("GET", "/api/v1/settings", "read").body;
    EXPECT_EQ(body,
              R"({"recording":"none","voicemail":"none","hold_music":"","closed_announcement":"vm-goodbye",)"
              R"("mail":{"host":"mail.example.org","port":"587","username":"","from":"","tls":"","configured":false},)"
              R"("report":{"mail":"","when":"off","hour":"7","sent_on":"","attempted_on":""}})");
    // The comparison above already implies this; it stays true to its purpose even if the expected
    // body is edited later.
    EXPECT_EQ(body.find("hunter2"), std::string::npos);
}

// The path says holidays but the sentence says "day off", the kind name that people read. Nothing
// is seeded, so the lookup also runs against an empty table.
TEST_F(Reads, ADayOffThatIsNotThereIsNamedSo) {
    const web::testing::Reply reply = ask("GET", "/api/v1/holidays/Christmas", "read");
    EXPECT_EQ(reply.status, 404u);
    EXPECT_EQ(reply.body, R"({"error":"There is no day off called Christmas.","refused":true})");
}

}  // namespace
}  // namespace quolix::api
