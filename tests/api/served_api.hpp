#pragma once
// The API router served on a test database with four plugins, one per scope ("read", "act",
// "audio") and "nothing" with none, plus "gone", which is switched off. A request names the
// plugin whose token it shows.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "api/api_router.hpp"
#include "credentials/tokens.hpp"
#include "support/test_state.hpp"
#include "web/served.hpp"

namespace quolix::api::testing {

// The refusal of a plugin that lacks the operation's scope.
inline std::string not_granted(const std::string& plugin, const std::string& scope) {
    const std::string phrase = scope == "act" ? "change anything" : scope == "audio" ? "fetch audio" : "read";
    return R"({"error":"This plugin was not granted )" + scope + ", so it may not " + phrase +
           ". Grant it with quolix plugin " + plugin + " " + scope + R"(.","refused":true})";
}

// The path template with every placeholder filled, as a client would send it.
inline std::string filled(std::string path) {
    for (std::size_t open = path.find('{'); open != std::string::npos; open = path.find('{')) {
        path.replace(open, path.find('}', open) - open + 1, "56");
    }
    return path;
}

struct ServedApi : ::testing::Test {
    ServedApi() {
        for (const char* scope : {"read", "act", "audio"}) add_plugin(scope, std::string("{") + scope + "}");
        add_plugin("nothing", "{}");
        t.database.execute(
            "INSERT INTO plugins (name, fingerprint, scopes, is_active) VALUES ('gone', '" +
            fingerprint_token("token-gone") + "', '{read,act,audio}', false)");
    }
    void add_plugin(const std::string& name, const std::string& scopes) {
        t.database.execute("INSERT INTO plugins (name, fingerprint, scopes) VALUES ('" + name + "', '" +
                           fingerprint_token("token-" + name) + "', '" + scopes + "')");
    }
    web::testing::Reply ask(const std::string& method, const std::string& target, const std::string& plugin = "",
                            std::optional<std::string> body = std::nullopt, std::vector<std::string> headers = {}) {
        if (!plugin.empty()) headers.push_back("Authorization: Bearer token-" + plugin);
        return web::testing::Client(served.port()).request(method, target, headers, std::move(body));
    }
    // A body marked as JSON.
    web::testing::Reply send_json(const std::string& method, const std::string& target, const std::string& plugin,
                                  std::string body) {
        return ask(method, target, plugin, std::move(body), {"Content-Type: application/json"});
    }

    quolix::testing::TestState t;
    web::testing::Served served{build_api_router(t.state)};
};

}  // namespace quolix::api::testing
