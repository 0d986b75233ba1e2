// A request under /api/v1 that misses every operation gets the API's own Refusal, not an empty
// body: a path that is not there, a trailing slash, and a method the path does not take.

#include <string>

#include <gtest/gtest.h>

#include "api/served_api.hpp"

namespace quolix::api {
namespace {

using testing::ServedApi;

TEST_F(ServedApi, APathOrAMethodNoOperationTakesIsRefusedInTheApisShape) {
    const struct {
        const char* method;
        const char* target;
        unsigned status;
        std::string body;
        const char* allow;
    } cases[] = {
        {"PATCH", "/api/v1/menus/700", 405,
         R"({"error":"/api/v1/menus/700 does not take PATCH. It takes GET, PUT, DELETE.","refused":true})",
         "GET, PUT, DELETE"},
        {"POST", "/api/v1/health", 405,
         R"({"error":"/api/v1/health does not take POST. It takes GET.","refused":true})", "GET"},
        {"GET", "/api/v1/menus/", 404,
         R"({"error":"There is no operation at /api/v1/menus/. The description at /api/v1/openapi.json lists )"
         R"(every path; none ends in a slash.","refused":true})",
         nullptr},
        {"DELETE", "/api/v1/no-such-thing", 404,
         R"({"error":"There is no operation at /api/v1/no-such-thing. The description at /api/v1/openapi.json )"
         R"(lists every path; none ends in a slash.","refused":true})",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        // With a token or without one: nothing is there to guard.
        for (const char* plugin : {"act", ""}) {
            const auto reply = ask(c.method, c.target, plugin);
            EXPECT_EQ(reply.status, c.status);
            EXPECT_EQ(reply.body, c.body);
            EXPECT_EQ(reply.headers.get("content-type"), "application/json");
            if (c.allow) EXPECT_EQ(reply.headers.get("allow"), c.allow);
        }
    }
}

}  // namespace
}  // namespace quolix::api
