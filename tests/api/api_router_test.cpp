/*
 * Sends requests to the served API and checks who gets through to which operation. A request
 * without a known token gets 401, one whose plugin lacks the scope gets 403, and the rest reach a
 * handler. The guarded operations are taken from api_route_table, so a new row is tested without a
 * change here. The other tests cover the open operations, escaped paths and body sizes, and the
 * last compares the table's scopes with those the guard works out.
 */
#include "api/api_router.hpp"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "api/api_routes.hpp"
#include "api/handlers.hpp"
#include "web/scopes.hpp"
#include "api/served_api.hpp"

namespace quolix::api {
namespace {

using testing::filled;
using testing::not_granted;
using testing::ServedApi;

// The same body serves for a missing token and an unknown one, so the answer does not tell which
// it was.
const std::string no_token =
    R"({"error":"No token, or not one this system knows. Send a plugin token as Authorization: Bearer.","refused":true})";

TEST_F(ServedApi, EveryGuardedOperationAsksForItsTokenAndItsScope) {
    for (const RouteRow& row : api_route_table) {
        const std::string method = row.method;
        const std::string target = filled(row.path);
        const std::string scope = scope_name(row.scope);
        const std::string where = method + " " + target;
        EXPECT_TRUE(built_handler(row.id).has_value()) << where << " has no handler";
        auto refused = ask(method, target);
        EXPECT_EQ(refused.status, 401u) << where;
        EXPECT_EQ(refused.body, no_token) << where;
        EXPECT_EQ(refused.headers.get("content-type"), "application/json") << where;
        EXPECT_EQ(ask(method, target, "gone").status, 401u) << where << ": an inactive plugin is unknown";

        // The first three plugins are named after the one scope they hold, which is why comparing
        // the plugin's name with the scope decides what to expect. The plugin called nothing must
        // be turned away everywhere.
        for (const std::string plugin : {"read", "act", "audio", "nothing"}) {
            auto reply = ask(method, target, plugin);
            if (plugin == scope) {
                // Other statuses pass, such as 404 for a thing that is not there or 400 for a
                // missing body: the point is that the guard let the request through and a handler
                // took it.
                EXPECT_TRUE(reply.status != 401u && reply.status != 403u && reply.status != 501u)
                    << where << " answers " << reply.status;
            } else {
                EXPECT_EQ(reply.status, 403u) << where << " for " << plugin;
                EXPECT_EQ(reply.body, not_granted(plugin, scope)) << where << " for " << plugin;
            }
        }
        if (method == "GET") {
            const unsigned head = ask("HEAD", target, scope).status;
            EXPECT_TRUE(head == 200u || head == 404u) << "HEAD " << target << " answers " << head;
            // Picks a scope the operation does not need: audio where it needs read, and read
            // otherwise.
            const std::string other = scope == "read" ? "audio" : "read";
            EXPECT_EQ(ask("HEAD", target, other).status, 403u) << "HEAD " << target << " needs the GET's scope";
        }
    }
}

TEST_F(ServedApi, OpenOperationsNeedNoToken) {
    for (const std::string plugin : {"", "unknown"}) {
        auto health = ask("GET", "/api/v1/health", plugin);
        EXPECT_EQ(health.status, 200u);
        EXPECT_EQ(health.body, R"({"ok":true,"asterisk":false,"status":"degraded"})");
        for (const char* path : {"/api/v1/openapi.json", "/api/v1/openapi.yaml", "/api/docs", "/api/docs/redoc.standalone.js"}) {
            EXPECT_EQ(ask("GET", path, plugin).status, 200u) << path << " is not guarded";
        }
    }
    // The two fields have different sources: asterisk follows this flag at once, while status
    // follows the kept summary and stays degraded.
    t.state->ami_up = std::make_shared<std::atomic<bool>>(true);
    EXPECT_EQ(ask("GET", "/api/v1/health").body, R"({"ok":true,"asterisk":true,"status":"degraded"})")
        << "until the watch's first pass, the kept summary is one of a database that did not answer";

    // The status judges the watch's latest summary, not the link of this moment.
    StatusSummary well;
    well.database_answers = true;
    well.asterisk_answers = true;
    well.registrations_known = true;
    t.state->latest_summary.set(well);
    EXPECT_EQ(ask("GET", "/api/v1/health").body, R"({"ok":true,"asterisk":true,"status":"up"})");
    // One bad figure is enough: all else is as in the summary that gave up, and a disk at 95
    // percent makes it degraded.
    StatusSummary full_disk = well;
    full_disk.disk_percent = 95;
    t.state->latest_summary.set(full_disk);
    EXPECT_EQ(ask("GET", "/api/v1/health").body, R"({"ok":true,"asterisk":true,"status":"degraded"})");
    // The summary with the full disk is still set, so standby takes precedence over degraded.
    t.state->live_machine = "live.example";
    EXPECT_EQ(ask("GET", "/api/v1/health").body, R"({"ok":true,"asterisk":true,"status":"standby"})");
}

// The guard has to judge the decoded path: %72 is the letter r, so the first target is a read of
// recordings and needs audio. The 404 for the audio plugin shows that the router finds the same
// handler for the escaped spelling.
TEST_F(ServedApi, AnEscapedLetterNeedsTheScopeOfTheLetter) {
    for (const char* target : {"/api/v1/%72ecordings/7", "/api/v1/messages/56/3/%61udio",
                               "/api/v1/messages/56/3/%61%75%64%69%6F"}) {
        auto reply = ask("GET", target, "read");
        EXPECT_EQ(reply.status, 403u) << target;
        EXPECT_EQ(reply.body, not_granted("read", "audio")) << target;
        EXPECT_EQ(ask("GET", target, "audio").status, 404u) << target << ": the audio read found nothing";
    }
}

TEST_F(ServedApi, ASoundUploadMayBeLargerThanOtherBodies) {
    const std::string three_mib(3 * 1024 * 1024, 'x');
    // Read whole and judged as the JSON it is not, rather than refused for its size.
    const web::testing::Reply read = ask("POST", "/api/v1/sounds", "act", three_mib);
    // Both requests end in 400, so the status cannot tell them apart. The error text does: the
    // upload fails in the JSON parser, the holiday on the length limit.
    EXPECT_EQ(read.status, 400u);
    // A search from the end limited to position 0 is a test for a prefix; what the parser says
    // after it is left open.
    EXPECT_EQ(read.body.rfind(R"({"error":"That is not the JSON this takes: )", 0), 0u) << read.body;
    EXPECT_EQ(read.body.find("door"), std::string::npos) << read.body;
    const web::testing::Reply refused = ask("POST", "/api/v1/holidays", "act", three_mib);
    EXPECT_EQ(refused.status, 400u);
    EXPECT_EQ(refused.body,
              R"({"error":"That is not the JSON this takes: Failed to buffer the request body: length limit exceeded",)"
              R"("refused":true})");
}

// The scope is kept in two places, the route table and the guard's own rule over method and path.
// If they drift apart, the table would declare one scope while the guard asks for another.
TEST(ApiRouteTable, EachDeclaredScopeIsTheOneTheGuardWorksOut) {
    for (const RouteRow& row : api_route_table) {
        EXPECT_EQ(scope_name(row.scope), web::required_scope(row.method, row.path)) << row.method << " " << row.path;
        if (std::string_view(row.method) == "GET") {
            EXPECT_EQ(scope_name(row.scope), web::required_scope("HEAD", row.path)) << row.path;
        }
    }
}

}  // namespace
}  // namespace quolix::api
