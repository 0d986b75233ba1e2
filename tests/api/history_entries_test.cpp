// The entries of the calls, messages, settings and the wallboard word for word, and the whole
// served document held against the route table and against what the guard lets through.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "api/api_document.hpp"
#include "api/api_routes.hpp"
#include "api/entry_rows.hpp"
#include "api/served_api.hpp"

namespace quolix::api {
namespace {

using testing::EntryRow;
using testing::ParameterRow;
using testing::filled;
using testing::not_granted;
using testing::ServedApi;

// The four choices that the list and the file of calls share. list_calls takes a copy with one
// more row and calls_csv takes this as it is, so a changed wording is edited here once for both
// entries.
const std::vector<ParameterRow> calls_query = {
    {"since", "query", "`today`, `7` (the default), `30` or `all`; any other word answers 400.", "today",
     {{"type", "string"}, {"enum", {"today", "7", "30", "all"}}}},
    {"only", "query", "`all` (the default), `answered`, `missed`, `abandoned` or `recorded`; any other\nword answers 400.",
     "missed", {{"type", "string"}, {"enum", {"all", "answered", "missed", "abandoned", "recorded"}}}},
    {"filter", "query",
     "A number, a name from the phone book, or an extension, matched anywhere,\nletter for letter: `%` and `_` are "
     "themselves.",
     "0711"},
    {"queue", "query", "A queue's number, for the calls that waited in it.", "81"},
};
// The list's choices and its length.
const std::vector<ParameterRow> calls_list_query = [] {
    // Works on a copy, so calls_query keeps its four rows and calls_csv is not held to a limit.
    // Objects in one source file are initialised from top to bottom, so this has to stand below
    // calls_query.
    std::vector<ParameterRow> rows = calls_query;
    // The example is the number 50, in line with the integer schema beside it, not a text like the
    // queue's "81". The bounds 1 and 200 stand both in the wording and in the schema and have to
    // change together.
    rows.push_back({"limit", "query", "How many of the newest calls are listed, from 1 to 200 (the default).", 50,
                    {{"type", "integer"}, {"minimum", 1}, {"maximum", 200}}});
    return rows;
}();
// Deleting, hearing and forwarding all name a message by mailbox and id, so their three entries
// share these rows.
const std::vector<ParameterRow> message = {{"extension", "path", "Whose mailbox.", "200"},
                                           {"id", "path", "The message.", "msg0000"}};

// Each row names just the fields it has: list_messages gives no parameters and no body, and those
// members keep their defaults. The designators have to follow the order in which EntryRow declares
// them, or the row does not compile. A \n in a text is part of the expected words. 401 and 403 are
// left out here; FollowsTheRouteTable looks for them on each guarded operation.
TEST(HistoryEntries, SayWhatTheyDoWordForWord) {
    testing::expect_entries({
        {.id = "list_calls",
         .tag = "calls",
         .scope = "read",
         .summary = "The call history, with the same choices the Calls screen has.",
         .parameters = calls_list_query,
         .answers = {{200, "The calls, newest first, and the numbers over them.", "Calls"},
                     {400,
                      "A `limit` that is no whole number from 1 to 200, a `since` or `only`\nthat is none of its words, "
                      "a choice given twice, or a query parameter\nthis does not take.",
                      "Refusal"}}},
        {.id = "calls_csv",
         .tag = "calls",
         .scope = "read",
         .summary = "Every call that matches, as a file. The same choices as the list, all\nof them rather than the "
                    "newest two hundred.",
         .parameters = calls_query,
         .answers = {{200, "One line per call.", "text/csv"},
                     {400, "A `since` or `only` that is none of its words, a choice given twice,\nor a query parameter this does not take.", "Refusal"}}},
        {.id = "recording",
         .tag = "calls",
         .scope = "audio",
         .summary = "The audio of a call, where it was recorded.",
         .parameters = {{"call_id", "path", "The call id, from the call's `recording`.", "1757315520.12"}},
         .answers = {{200, "The recording.", "audio/wav"},
                     {404, "No recording of that call.", "Refusal"},
                     {410, "Written down, but the audio is no longer on disk.", "Refusal"},
                     {503,
                      "The database did not answer, or this client, or this token, has as many\ndownloads under way as "
                      "it may (the answer then gives `Retry-After`): nothing\nof the audio was sent. Ask again.",
                      "Refusal"}}},
        {.id = "list_messages",
         .tag = "messages",
         .scope = "read",
         .summary = "Every message waiting, newest first, across every mailbox.",
         .answers = {{200, "The messages.", "[Message]"}}},
        {.id = "delete_message",
         .tag = "messages",
         .scope = "act",
         .summary = "Delete a message, both halves of it. Does not ask to confirm, and there is\nno second copy: the "
                    "mailbox is the only place it was.",
         .parameters = message,
         .answers = {{200, "Gone.", "Said"}, {404, "No such message.", "Refusal"}}},
        {.id = "message_wav",
         .tag = "messages",
         .scope = "audio",
         .summary = "The audio of a message.",
         .parameters = message,
         .answers = {{200, "The message.", "audio/wav"},
                     {404, "No such message.", "Refusal"},
                     {503,
                      "This client, or this token, has as many downloads under way as it may: nothing\nof the audio "
                      "was sent. Ask again after the seconds that `Retry-After` gives.",
                      "Refusal"}}},
        {.id = "forward_message",
         .tag = "messages",
         .scope = "act",
         .summary = "Put a copy of a message into another mailbox.",
         .parameters = message,
         .body = {{"application/json", "ForwardBody"}},
         .answers = {{200, "Copied.", "Said"},
                     {404, "No such message.", "Refusal"},
                     {422, "Refused, with the sentence the screen would show.", "Refusal"}}},
        {.id = "get_settings",
         .tag = "settings",
         .scope = "read",
         .summary = "The settings.",
         .answers = {{200, "The settings.", "Settings"}}},
        {.id = "set_settings",
         .tag = "settings",
         .scope = "act",
         .summary = "Change settings. Each one in the body is checked as the screen checks it,\nthen all are "
                    "stored together; what the body leaves out stays as it is.",
         .body = {{"application/json", "SettingsBody"}},
         .answers = {{200, "Changed.", "Done_Settings"},
                     {422, "One of them was refused, with the sentence; none of them is stored.", "Refusal"}}},
        {.id = "board",
         .tag = "queues",
         .scope = "read",
         .summary = "The wallboard: every active queue, right now and today.",
         .answers = {{200, "The queues as they are.", "[Board]"}}},
    });
}

// Gives the names in the order the document holds them, and the tests compare that order too:
// "extension, id, caller" is not alphabetical, so a Json type that sorts its keys would fail them.
// An empty object gives an empty list.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

using Keys = std::vector<std::string>;

TEST(HistoryEntries, TheirOwnSchemasAreAsTheEntriesNeedThem) {
    // Has to outlive the references into it that follow. It is const, so [] cannot add a missing
    // key and must name one that is there; contains is the way to ask about a key that may be
    // absent.
    const Json document = served_document();
    const Json& schemas = document["components"]["schemas"];

    const Json& calls = schemas["Calls"];
    EXPECT_EQ(calls["required"], Json::array({"calls", "matched", "listed", "totals", "queues"}));
    // Both sides become nlohmann::json, which sorts its keys, so this compares values and not key
    // order. The figures all follow from one answered call: it waited 12000 ms, so average_wait
    // and longest_wait are 12 seconds, calls and answered are 1, missed and abandoned 0.
    EXPECT_EQ(nlohmann::json(calls["example"]), nlohmann::json::parse(R"({
        "calls": [{"started": "2025-09-08T07:12:00Z", "from": "0711998877", "dialled": "0711123456", "answered_by": "200",
                   "answered": true, "talk_ms": 84000, "queue": "81", "waited_ms": 12000, "abandoned": false,
                   "recording": "1757315520.12", "queues": ["81"]}],
        "matched": 1, "listed": 1,
        "totals": {"calls": 1, "answered": 1, "missed": 0, "abandoned": 0, "average_wait": 12, "longest_wait": 12,
                   "answered_by": [{"extension": "200", "calls": 1}]},
        "queues": [{"number": "81", "label": "Support", "calls": 1, "answered": 1, "abandoned": 0,
                    "average_wait": 12, "longest_wait": 12}]})"));
    for (const char* nested : {"Call", "Totals", "QueueTotals", "AnsweredBy", "Settings", "Mail", "Report"}) {
        EXPECT_TRUE(schemas.contains(nested)) << nested;
    }

    const Json& message = schemas["Message"];
    EXPECT_EQ(keys_of(message["properties"]), (Keys{"extension", "id", "caller", "left_at", "seconds"}));
    EXPECT_EQ(message["required"], Json::array({"extension", "id", "caller", "left_at", "seconds"}));
    EXPECT_EQ(message["example"]["left_at"], "Mon Sep  8 09:12:00 AM CEST 2026");
    EXPECT_EQ(message["properties"]["seconds"]["format"], "int64");

    EXPECT_EQ(schemas["ForwardBody"]["required"], Json::array({"to"}));
    EXPECT_EQ(schemas["ForwardBody"]["example"].dump(), R"({"to":"201"})");

    const Json& board = schemas["Board"];
    // One list serves twice below: it fixes the order of the eleven fields and says that none of
    // them is optional.
    const Keys board_order{"number",    "label",  "waiting",      "free",    "on_call",        "paused",
                           "answered",  "abandoned", "average_wait", "in_time", "service_seconds"};
    EXPECT_EQ(keys_of(board["properties"]), board_order);
    EXPECT_EQ(board["required"], Json(board_order));
    for (const std::string& count : Keys{"waiting", "free", "on_call", "paused", "answered", "abandoned",
                                         "average_wait", "in_time"}) {
        EXPECT_EQ(board["properties"][count]["format"], "int64") << count;
    }
    EXPECT_EQ(board["properties"]["service_seconds"]["format"], "int32");
    EXPECT_EQ(board["example"]["in_time"], 47);
}

// The scope an operation of the document states: its own requirement, else the document's.
std::string stated_scope(const Json& document, const Json& operation) {
    // An operation's own security replaces the document's and is not added to it, as OpenAPI has
    // it.
    const Json& security = operation.contains("security") ? operation["security"] : document["security"];
    // A single empty requirement means that no token is needed. The callers read the empty text as
    // an open operation.
    if (security == Json::array({Json::object()})) return "";
    // From [{"bearer":["act"]}] this takes "act". at throws where a step is missing, so a
    // requirement without a bearer scope fails the test instead of passing for an open operation.
    return security.at(0).at("bearer").at(0);
}

TEST(WholeDocument, FollowsTheRouteTable) {
    const Json document = served_document();
    std::vector<std::string> paths = keys_of(document["paths"]);
    // ASSERT and not EXPECT, because begin() + 5 below would run past the end of a shorter list.
    // The 42 are the five open paths and 37 from the table.
    ASSERT_EQ(paths.size(), 42u);
    EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.begin() + 5),
              (Keys{"/api/v1/health", "/api/v1/openapi.json", "/api/v1/openapi.yaml", "/api/docs",
                    "/api/docs/redoc.standalone.js"}));
    Keys table_paths;
    for (const RouteRow& row : api_route_table) {
        // The table has a row per method and the document a key per path, so neighbouring rows
        // with the same path count once. Only neighbours are folded: if another path stood between
        // them, the path would be listed twice and the comparison would fail.
        if (table_paths.empty() || table_paths.back() != row.path) table_paths.push_back(row.path);
    }
    EXPECT_EQ(std::vector<std::string>(paths.begin() + 5, paths.end()), table_paths);

