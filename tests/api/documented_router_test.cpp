/*
 * Builds the API's JSON document from routers and checks its order, its security entries and its
 * head, and that a method and path cannot be bound twice. The document tests merge the open routes
 * before the guarded ones, and that order is part of what the first test asserts. The binding
 * tests register small hand-made operations or plain server routes and expect `std::logic_error`
 * while the router is being built. No request is sent, so no handler runs, and each test builds
 * its own routers.
 */
#include "api/documented_router.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

#include "api/api_routes.hpp"
#include "api/open_routes.hpp"

namespace quolix::api {
namespace {

// The document of the open and the guarded operations, as the API description builds it.
Json whole_document() {
    DocumentedRouter api;
    api.merge(add_open_routes());
    api.merge(add_api_routes());
    return api.document();
}

// Ids are gathered path by path, so they follow the table only while rows that share a path stand
// next to each other. Rows GET /a, GET /b, POST /a would come out as GET /a, POST /a, GET /b and
// fail.
TEST(ApiDocument, HoldsEveryOperationInTableOrder) {
    const Json document = whole_document();
    const Json& paths = document["paths"];
    EXPECT_EQ(paths.size(), 42u);

    std::vector<std::string> ids;
    std::vector<std::string> path_order;
    for (const auto& [path, item] : paths.items()) {
        path_order.push_back(path);
        for (const auto& [slot, operation] : item.items()) ids.push_back(operation["operationId"].get<std::string>());
    }
    // An assertion that stops the test, because the loops below index `ids` directly: `ids[i + 5]`
    // stays in range for a table of up to 70 rows.
    ASSERT_EQ(ids.size(), 75u);
    EXPECT_EQ(std::vector<std::string>(path_order.begin(), path_order.begin() + 6),
              (std::vector<std::string>{"/api/v1/health", "/api/v1/openapi.json", "/api/v1/openapi.yaml", "/api/docs",
                                        "/api/docs/redoc.standalone.js", "/api/v1"}));
    EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 5),
              (std::vector<std::string>{"health", "openapi_json", "openapi_yaml", "docs", "docs_renderer"}));
    // The five open operations carry a security list with one empty object, which in OpenAPI means
    // that no credentials are needed and replaces the document-wide requirement. Hence they list
    // no 401 either.
    for (std::size_t i = 0; i < 5; ++i) {
        const auto& item = paths[path_order[i]]["get"];
        EXPECT_EQ(item["security"], Json::array({Json::object()})) << ids[i];
        EXPECT_EQ(item["tags"], Json::array({"installation"})) << ids[i];
        EXPECT_FALSE(item["responses"].contains("401")) << ids[i];
    }

    // The open operations take places 0 to 4, so row 0 of the table is `ids[5]`.
    for (std::size_t i = 0; i < api_route_table.size(); ++i) {
        const RouteRow& row = api_route_table[i];
        EXPECT_EQ(ids[i + 5], row.id);
        // OpenAPI keys operations by lower-case method, so "GET" in the table is looked up as
        // "get". The cast to unsigned char is needed because `std::tolower` is undefined for
        // negative values.
        std::string slot = row.method;
        for (char& c : slot) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const Json& operation = paths[row.path][slot];
        EXPECT_EQ(operation["operationId"], row.id);
        EXPECT_EQ(operation["tags"], Json::array({row.tag})) << row.id;
        if (row.scope == Scope::read) {
            EXPECT_FALSE(operation.contains("security")) << row.id << " inherits the document's read";
        } else {
            // An operation beyond read names its own scope, for example `[{"bearer":["act"]}]` for
            // act.
            EXPECT_EQ(operation["security"], Json::array({Json{{"bearer", Json::array({scope_name(row.scope)})}}}))
                << row.id;
        }
    }
}

