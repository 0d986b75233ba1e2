// Writes that take no body refuse one that says something, as writes with a body refuse a field
// they do not know: a client that sent a password of its choosing is not told "done" while a
// random one was set.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/served_api.hpp"

namespace quolix::api {
namespace {

using web::testing::Reply;

struct BodilessWrites : testing::ServedApi {
    BodilessWrites() {
        t.database.execute(
            "INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'stored-hash', false);"
            "INSERT INTO call_queues (number) VALUES ('81');"
            "INSERT INTO endpoints (extension, secret) VALUES ('200', 's');"
            "INSERT INTO call_queue_members (queue_number, extension) VALUES ('81', '200')");
    }
    std::string state() {
        return t.database.first_text(
            "SELECT (SELECT password_hash FROM users WHERE username = 'anna') || '/' || "
            "(SELECT count(*) FROM app_tokens) || '/' || (SELECT count(*) FROM call_queue_members)");
    }
};

TEST_F(BodilessWrites, ABodyThatSaysSomethingIsRefusedAndChangesNothing) {
    const std::string json = "Content-Type: application/json";
    struct Case {
        const char* name;
        const char* method;
        const char* target;
        std::vector<std::string> headers;
        std::string body;
        unsigned status;
        std::string error;  // how the refusal begins
    } cases[] = {
        {"a password of the client's choosing", "POST", "/api/v1/people/anna/password", {json},
         R"({"password":"chosen123"})", 422, "This takes no such field: unknown field `password`"},
        {"a label for the paired phone", "POST", "/api/v1/people/anna/pair", {json}, R"({"label":"desk"})", 422,
         "This takes no such field: unknown field `label`"},
        {"broken JSON", "POST", "/api/v1/people/anna/password", {json}, R"({password:"chosen123"})", 400,
         "That is not the JSON this takes: Failed to parse the request body as JSON"},
        {"plain text", "POST", "/api/v1/people/anna/pair", {"Content-Type: text/plain"}, "chosen123", 400,
         "That is not the JSON this takes: Expected request with `Content-Type: application/json`"},
        {"no type at all", "POST", "/api/v1/people/anna/password", {}, "chosen123", 400,
         "That is not the JSON this takes: Expected request with `Content-Type: application/json`"},
        {"a JSON text", "POST", "/api/v1/people/anna/password", {json}, R"("chosen123")", 400,
         "That is not the JSON this takes: Failed to deserialize the JSON body into the target type"},
        {"a confirmation in the body of a removal", "DELETE", "/api/v1/queues/81/agents/200", {json},
         R"({"confirm":"yes"})", 422, "This takes no such field: unknown field `confirm`"},
    };
    const std::string before = state();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = ask(c.method, c.target, "act", c.body, c.headers);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_EQ(reply.body.rfind(R"({"error":")" + c.error, 0), 0u) << reply.body;
        EXPECT_EQ(state(), before) << "a refusal changes nothing";
    }

    // Nothing to say, said as nothing or as an empty object, is taken.
    EXPECT_EQ(ask("POST", "/api/v1/people/anna/password", "act").status, 200u);
    EXPECT_EQ(ask("POST", "/api/v1/people/anna/pair", "act", "{}", {json}).status, 201u);
    EXPECT_EQ(ask("DELETE", "/api/v1/queues/81/agents/200", "act", "", {json}).status, 200u);
}

}  // namespace
}  // namespace quolix::api