    std::set<std::string> ids;
    std::map<std::string, int> scopes;
    std::size_t operations = 0;
    for (const auto& [path, item] : document["paths"].items()) {
        for (const auto& [method, operation] : item.items()) {
            ++operations;
            const std::string id = operation["operationId"];
            EXPECT_TRUE(ids.insert(id).second) << id << " twice";
            ASSERT_EQ(operation["tags"].size(), 1u) << id;
            EXPECT_NE(operation.value("summary", ""), "Not described in this build yet.") << id;
            // Tallies how the scope is stated: "default" for an operation that leaves it to the
            // document, else the scope it names itself. The next line resolves the default into a
            // real scope for the checks that follow.
            ++scopes[operation.contains("security") ? stated_scope(document, operation) : "default"];
            const std::string scope = stated_scope(document, operation);
            if (scope.empty()) {
                // Open operations list exactly these two answers. Their paths come before those of
                // the table, so the checks for 401, 403 and a table row are skipped.
                EXPECT_EQ(keys_of(operation["responses"]), (Keys{"200", "400"})) << id;
                continue;
            }
            EXPECT_TRUE(operation["responses"].contains("401")) << id;
            EXPECT_TRUE(operation["responses"].contains("403")) << id;
            // Each guarded operation stands in the table at this path and method, with this tag and scope.
            bool found = false;
            for (const RouteRow& row : api_route_table) {
                if (row.id != id) continue;
                found = true;
                std::string lower = row.method;
                // The table writes GET where the document has the key get: 'G' - 'A' + 'a' is 'g'.
                // The sum holds for A to Z only, so a method in the table must be all capitals.
                for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
                EXPECT_EQ(row.path, path) << id;
                EXPECT_EQ(lower, method) << id;
                EXPECT_EQ(operation["tags"][0], row.tag) << id;
                EXPECT_EQ(scope_name(row.scope), scope) << id;
            }
            EXPECT_TRUE(found) << id;
        }
    }
    // 5 open, 27 default, 41 act and 2 audio make 75. A new operation changes this number, the
    // count of ids and one entry of the map; a new path changes the 42 above as well.
    EXPECT_EQ(operations, 75u);
    EXPECT_EQ(ids.size(), 75u);
    EXPECT_EQ(scopes, (std::map<std::string, int>{{"", 5}, {"default", 27}, {"act", 41}, {"audio", 2}}));
}

