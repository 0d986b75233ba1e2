// The entries of the installation, the extensions, trunks, routes, schedules and days off, word for
// word, and a dial pattern reaching its route however its path segment is written.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "api/api_document.hpp"
#include "api/entry_rows.hpp"
#include "api/served_api.hpp"

namespace quolix::api {
namespace {

using testing::EntryRow;
using testing::keeps_key;
using testing::ParameterRow;

const std::string confirm_text =
    "`yes` to remove for good. Anything else removes nothing and answers 422,\nasking to send the request again with `confirm=yes`.";
const ParameterRow line_confirm{"confirm", "query", confirm_text, "yes"};
const std::string line_refused = "Refused, with the sentence the screen would show.";
std::vector<std::pair<std::string, std::string>> line_json_of(const std::string& component) {
    return {{"application/json", component}};
}

const ParameterRow extension{"extension", "path", "The number.", "200"};
const ParameterRow trunk{"name", "path", "The trunk's name.", "carrier"};
const ParameterRow pattern{"pattern", "path", "The pattern.", "_0X."};
const ParameterRow standard{"name", "path", "The schedule's name.", "Standard"};
const ParameterRow holiday{"name", "path", "The day's name.", "Christmas"};

TEST(LineAndHoursEntries, SayWhatTheyDoWordForWord) {
    testing::expect_entries({
        {.id = "installation",
         .tag = "installation",
         .scope = "read",
         .summary = "The installation: version, SIP domain, and how much of everything.",
         .answers = {{200, "The installation.", "Installation"},
                     {401, "No token, or an unknown one.", "Refusal"},
                     {403, "The token was not granted read.", "Refusal"}}},
        {.id = "list_extensions",
         .tag = "extensions",
         .scope = "read",
         .summary = "Every extension.",
         .answers = {{200, "The extensions, by number.", "[Extension]"}}},
        {.id = "create_extension",
         .tag = "extensions",
         .scope = "act",
         .summary = "Add an extension.",
         .description = "The answer's sentence carries the SIP password, once. Two things cannot\nanswer one number, so "
                        "a number a group, queue or menu already has is\nrefused.",
         .body = line_json_of("ExtensionBody"),
         .answers = {{201, "Added. The password is in the sentence, this once.", "Done_Extension"},
                     {422, line_refused, "Refusal"}}},
        {.id = "get_extension",
         .tag = "extensions",
         .scope = "read",
         .summary = "One extension.",
         .parameters = {extension},
         .answers = {{200, "The extension.", "Extension"}, {404, "No such extension.", "Refusal"}}},
        {.id = "update_extension",
         .tag = "extensions",
         .scope = "act",
         .summary = "Change an extension. Fields left out keep their value.",
         .parameters = {extension},
         .body = line_json_of("ExtensionBody"),
         .answers = {{200, "Changed.", "Done_Extension"},
                     {404, "No such extension.", "Refusal"},
                     {422, keeps_key(line_refused), "Refusal"}}},
        {.id = "delete_extension",
         .tag = "extensions",
         .scope = "act",
         .summary = "Remove an extension. Asks to confirm, and refuses while a group, a queue,\na number or a menu "
                    "still points at it.",
         .parameters = {extension, line_confirm},
         .answers = {{200, "Removed.", "Said"},
                     {400, "`confirm` given twice.", "Refusal"},
                     {404, "No such extension.", "Refusal"},
                     {422, "Not confirmed, or still in use: the sentence says which.", "Refusal"}}},
        {.id = "list_trunks",
         .tag = "trunks",
         .scope = "read",
         .summary = "Every trunk.",
         .answers = {{200, "The trunks, by name.", "[Trunk]"}}},
        {.id = "create_trunk",
         .tag = "trunks",
         .scope = "act",
         .summary = "Add a trunk. It carries nothing until a route points at it.",
         .body = line_json_of("TrunkBody"),
         .answers = {{201, "Added.", "Done_Trunk"}, {422, line_refused, "Refusal"}}},
        {.id = "get_trunk",
         .tag = "trunks",
         .scope = "read",
         .summary = "One trunk.",
         .parameters = {trunk},
         .answers = {{200, "The trunk.", "Trunk"}, {404, "No such trunk.", "Refusal"}}},
        {.id = "update_trunk",
         .tag = "trunks",
         .scope = "act",
         .summary = "Change a trunk. Fields left out keep their value; a secret left out stays.",
         .parameters = {trunk},
         .body = line_json_of("TrunkBody"),
         .answers = {{200, "Changed.", "Done_Trunk"}, {404, "No such trunk.", "Refusal"}, {422, keeps_key(line_refused), "Refusal"}}},
        {.id = "delete_trunk",
         .tag = "trunks",
         .scope = "act",
         .summary = "Remove a trunk. Asks to confirm, and refuses while a route goes out over it.",
         .parameters = {trunk, line_confirm},
         .answers = {{200, "Removed.", "Said"},
                     {400, "`confirm` given twice.", "Refusal"},
                     {404, "No such trunk.", "Refusal"},
                     {422, "Not confirmed, or still in use.", "Refusal"}}},
        {.id = "list_routes",
         .tag = "routes",
         .scope = "read",
         .summary = "Every outbound route, in the order they are tried.",
         .answers = {{200, "The routes, in the order they are written out.", "[Route]"}}},
        {.id = "create_route",
         .tag = "routes",
         .scope = "act",
         .summary = "Add a route. Live once the routing is applied, which the press does.",
         .body = line_json_of("RouteBody"),
         .answers = {{201, "Added.", "Done_Route"}, {422, line_refused, "Refusal"}}},
        {.id = "get_route",
         .tag = "routes",
         .scope = "read",
         .summary = "One route, by its pattern.",
         .parameters = {pattern},
         .answers = {{200, "The route.", "Route"}, {404, "No such route.", "Refusal"}}},
        {.id = "update_route",
         .tag = "routes",
         .scope = "act",
         .summary = "Change a route. Fields left out keep their value; the pattern cannot change.",
         .parameters = {pattern},
         .body = line_json_of("RouteBody"),
         .answers = {{200, "Changed.", "Done_Route"}, {404, "No such route.", "Refusal"}, {422, keeps_key(line_refused), "Refusal"}}},
        {.id = "delete_route",
         .tag = "routes",
         .scope = "act",
         .summary = "Remove a route. Asks to confirm; the only way out for 110 or 112 stays.",
         .parameters = {pattern, line_confirm},
         .answers = {{200, "Removed.", "Said"},
                     {400, "`confirm` given twice.", "Refusal"},
                     {404, "No such route.", "Refusal"},
                     {422, "Not confirmed, or the ambulance would be unreachable.", "Refusal"}}},
        {.id = "list_schedules",
         .tag = "schedules",
         .scope = "read",
         .summary = "Every schedule, Standard first.",
         .answers = {{200, "The schedules.", "[Schedule]"}}},
        {.id = "create_schedule",
         .tag = "schedules",
         .scope = "act",
         .summary = "Add a schedule. A number picks it by name.",
         .body = line_json_of("ScheduleBody"),
         .answers = {{201, "Added.", "Done_Schedule"}, {422, line_refused, "Refusal"}}},
        {.id = "get_schedule",
         .tag = "schedules",
         .scope = "read",
         .summary = "One schedule.",
         .parameters = {standard},
         .answers = {{200, "The schedule.", "Schedule"}, {404, "No such schedule.", "Refusal"}}},
        {.id = "update_schedule",
         .tag = "schedules",
         .scope = "act",
         .summary = "Change a schedule. Fields left out keep their value; the name cannot change.",
         .parameters = {{"name", "path", "The schedule's name.", "Shop"}},
         .body = line_json_of("ScheduleBody"),
         .answers = {{200, "Changed.", "Done_Schedule"},
                     {404, "No such schedule.", "Refusal"},
                     {422, keeps_key(line_refused), "Refusal"}}},
        {.id = "delete_schedule",
         .tag = "schedules",
         .scope = "act",
         .summary = "Remove a schedule. Asks to confirm, and refuses while a number keeps it.",
         .parameters = {{"name", "path", "The schedule's name.", "Shop"}, line_confirm},
         .answers = {{200, "Removed.", "Said"},
                     {400, "`confirm` given twice.", "Refusal"},
                     {404, "No such schedule.", "Refusal"},
                     {422, "Not confirmed, or still in use.", "Refusal"}}},
        {.id = "list_holidays",
         .tag = "holidays",
         .scope = "read",
         .summary = "Every day off.",
         .answers = {{200, "The days off, by name.", "[Holiday]"}}},
        {.id = "create_holiday",
         .tag = "holidays",
         .scope = "act",
         .summary = "Add a day off.",
         .body = line_json_of("HolidayBody"),
         .answers = {{201, "Added.", "Done_Holiday"}, {422, line_refused, "Refusal"}}},
        {.id = "get_holiday",
         .tag = "holidays",
         .scope = "read",
         .summary = "One day off.",
         .parameters = {holiday},
         .answers = {{200, "The day off.", "Holiday"}, {404, "No such day off.", "Refusal"}}},
        {.id = "update_holiday",
         .tag = "holidays",
         .scope = "act",
         .summary = "Change a day off. Fields left out keep their value.",
         .parameters = {holiday},
         .body = line_json_of("HolidayBody"),
         .answers = {{200, "Changed.", "Done_Holiday"},
                     {404, "No such day off.", "Refusal"},
                     {422, keeps_key(line_refused), "Refusal"}}},
        {.id = "delete_holiday",
         .tag = "holidays",
         .scope = "act",
         .summary = "Remove a day off. Asks to confirm.",
         .parameters = {holiday, line_confirm},
         .answers = {{200, "Removed.", "Said"},
                     {400, "`confirm` given twice.", "Refusal"}, {404, "No such day off.", "Refusal"}, {422, "Not confirmed.", "Refusal"}}},
    });
}

std::vector<std::string> line_keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

using KeyList = std::vector<std::string>;

TEST(LineAndHoursEntries, TheServedDocumentAddsTheCommonAnswersAroundTheirOwn) {
    const Json document = served_document();
    const Json& extensions = document["paths"]["/api/v1/extensions/{extension}"];
    EXPECT_EQ(line_keys_of(extensions["delete"]["responses"]), (KeyList{"200", "202", "400", "401", "403", "404", "422", "503"}))
        << "a remove has no body: its 400 is its query's";
    EXPECT_EQ(extensions["delete"]["responses"]["400"]["description"], "`confirm` given twice.");
    EXPECT_EQ(line_keys_of(document["paths"]["/api/v1/extensions"]["post"]["responses"]),
              (KeyList{"201", "202", "400", "401", "403", "422", "503"}));
    EXPECT_EQ(line_keys_of(extensions["get"]["responses"]), (KeyList{"200", "401", "403", "404", "503"}));

    const Json& installation = document["paths"]["/api/v1"]["get"];
    EXPECT_EQ(line_keys_of(installation["responses"]), (KeyList{"200", "401", "403", "503"}));
    EXPECT_EQ(installation["responses"]["401"]["description"], "No token, or an unknown one.");
    EXPECT_EQ(installation["responses"]["403"]["description"], "The token was not granted read.");
    EXPECT_FALSE(installation.contains("security")) << "the document's bearer with read holds";

    // Each write answer holds its resource written out in place, not a reference to it.
    const Json& schemas = document["components"]["schemas"];
    for (const char* resource : {"Extension", "Trunk", "Route", "Schedule", "Holiday"}) {
        const std::string done = std::string("Done_") + resource;
        ASSERT_TRUE(schemas.contains(done)) << done;
        EXPECT_EQ(line_keys_of(schemas[done]["properties"]), (KeyList{"said", "result"})) << done;
        EXPECT_EQ(schemas[done]["properties"]["result"], schemas[resource]) << done;
        EXPECT_FALSE(schemas[done]["properties"]["result"].contains("$ref")) << done;
    }
    for (const char* named : {"Installation", "Counts", "ExtensionBody", "TrunkBody", "RouteBody", "ScheduleBody",
                              "HolidayBody", "Said", "Refusal"}) {
        EXPECT_TRUE(schemas.contains(named)) << named;
    }
}

TEST(LineAndHoursEntries, EveryRemoveDescribesConfirmAlike) {
    const Json document = served_document();
    std::vector<std::string> removes;
    for (const auto& [path, item] : document["paths"].items()) {
        if (!item.contains("delete")) continue;
        const Json& parameters = item["delete"]["parameters"];
        for (std::size_t at = 0; at < parameters.size(); ++at) {
            if (parameters[at]["name"] != "confirm") continue;
            removes.push_back(item["delete"]["operationId"]);
            EXPECT_EQ(at, parameters.size() - 1) << path << ": confirm comes after the path's parameters";
            EXPECT_EQ(parameters[at], Json::parse(R"({"name":"confirm","in":"query","description":)" +
                                                           Json(confirm_text).dump() +
                                                           R"(,"required":false,"schema":{"type":"string"},)"
                                                           R"("example":"yes"})"));
        }
    }
    for (const char* id : {"delete_extension", "delete_trunk", "delete_route", "delete_schedule", "delete_holiday"}) {
        EXPECT_NE(std::find(removes.begin(), removes.end(), id), removes.end()) << id;
    }
}

constexpr const char* routes_sql = R"sql(
INSERT INTO trunks (name, host, username, secret) VALUES ('main', 'sip.example.org', 'u', 's');
INSERT INTO outbound_routes (pattern, trunk_name, position) VALUES ('_0X.', 'main', 10), ('_11[02]', 'main', 1);
)sql";

struct PatternOnThePath : testing::ServedApi {
    PatternOnThePath() { t.database.execute(routes_sql); }
};

TEST_F(PatternOnThePath, ReachesTheRouteRawOrPercentEncoded) {
    const std::string question =
        R"({"error":"Remove _0X. for good? Nothing that pointed at it will point anywhere. Send the request again )"
        R"(with the query confirm=yes to remove it.","refused":true})";
    for (const char* written : {"_0X.", "%5F0X.", "_0X%2E", "%5f0X%2e"}) {
        SCOPED_TRACE(written);
        const web::testing::Reply asked = ask("DELETE", std::string("/api/v1/routes/") + written, "act");
        EXPECT_EQ(asked.status, 422u);
        EXPECT_EQ(asked.body, question);
        const web::testing::Reply read = ask("GET", std::string("/api/v1/routes/") + written, "read");
        EXPECT_EQ(read.status, 200u) << read.body;
        EXPECT_EQ(Json::parse(read.body).at("pattern"), "_0X.");
    }
    const web::testing::Reply emergency = ask("GET", "/api/v1/routes/_11%5B02%5D", "read");
    EXPECT_EQ(emergency.status, 200u) << emergency.body;
    EXPECT_EQ(Json::parse(emergency.body).at("pattern"), "_11[02]");

    const web::testing::Reply other = ask("GET", "/api/v1/routes/_0x.", "read");
    EXPECT_EQ(other.status, 404u) << "a pattern is compared byte for byte";
    EXPECT_EQ(other.body, R"({"error":"There is no route called _0x..","refused":true})");

    const web::testing::Reply removed = ask("DELETE", "/api/v1/routes/%5F0X.?confirm=yes", "act");
    EXPECT_EQ(removed.status, 200u) << removed.body;
    EXPECT_EQ(t.database.first_text("SELECT count(*) FROM outbound_routes WHERE pattern = '_0X.'"), "0");
}

}  // namespace
}  // namespace quolix::api
