/*
 * Checks the OpenAPI document as the router itself builds it, with two operations as samples:
 * reading the installation and changing the settings. routed_document starts from the API's head,
 * merges the open routes and then the API routes, and gives each test a fresh document. The first
 * test reads keys, wording and schemas; the second sends a cut-down copy through the validator. No
 * request is sent.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/api_routes.hpp"
#include "api/documented_router.hpp"
#include "api/open_routes.hpp"
#include "openapi/head.hpp"
#include "support/openapi_lint.hpp"

namespace quolix::api {
namespace {

// The document the router's steps describe, on the API's own head.
Json routed_document() {
    DocumentedRouter api(openapi::describe_api());
    api.merge(add_open_routes());
    api.merge(add_api_routes());
    return api.document();
}

std::vector<std::string> installation_keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

TEST(InstallationEntries, TheRouterDescribesInstallationAndSetSettings) {
    const Json document = routed_document();
    EXPECT_EQ(installation_keys_of(document),
              (std::vector<std::string>{"openapi", "info", "paths", "components", "security", "tags"}));

    const Json& installation = document["paths"]["/api/v1"]["get"];
    // There is no security key here, because read is the document's default. set_settings below
    // needs act, so it states its own.
    EXPECT_EQ(installation_keys_of(installation), (std::vector<std::string>{"tags", "summary", "operationId", "responses"}));
    EXPECT_EQ(installation["summary"], "The installation: version, SIP domain, and how much of everything.");
    EXPECT_EQ(installation_keys_of(installation["responses"]), (std::vector<std::string>{"200", "401", "403"}));
    EXPECT_EQ(installation["responses"]["401"]["description"], "No token, or an unknown one.");
    EXPECT_EQ(installation["responses"]["403"]["description"], "The token was not granted read.");

    const Json& set_settings = document["paths"]["/api/v1/settings"]["put"];
    EXPECT_EQ(installation_keys_of(set_settings),
              (std::vector<std::string>{"tags", "summary", "operationId", "requestBody", "responses", "security"}));
    EXPECT_EQ(set_settings["security"].dump(), R"([{"bearer":["act"]}])");
    EXPECT_EQ(installation_keys_of(set_settings["responses"]), (std::vector<std::string>{"200", "422"}));
    EXPECT_EQ(set_settings["requestBody"]["content"]["application/json"]["schema"]["$ref"],
              "#/components/schemas/SettingsBody");

    const Json& schemas = document["components"]["schemas"];
    for (const char* name : {"Installation", "Counts", "Refusal", "SettingsBody", "MailBody", "ReportBody", "Settings",
                             "Mail", "Report", "Done_Settings"}) {
        EXPECT_TRUE(schemas.contains(name)) << name;
    }
    // result holds the Settings schema written out in full and not a $ref to it, so a change to
    // Settings has to show in both places.
    EXPECT_EQ(schemas["Done_Settings"]["properties"]["result"], schemas["Settings"]);
}

TEST(InstallationEntries, TheirPathsPassTheValidator) {
    // Only these two operations: those whose entries are not written yet have no answers.
    Json document = routed_document();
    // Only the paths are replaced. The components stay whole, so that the $refs of the two
    // operations, such as the one to SettingsBody, still lead to a schema.
    Json paths = Json::object();
    paths["/api/v1"]["get"] = document["paths"]["/api/v1"]["get"];
    paths["/api/v1/settings"]["put"] = document["paths"]["/api/v1/settings"]["put"];
    document["paths"] = std::move(paths);
    const quolix::testing::LintResult lint = quolix::testing::lint_openapi(document);
    EXPECT_TRUE(lint.passed) << lint.output;
}

}  // namespace
}  // namespace quolix::api