// Each guarded operation is asked for with four grants in turn, and only the one it states may
// pass. No scope includes another: act is turned away from a read operation just as audio and
// nothing are.
TEST_F(ServedApi, EveryScopeTheDocumentStatesIsTheOneTheGuardAsksFor) {
    const Json document = Json::parse(ask("GET", "/api/v1/openapi.json").body);
    std::size_t walked = 0;
    for (const auto& [path, item] : document["paths"].items()) {
        for (const auto& [method, operation] : item.items()) {
            const std::string scope = stated_scope(document, operation);
            if (scope.empty()) continue;
            ++walked;
            std::string upper = method;
            for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
            const std::string where = upper + " " + path;
            for (const std::string plugin : {"read", "act", "audio", "nothing"}) {
                // These requests really reach the served API, deletes and changes included, so
                // what a later one finds can depend on the earlier ones.
                const web::testing::Reply reply = ask(upper, filled(path), plugin);
                if (plugin == scope) {
                    // Being let through means any status but 401 and 403. A 404 or a 422 passes
                    // too, as the test asks about the guard and not about the outcome.
                    EXPECT_TRUE(reply.status != 401u && reply.status != 403u) << where << " answers " << reply.status;
                } else {
                    EXPECT_EQ(reply.status, 403u) << where << " for " << plugin;
                    EXPECT_EQ(reply.body, not_granted(plugin, scope)) << where << " for " << plugin;
                }
            }
        }
    }
    // The 75 operations less the 5 open ones. Without this count, a document with no paths at all
    // would pass.
    EXPECT_EQ(walked, 70u);
}

}  // namespace
}  // namespace quolix::api