TEST(ApiDocument, TheHealthStepDescribesItsAnswer) {
    const Json document = whole_document();
    const Json& health = document["components"]["schemas"]["Health"];
    EXPECT_EQ(health["required"], Json::array({"ok", "asterisk", "status"}));
    EXPECT_EQ(health["properties"]["ok"]["type"], "boolean");
    EXPECT_EQ(health["properties"]["asterisk"]["type"], "boolean");
    EXPECT_EQ(health["properties"]["status"]["type"], "string");
    // Compared as text, so key order counts: the example is sorted by name, while `required` above
    // starts with ok.
    EXPECT_EQ(health["example"].dump(), R"({"asterisk":true,"ok":true,"status":"up"})");
    const Json& operation = document["paths"]["/api/v1/health"]["get"];
    EXPECT_EQ(operation["responses"]["200"]["content"]["application/json"]["schema"]["$ref"],
              "#/components/schemas/Health");
    const std::string json_description = document["paths"]["/api/v1/openapi.json"]["get"]["description"];
    EXPECT_EQ(std::count(json_description.begin(), json_description.end(), '\n'), 1);
    EXPECT_EQ(document["paths"]["/api/v1/openapi.yaml"]["get"]["responses"]["200"]["content"],
              (Json{{"application/yaml", Json::object()}}));
}

// The head brings no paths and no schemas. The document must add both without dropping the
// security scheme, and put paths between info and components.
TEST(ApiDocument, KeepsTheHeadItStartedWith) {
    Json head;
    head["openapi"] = "3.1.0";
    head["info"] = Json{{"title", "quolix"}};
    head["components"]["securitySchemes"]["bearer"] = Json{{"type", "http"}};
    head["security"] = Json::array({Json{{"bearer", {"read"}}}});
    DocumentedRouter api(head);
    api.merge(add_open_routes());
    const Json document = api.document();
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"openapi", "info", "paths", "components", "security"}));
    EXPECT_TRUE(document["components"]["securitySchemes"].contains("bearer"));
    EXPECT_TRUE(document["components"]["schemas"].contains("Health"));
    // The components are sorted by key, whatever order the head had them in.
    keys.clear();
    for (const auto& [key, value] : document["components"].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"schemas", "securitySchemes"}));
}

Operation get(std::string id) {
    // The lambda captures nothing, so its coroutine cannot refer to captures that are already
    // gone.
    const ApiHandler answer_nothing = [](std::shared_ptr<AppState>, web::Request&) -> Task<web::Response> {
        co_return web::Response::text(204, "");
    };
    return Operation{.method = "GET", .id = std::move(id), .tag = "installation", .handler = answer_nothing};
}

TEST(DocumentedRouter, ABindingTwiceFailsTheBuild) {
    DocumentedRouter one;
    EXPECT_THROW(one.step(Step{.path = "/api/v1/a", .operations = {get("a"), get("b")}}), std::logic_error);

    // Parameter names do not tell two paths apart: `{x}` and `{y}` match the same addresses, so
    // the merge must refuse them.
    DocumentedRouter first;
    first.step(Step{.path = "/api/v1/a/{x}", .operations = {get("a")}});
    DocumentedRouter second;
    second.step(Step{.path = "/api/v1/a/{y}", .operations = {get("b")}});
    EXPECT_THROW(first.merge(std::move(second)), std::logic_error);

    DocumentedRouter third;
    third.step(Step{.path = "/api/v1/a", .operations = {get("a")}});
    EXPECT_THROW(third.step(Step{.path = "/api/v1/a", .operations = {get("b")}}), std::logic_error);

    DocumentedRouter twice = add_api_routes();
    EXPECT_THROW(twice.merge(add_api_routes()), std::logic_error);
}

TEST(DocumentedRouter, MergedServerRoutersRefuseTheSameMethodAndPath) {
    web::Router router;
    router.group().get("/api/v1/health", [](web::Request&) -> Task<web::Response> { co_return web::Response::empty(200); });
    // The null state is enough here, since the routes are only bound and never called.
    EXPECT_THROW(router.merge(DocumentedRouter(add_open_routes()).split(nullptr).router), std::logic_error);
    web::Router other;
    // The same path under another method is a different binding, so it merges, even into the
    // router that has just refused one.
    other.group().post("/api/v1/health", [](web::Request&) -> Task<web::Response> { co_return web::Response::empty(200); });
    EXPECT_NO_THROW(router.merge(std::move(other)));
}

}  // namespace
}  // namespace quolix::api
