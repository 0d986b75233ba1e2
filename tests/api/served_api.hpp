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
