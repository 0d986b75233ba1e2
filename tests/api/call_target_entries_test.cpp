// The entries of the fifteen operations on numbers, ring groups and menus, one golden row per
// operation, compared with the document the router's steps describe as parsed JSON.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "api/common_responses.hpp"
#include "api/entry_rows.hpp"
#include "support/openapi_lint.hpp"

namespace quolix::api {
namespace {

using testing::EntryRow;
using testing::keeps_key;
using testing::ParameterRow;

// Shared by the creates and the updates, the latter passing it through keeps_key. It and the
// parameters below must stay above rows: objects of one file are initialised from top to bottom,
// and rows copies them.
const std::string refused = "Refused, with the sentence the screen would show.";
// The fields are the name, where the parameter stands, its description and its example. The
// deletes list it after the path parameter, and the line breaks in the text are part of what is
// compared.
const ParameterRow confirm{"confirm", "query",
                           "`yes` to remove for good. Anything else removes nothing and answers 422,\nasking to send the request again with `confirm=yes`.",
                           "yes"};
// The number operations have did as their path parameter, while groups and menus both call theirs
// number; the two constants below therefore differ in description and example only.
const ParameterRow did{"did", "path", "The number, or `any` for the catch all.", "0711123456"};
const ParameterRow group{"number", "path", "The group's number.", "600"};
const ParameterRow menu{"number", "path", "The menu's number.", "700"};

// A body is a list of pairs of media type and component, and the operations here that take one
// accept JSON alone.
std::vector<std::pair<std::string, std::string>> json_of(const std::string& component) {
    return {{"application/json", component}};
}

// An answer is its status, its description and the component of its body, with brackets around the
// component where a list is returned. Creates answer 201 and updates 200, both with the Done_
// component of their resource, while a delete returns only Said. The deletes state a 400 of their
// own because they take confirm from the query. Designated initialisers must follow the order in
// which EntryRow declares its fields, so a new field goes in at its declared place, not at the
// end.
const std::vector<EntryRow> rows = {
    {.id = "list_numbers",
     .tag = "numbers",
     .scope = "read",
     .summary = "Every number from outside. The catch all is the one with an empty `did`.",
     .answers = {{200, "The numbers.", "[Number]"}}},
    {.id = "create_number",
     .tag = "numbers",
     .scope = "act",
     .summary = "Route a number that is not routed yet.",
     .body = json_of("NumberBody"),
     .answers = {{201, "Routed.", "Done_Number"}, {422, refused, "Refusal"}}},
    {.id = "get_number",
     .tag = "numbers",
     .scope = "read",
     .summary = "One number. `any` is the catch all.",
     .parameters = {did},
     .answers = {{200, "The number.", "Number"}, {404, "No such number.", "Refusal"}}},
    {.id = "update_number",
     .tag = "numbers",
     .scope = "act",
     .summary = "Change where a number rings. Fields left out keep their value.",
     .parameters = {did},
     .body = json_of("NumberBody"),
     .answers = {{200, "Changed.", "Done_Number"}, {404, "No such number.", "Refusal"}, {422, keeps_key(refused), "Refusal"}}},
    {.id = "delete_number",
     .tag = "numbers",
     .scope = "act",
     .summary = "Remove a number. Asks to confirm.",
     .parameters = {did, confirm},
     .answers = {{200, "Removed.", "Said"},
                     {400, "`confirm` given twice, a query parameter this does not take, or a body that is not JSON.", "Refusal"},
                 {404, "No such number.", "Refusal"},
                 {422, "Not confirmed.", "Refusal"}}},
    {.id = "list_groups",
     .tag = "groups",
     .scope = "read",
     .summary = "Every ring group with its members.",
     .answers = {{200, "The groups, by number.", "[Group]"}}},
    {.id = "create_group",
     .tag = "groups",
     .scope = "act",
     .summary = "Add a ring group, with its members if given.",
     .body = json_of("GroupBody"),
     .answers = {{201, "Added.", "Done_Group"}, {422, refused, "Refusal"}}},
    {.id = "get_group",
     .tag = "groups",
     .scope = "read",
     .summary = "One ring group.",
     .parameters = {group},
     .answers = {{200, "The group.", "Group"}, {404, "No such group.", "Refusal"}}},
    {.id = "update_group",
     .tag = "groups",
     .scope = "act",
     .summary = "Change a group. Fields left out keep their value; `members` replaces the list.",
     .parameters = {group},
     .body = json_of("GroupBody"),
     .answers = {{200, "Changed.", "Done_Group"}, {404, "No such group.", "Refusal"}, {422, keeps_key(refused), "Refusal"}}},
    {.id = "delete_group",
     .tag = "groups",
     .scope = "act",
     .summary = "Remove a group. Asks to confirm, and refuses while a number or a menu rings it.",
     .parameters = {group, confirm},
     .answers = {{200, "Removed.", "Said"},
                     {400, "`confirm` given twice, a query parameter this does not take, or a body that is not JSON.", "Refusal"},
                 {404, "No such group.", "Refusal"},
                 {422, "Not confirmed, or still in use.", "Refusal"}}},
    {.id = "list_menus",
     .tag = "menus",
     .scope = "read",
     .summary = "Every menu with its keys.",
     .answers = {{200, "The menus, by number.", "[Menu]"}}},
    {.id = "create_menu",
     .tag = "menus",
     .scope = "act",
     .summary = "Add a menu, with its keys if given. Until a key does something, the number\nanswers with what the "
                "schedule plays outside its hours, rather than with\nthis menu's own announcement, and the caller "
                "reaches nobody.",
     .body = json_of("MenuBody"),
     .answers = {{201, "Added.", "Done_Menu"}, {422, refused, "Refusal"}}},
    {.id = "get_menu",
     .tag = "menus",
     .scope = "read",
     .summary = "One menu.",
     .parameters = {menu},
     .answers = {{200, "The menu.", "Menu"}, {404, "No such menu.", "Refusal"}}},
    {.id = "update_menu",
     .tag = "menus",
     .scope = "act",
     .summary = "Change a menu. Fields left out keep their value; `choices` replaces the keys.",
     .parameters = {menu},
     .body = json_of("MenuBody"),
     .answers = {{200, "Changed.", "Done_Menu"}, {404, "No such menu.", "Refusal"}, {422, keeps_key(refused), "Refusal"}}},
    {.id = "delete_menu",
     .tag = "menus",
     .scope = "act",
     .summary = "Remove a menu. Asks to confirm, and refuses while a number or another menu points at it.",
     .parameters = {menu, confirm},
     .answers = {{200, "Removed.", "Said"},
                     {400, "`confirm` given twice, a query parameter this does not take, or a body that is not JSON.", "Refusal"},
                 {404, "No such menu.", "Refusal"},
                 {422, "Not confirmed, or still in use.", "Refusal"}}},
};

// The texts in rows are written by hand and not taken from the code under test, so a changed
// description has to be changed here as well.
TEST(CallTargetEntries, EachOperationIsDescribedWordForWord) { testing::expect_entries(rows); }

TEST(CallTargetEntries, TheirComponentsAreEnteredWithDoneHoldingTheResourceInPlace) {
    // The document is const, and the const operator[] of nlohmann::json must not be given a key
    // that is absent. That is why the components are asserted with contains() before they are
    // read.
    const Json document = testing::routed_document();
    const Json& schemas = document["components"]["schemas"];
    for (const char* resource : {"Number", "Group", "Menu"}) {
        SCOPED_TRACE(resource);
        // Gives Done_Number, Done_Group and Done_Menu, the names that the create and update rows
        // use for their answers.
        const std::string done = std::string("Done_") + resource;
        ASSERT_TRUE(schemas.contains(resource));
        ASSERT_TRUE(schemas.contains(std::string(resource) + "Body"));
        ASSERT_TRUE(schemas.contains(done));
        // JSON arrays compare in order, so "said" has to come before "result".
        EXPECT_EQ(schemas[done]["required"], Json::array({"said", "result"}));
        EXPECT_EQ(schemas[done]["properties"]["result"], schemas[resource]) << "written out in place, not referred to";
    }
    EXPECT_TRUE(schemas.contains("Said"));
    EXPECT_TRUE(schemas.contains("Refusal"));
    // The examples agree with those of the path parameters above, 600 for a group and 700 for a
    // menu.
    EXPECT_EQ(schemas["Group"]["example"]["number"], "600");
    EXPECT_EQ(schemas["Menu"]["example"]["number"], "700");
}

TEST(CallTargetEntries, TheServedEntriesCarryTheCommonAnswersAndPassTheValidator) {
    // Not const this time: add_common_responses writes into the document, and its paths are
    // replaced further down.
    Json document = testing::routed_document();
    add_common_responses(document);
    std::vector<std::string> codes;
    for (const auto& [code, response] : document["paths"]["/api/v1/numbers/{did}"]["put"]["responses"].items()) {
        codes.push_back(code);
    }
    // Sorted so that the comparison does not depend on the order in which the answers were
    // entered.
    std::sort(codes.begin(), codes.end());
    // The row of update_number has 200, 404 and 422; the other five are the common answers added
    // to it.
    EXPECT_EQ(codes, (std::vector<std::string>{"200", "202", "400", "401", "403", "404", "422", "503"}));
    // The description is the one from the row of delete_menu, so adding the common answers must
    // leave a 400 that an operation already has as it is.
    EXPECT_EQ(document["paths"]["/api/v1/menus/{number}"]["delete"]["responses"]["400"]["description"],
              "`confirm` given twice, a query parameter this does not take, or a body that is not JSON.")
        << "a remove takes no body: its 400 is its query's, or a body sent all the same";

    // Only these fifteen: the operations whose entries are not written yet have no answers.
    Json paths = Json::object();
    // A row knows only its id, so path and method come from the route table. Operations on one
    // path, such as the get, put and delete of a menu, are gathered under the same key.
    for (const EntryRow& row : rows) {
        for (const RouteRow& route : api_route_table) {
            if (route.id != row.id) continue;
            std::string method = route.method;
            // OpenAPI writes methods in lower case. The arithmetic holds for capital letters only:
            // G is 71, and 71 - 65 + 97 is 103, which is g.
            std::transform(method.begin(), method.end(), method.begin(), [](char c) { return char(c - 'A' + 'a'); });
            paths[route.path][method] = document["paths"][route.path][method];
        }
    }
    // Replaced only after the loop, because the loop still reads the entries from the full
    // document. The components stay, so that references from the kept operations can be resolved.
    document["paths"] = std::move(paths);
    const quolix::testing::LintResult lint = quolix::testing::lint_openapi(document);
    EXPECT_TRUE(lint.passed) << lint.output;
}

}  // namespace
}  // namespace quolix::api
