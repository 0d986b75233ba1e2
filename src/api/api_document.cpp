#include "api/api_document.hpp"

#include <array>
#include <stdexcept>

#include <openssl/evp.h>

#include "api/api_routes.hpp"
#include "api/closed_bodies.hpp"
#include "core/base64.hpp"
#include "api/common_responses.hpp"
#include "api/open_routes.hpp"
#include "openapi/head.hpp"
#include "openapi/yaml.hpp"

namespace quolix::api {
namespace {

// What ends a request, or the verb, whose document could not be written: it is built from the
// code, so this is a fault of the program.
constexpr const char* does_not_serialise = "the description serialises; it is built from the code";

// The SHA-384 of bundles/redoc.standalone.js of the npm package redoc 2.5.4, which the program
// carries and serves itself.
constexpr std::string_view integrity = "sha384-w447zOpYfw/1Tv/5AK9NfHTlQIqE3RVR6KY62jCyy9zNDgO64cMwGGP1Fj0zJVf5";

// The page: a fallback that says how to reach the description without the renderer, the
// renderer, and its start over the document. "$spec" stands exactly once.
constexpr std::string_view page_template = R"(<!DOCTYPE html>
<html lang="en">
  <head>
    <title>quolix API</title>
    <meta charset="utf-8">
    <meta name="viewport" content="width=device-width, initial-scale=1">
    <style>
      body { margin: 0; padding: 0; font-family: system-ui, sans-serif; }
      #instead { margin: 4rem auto; max-width: 38rem; padding: 0 1rem; line-height: 1.6; }
    </style>
  </head>
  <body>
    <div id="redoc-container">
      <div id="instead">
        <h1>quolix API</h1>
        <p>
          This page is drawn by a renderer that this machine serves itself, at
          /api/docs/redoc.standalone.js, and it has not run: the browser did not
          load it, or what came back is not the build this page holds the digest of.
        </p>
        <p>
          The description itself is served from this machine and needs nothing
          fetched: <a href="/api/v1/openapi.yaml">/api/v1/openapi.yaml</a>, or
          <a href="/api/v1/openapi.json">/api/v1/openapi.json</a>.
        </p>
      </div>
    </div>
    <script src="/api/docs/redoc.standalone.js" integrity="{integrity}"></script>
    <script>
      if (window.Redoc) {
        Redoc.init($spec, {}, document.getElementById("redoc-container"));
      }
    </script>
  </body>
</html>
)";

constexpr std::string_view spec_mark = "$spec";
constexpr std::string_view integrity_mark = "{integrity}";

std::string replace_once(std::string_view text, std::string_view mark, std::string_view by) {
    const std::size_t at = text.find(mark);
    std::string replaced(text.substr(0, at));
    replaced += by;
    replaced += text.substr(at + mark.size());
    return replaced;
}

}  // namespace

Json served_document() {
    DocumentedRouter api(openapi::describe_api());
    api.merge(add_open_routes());
    api.merge(add_api_routes());
    Json document = api.document();
    add_common_responses(document);
    close_request_bodies(document);
    return document;
}

std::string_view renderer_integrity() { return integrity; }

std::string page_policy(std::string_view page) {
    // The start script is the page's last script element, the one without a source.
    constexpr std::string_view open = "<script>";
    constexpr std::string_view close = "</script>";
    const std::size_t start = page.rfind(open);
    const std::size_t end = start == std::string_view::npos ? start : page.find(close, start);
    if (end == std::string_view::npos) throw std::logic_error("the page has its start script");
    const std::string_view script = page.substr(start + open.size(), end - start - open.size());
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(script.data(), script.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw std::logic_error("SHA-256 is at hand");
    }
    const std::string hash = encode_base64(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
    // The renderer styles what it draws with style elements it writes, and runs its search in a
    // worker it makes from a blob: neither is another host.
    return "default-src 'none'; script-src 'self' 'sha256-" + hash +
           "'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self' data:; connect-src 'self'; "
           "worker-src 'self' blob:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

std::string describe_page(std::string_view document_json) {
    std::string escaped;
    escaped.reserve(document_json.size() + document_json.size() / 64);
    for (std::size_t at = 0; at < document_json.size(); ++at) {
        escaped.push_back(document_json[at]);
        if (document_json[at] == '<' && at + 1 < document_json.size() && document_json[at + 1] == '/') {
            escaped.push_back('\\');
        }
    }
    // The integrity value goes in first: the document's text is put in last and never searched.
    const std::string page = replace_once(page_template, integrity_mark, integrity);
    return replace_once(page, spec_mark, escaped);
}

ApiDocument::ApiDocument(std::function<Json()> build) : build_(std::move(build)) {}

const Json& ApiDocument::document() {
    std::call_once(document_once_, [this] { document_.emplace(build_()); });
    return *document_;
}

const std::string& ApiDocument::json() {
    std::call_once(json_once_, [this] {
        try {
            json_ = document().dump();
        } catch (const nlohmann::json::exception&) {
            throw std::logic_error(does_not_serialise);
        }
        has_json_.store(true, std::memory_order_release);
    });
    return json_;
}

const std::string& ApiDocument::yaml() {
    std::call_once(yaml_once_, [this] {
        try {
            yaml_ = openapi::yaml_text(document());
        } catch (const std::runtime_error&) {
            throw std::logic_error(does_not_serialise);
        }
        has_yaml_.store(true, std::memory_order_release);
    });
    return yaml_;
}

const std::string& ApiDocument::page() {
    std::call_once(page_once_, [this] {
        page_ = describe_page(json());
        page_policy_ = api::page_policy(page_);
        has_page_.store(true, std::memory_order_release);
    });
    return page_;
}

const std::string& ApiDocument::page_policy() {
    page();
    return page_policy_;
}

const std::string& ApiDocument::text(Form form) {
    switch (form) {
    case Form::json: return json();
    case Form::yaml: return yaml();
    case Form::page: break;
    }
    return page();
}

bool ApiDocument::has(Form form) const {
    switch (form) {
    case Form::json: return has_json_.load(std::memory_order_acquire);
    case Form::yaml: return has_yaml_.load(std::memory_order_acquire);
    case Form::page: break;
    }
    return has_page_.load(std::memory_order_acquire);
}

ApiDocument& api_document() {
    static ApiDocument served(served_document);
    return served;
}

namespace {

// The kept text with its content type. Building it the first time is work for the blocking pool,
// and so is waiting for another request that is building it.
Task<web::Response> answer_form(ApiDocument::Form form, std::string content_type) {
    ApiDocument& served = api_document();
    const std::string* text = served.has(form) ? &served.text(form)
                                               : co_await run_blocking([&served, form] { return &served.text(form); });
    co_return web::Response::bytes(200, std::move(content_type), *text);
}

}  // namespace

Task<web::Response> openapi_json(std::shared_ptr<AppState>, web::Request&) {
    return answer_form(ApiDocument::Form::json, "application/json");
}

Task<web::Response> openapi_yaml(std::shared_ptr<AppState>, web::Request&) {
    return answer_form(ApiDocument::Form::yaml, "application/yaml");
}

Task<web::Response> docs(std::shared_ptr<AppState>, web::Request&) {
    web::Response page = co_await answer_form(ApiDocument::Form::page, "text/html; charset=utf-8");
    // Made with the page, which answer_form has made by now.
    co_return std::move(page).with_header("Content-Security-Policy", api_document().page_policy());
}

}  // namespace quolix::api
