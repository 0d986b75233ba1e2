// The served description holds: every operation is sent its own example over a real socket, on a
// fresh installation, and answers a status the description lists with a body of the shape it
// gives; each also gets one bad input, answered as described. The examples are sent in the
// document's order, the removes last and in the other order, so that each removes what the
// examples before it made once nothing made later still needs it.

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/schema_shape.hpp"
#include "api/served_api.hpp"
#include "support/temp_dir.hpp"

namespace quolix::api {
namespace {

using testing::Json;
using testing::shape_mismatch;
using web::testing::Reply;

// What a fresh installation cannot hold, whatever came before: a recorded call, a voicemail
// message, a phone paired under a fingerprint known in advance. Their examples find nothing.
const std::vector<std::string> never_there = {"recording", "delete_message", "message_wav", "forward_message",
                                              "unpair_phone"};

struct DescribedOperation {
    std::string path;
    std::string method;
    Json described;
    std::string id() const { return described.value("operationId", method + " " + path); }
};

std::string percent_encoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The path with each parameter's example in its place (or `replaced` in place of the first), and
// the query parameters' examples.
std::string example_target(const DescribedOperation& operation, const std::string& replaced = {}) {
    std::string target = operation.path;
    std::string query;
    bool first_path_parameter = true;
    for (const Json& parameter : operation.described.value("parameters", Json::array())) {
        const std::string name = parameter["name"];
        const Json example = parameter.value("example", Json(""));
        std::string value = example.is_string() ? example.get<std::string>() : example.dump();
        if (parameter["in"] == "path") {
            if (first_path_parameter && !replaced.empty()) value = replaced;
            first_path_parameter = false;
            const std::string placeholder = "{" + name + "}";
            target.replace(target.find(placeholder), placeholder.size(), percent_encoded(value));
        } else {
            query += (query.empty() ? "?" : "&") + name + "=" + percent_encoded(value);
        }
    }
    return target + query;
}

struct Contract : testing::ServedApi {
    Contract() {
        // A fresh installation has its sounds folder, empty.
        t.state->sounds = sounds.path().string();
        add_plugin("all", "{read,act,audio}");
        const Reply served = ask("GET", "/api/v1/openapi.json");
        document = Json::parse(served.body);
        for (const auto& [path, item] : document["paths"].items()) {
            for (const auto& [method, described] : item.items()) {
                operations.push_back({path, method, described});
            }
        }
    }

    // The JSON example of the operation's body, none when it takes no JSON body.
    std::optional<std::string> example_body(const DescribedOperation& operation) const {
        if (!operation.described.contains("requestBody")) return std::nullopt;
        const Json& content = operation.described["requestBody"]["content"];
        if (!content.contains("application/json")) return std::nullopt;
        const Json& schema = content["application/json"]["schema"];
        const std::string ref = schema.value("$ref", "");
        const std::string name = ref.substr(ref.rfind('/') + 1);
        const Json& component = document["components"]["schemas"][name];
        return component.value("example", Json::object()).dump();
    }

    Reply send(const DescribedOperation& operation, const std::string& target, const std::optional<std::string>& body,
               const std::string& plugin = "all") {
        std::string method = operation.method;
        std::transform(method.begin(), method.end(), method.begin(), ::toupper);
        if (body) return send_json(method, target, plugin, *body);
        return ask(method, target, plugin);
    }

    // The status is one the description lists, and the body has the shape it gives for it.
    void expect_described(const DescribedOperation& operation, const Reply& reply) const {
        const std::string status = std::to_string(reply.status);
        const Json& responses = operation.described["responses"];
        ASSERT_TRUE(responses.contains(status)) << "an answer the description does not list: " << reply.body;
        const Json& response = responses[status];
        if (!response.contains("content")) return;
        const std::string type = reply.headers.get("content-type").value_or("");
        const Json* described = nullptr;
        for (const auto& [media_type, content] : response["content"].items()) {
            if (type.rfind(media_type, 0) == 0) described = &content;
        }
        ASSERT_NE(described, nullptr) << "content type " << type << " against " << response["content"].dump();
        if (!described->contains("schema")) return;
        const Json body = Json::parse(reply.body, nullptr, false);
        ASSERT_FALSE(body.is_discarded()) << "not JSON: " << reply.body;
        const auto wrong = shape_mismatch(document, (*described)["schema"], body);
        EXPECT_FALSE(wrong) << *wrong << " in " << reply.body;
    }

    // A body that is no object, a key that names nothing, or no token: each answered as described.
    void send_bad_input(const DescribedOperation& operation) {
        SCOPED_TRACE("bad input");
        const Json& responses = operation.described["responses"];
        const std::string path_parameter = operation.path.find('{') != std::string::npos ? "no-such-thing" : "";
        if (example_body(operation)) {
            const Reply refused = send(operation, example_target(operation), "[]");
            EXPECT_EQ(refused.status, 400u) << refused.body;
            EXPECT_EQ(refused.body.rfind(R"({"error":"That is not the JSON this takes: )", 0), 0u) << refused.body;
            expect_described(operation, refused);
        } else if (!path_parameter.empty()) {
            const Reply missing = send(operation, example_target(operation, path_parameter), std::nullopt);
            EXPECT_EQ(missing.status, 404u) << missing.body;
            expect_described(operation, missing);
        } else if (responses.contains("401")) {
            const Reply refused = send(operation, example_target(operation), std::nullopt, "");
            EXPECT_EQ(refused.status, 401u) << refused.body;
            expect_described(operation, refused);
        }
    }

    quolix::testing::TempDir sounds;
    Json document;
    std::vector<DescribedOperation> operations;
};

TEST_F(Contract, EveryOperationAnswersItsExampleAndABadInputAsDescribed) {
    ASSERT_GT(operations.size(), 70u);
    std::vector<const DescribedOperation*> walk;
    for (const DescribedOperation& operation : operations) {
        if (operation.method != "delete") walk.push_back(&operation);
    }
    for (auto it = operations.rbegin(); it != operations.rend(); ++it) {
        if (it->method == "delete") walk.push_back(&*it);
    }
    for (const DescribedOperation* operation : walk) {
        SCOPED_TRACE(operation->id() + ": " + operation->method + " " + example_target(*operation));
        send_bad_input(*operation);
        const Reply reply = send(*operation, example_target(*operation), example_body(*operation));
        const bool found = std::find(never_there.begin(), never_there.end(), operation->id()) == never_there.end();
        if (found) {
            EXPECT_TRUE(reply.status >= 200u && reply.status < 300u) << reply.status << " " << reply.body;
        } else {
            EXPECT_EQ(reply.status, 404u) << reply.body;
        }
        expect_described(*operation, reply);
    }
    EXPECT_EQ(t.database.first_text("SELECT count(*) FROM endpoints"), "0") << "the removes took everything away";
}

}  // namespace
}  // namespace quolix::api
