#pragma once
// The API router served on a test database with four plugins, one per scope ("read", "act",
// "audio") and "nothing" with none, plus "gone", which is switched off. A request names the
// plugin whose token it shows.

#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "api/api_document.hpp"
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

// The document's path that routes `target` (its query left off): the one whose literal segments
// all match, the most literal first, as the router takes "/calls.csv" before "/calls/{id}". None
// for a path nothing routes.
inline std::optional<std::string> described_path(const Json& document, std::string target) {
    target = target.substr(0, target.find('?'));
    const auto segments = [](const std::string& path) {
        std::vector<std::string> pieces;
        for (std::size_t at = 1; at <= path.size();) {
            std::size_t end = path.find('/', at);
            if (end == std::string::npos) end = path.size();
            pieces.push_back(path.substr(at, end - at));
            at = end + 1;
        }
        return pieces;
    };
    const std::vector<std::string> asked = segments(target);
    std::optional<std::string> best;
    std::size_t best_literals = 0;
    for (const auto& [path, item] : document["paths"].items()) {
        const std::vector<std::string> pieces = segments(path);
        if (pieces.size() != asked.size()) continue;
        std::size_t literals = 0;
        bool matches = true;
        for (std::size_t i = 0; i < pieces.size() && matches; ++i) {
            const bool is_parameter = pieces[i].size() > 2 && pieces[i].front() == '{' && pieces[i].back() == '}';
            if (is_parameter) continue;
            matches = pieces[i] == asked[i];
            ++literals;
        }
        if (matches && (!best || literals > best_literals)) {
            best = path;
            best_literals = literals;
        }
    }
    return best;
}

// Every answer a test gets is one the description lists for its operation: a client built from
// the description is never surprised by a status of this server.
inline void expect_described(const std::string& method, const std::string& target, unsigned status) {
    static const Json document = served_document();
    const std::optional<std::string> path = described_path(document, target);
    if (!path) return;  // routed nowhere: the router's own 404
    std::string slot = method;
    for (char& c : slot) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const Json& item = document["paths"][*path];
    if (!item.contains(slot)) return;  // a method the path does not take
    EXPECT_TRUE(item[slot]["responses"].contains(std::to_string(status)))
        << method << " " << *path << " answered " << status << ", which its description does not list";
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
        web::testing::Reply reply = web::testing::Client(served.port()).request(method, target, headers, std::move(body));
        expect_described(method, target, reply.status);
        return reply;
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
