#pragma once
// The API description as it leaves the process: one document, built once on first use from the
// same registrations the router binds, with the answers common to every guarded operation, and
// kept with its JSON text, its YAML text and the page that draws it. The three routes that need
// no token and the `openapi` verb show it.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "api/documented_router.hpp"

namespace quolix::api {

// The head, the open and the guarded operations with their components, and the common answers.
// The routes bound on the way are dropped.
Json served_document();

// The page template with "$spec" replaced by the document's JSON text, each "</" in that text
// written as "<\/" so that no text of the document can end the script it stands in. Only the
// template's own "$spec" is replaced.
std::string describe_page(std::string_view document_json);

// The Content-Security-Policy the page is sent with: everything it loads comes from this machine
// ('self'), its one inline script is allowed by its SHA-256, and nothing is fetched from, sent
// to or framed by another host. The renderer's own link to its maker's logo is refused by it, so
// no view of the page tells another host that it is being read.
std::string page_policy(std::string_view page);

// The Subresource Integrity value of the renderer the page loads.
std::string_view renderer_integrity();

// Four values, each filled once on first use and kept: the document, its compact JSON text, its
// YAML text and the page. A caller that comes while another fills a value waits for it. A build
// that throws leaves its value empty, and the next use builds again.
class ApiDocument {
public:
    explicit ApiDocument(std::function<Json()> build);
    ApiDocument(const ApiDocument&) = delete;
    ApiDocument& operator=(const ApiDocument&) = delete;

    const Json& document();
    const std::string& json();
    const std::string& yaml();
    const std::string& page();
    // The page's Content-Security-Policy, made with the page.
    const std::string& page_policy();

    enum class Form { json, yaml, page };
    const std::string& text(Form form);
    // Whether the text is already there, so that reading it waits for nothing.
    bool has(Form form) const;

private:
    std::function<Json()> build_;
    std::once_flag document_once_, json_once_, yaml_once_, page_once_;
    std::optional<Json> document_;
    std::string json_, yaml_, page_, page_policy_;
    std::atomic<bool> has_json_{false}, has_yaml_{false}, has_page_{false};
};

// The process's one description, built from served_document.
ApiDocument& api_document();

// GET /api/v1/openapi.json, /api/v1/openapi.yaml and /api/docs: 200 with the kept text of the
// process's description. The first request builds it on the blocking pool.
Task<web::Response> openapi_json(std::shared_ptr<AppState> state, web::Request& request);
Task<web::Response> openapi_yaml(std::shared_ptr<AppState> state, web::Request& request);
Task<web::Response> docs(std::shared_ptr<AppState> state, web::Request& request);

}  // namespace quolix::api
