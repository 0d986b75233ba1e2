#include "api/open_routes.hpp"

#include "api/api_document.hpp"
#include "api/describe.hpp"
#include "api/docs_renderer.hpp"
#include "api/health.hpp"

namespace quolix::api {
namespace {

// An operation of the installation tag that needs no token and answers 200.
Operation open_operation(std::string id, std::string summary, Json answer, ApiHandler handler) {
    Operation operation{.method = "GET", .id = std::move(id), .tag = "installation", .scope = Scope::none,
                        .summary = std::move(summary)};
    operation.responses.emplace(200, std::move(answer));
    operation.responses.emplace(400, response_with("The query names a parameter this does not take.", "Refusal"));
    operation.handler = std::move(handler);
    return operation;
}

Step health_step() {
    Operation operation = open_operation("health", "Whether the phone system is up.",
                                         response_with("Alive.", "Health"), health);
    operation.description =
        "No token: a monitor should not hold a credential to ask whether the box\nis alive, and this is what a "
        "load balancer and an uptime service read.\nSo nothing about the installation is in the answer beyond "
        "well or\nunwell: no count, no name, no reason. Somebody who wants the reason logs\nin and reads the "
        "overview, or receives the alert.";
    return Step{.path = "/api/v1/health", .operations = {std::move(operation)}, .schemas = {{"Health", describe_health()}}};
}

Step openapi_json_step() {
    Operation operation =
        open_operation("openapi_json", "The description of this API as JSON.",
                       response_of("The OpenAPI document.", "application/json"), openapi_json);
    operation.description =
        "Generated from the code that answers it; the same document `quolix openapi`\nprints.";
    return Step{.path = "/api/v1/openapi.json", .operations = {std::move(operation)}};
}

Step openapi_yaml_step() {
    return Step{.path = "/api/v1/openapi.yaml",
                .operations = {open_operation("openapi_yaml", "The description of this API as YAML.",
                                              response_of("The OpenAPI document.", "application/yaml"),
                                              openapi_yaml)}};
}

Step docs_step() {
    return Step{.path = "/api/docs",
                .operations = {open_operation("docs", "The description, drawn as a page to read.",
                                              response_of("A page that draws the description.", "text/html"),
                                              docs)}};
}

Step docs_renderer_step() {
    Operation operation = open_operation("docs_renderer", "The renderer the page of the description is drawn with.",
                                         response_of("Redoc's standalone build, as this program carries it.",
                                                     "text/javascript"),
                                         docs_renderer_script);
    operation.description =
        "Served from this machine, so that /api/docs needs no way out to the\ninternet.";
    return Step{.path = std::string(docs_renderer_path), .operations = {std::move(operation)}};
}

}  // namespace

DocumentedRouter add_open_routes() {
    DocumentedRouter open;
    open.step(health_step());
    open.step(openapi_json_step());
    open.step(openapi_yaml_step());
    open.step(docs_step());
    open.step(docs_renderer_step());
    return open;
}

}  // namespace quolix::api
