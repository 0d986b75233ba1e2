#include "api/documented_router.hpp"

#include <stdexcept>

#include "api/answers.hpp"
#include "api/json_body.hpp"
#include "api/query_records.hpp"
#include "core/text.hpp"

namespace quolix::api {
namespace {

// A write that takes no body refuses one that says something before it runs; a read is left to
// ignore what it was sent, as HTTP gives a body of GET no meaning.
ApiHandler refusing_unasked_bodies(const Operation& operation, ApiHandler handler) {
    if (operation.request_body || operation.method == "GET" || operation.method == "HEAD") return handler;
    return [handler = std::move(handler)](std::shared_ptr<AppState> state, web::Request& request) -> Task<web::Response> {
        if (std::optional<Halt> refused = refuse_unasked_body(request)) co_return answer_halt(*refused);
        co_return co_await handler(std::move(state), request);
    };
}

// The names of the query parameters the operation describes.
std::vector<std::string> query_names(const Operation& operation) {
    std::vector<std::string> names;
    for (const Json& parameter : operation.parameters) {
        if (parameter.value("in", "") == "query") names.push_back(parameter.value("name", ""));
    }
    return names;
}

// A query parameter the operation does not describe is refused before it runs, as a body's field
// it does not take is: a misspelt `since` would otherwise be passed over, and the answer would be
// the default's while the program believes it asked for less.
ApiHandler refusing_unknown_query(const Operation& operation, ApiHandler handler) {
    return [names = query_names(operation), handler = std::move(handler)](
               std::shared_ptr<AppState> state, web::Request& request) -> Task<web::Response> {
        if (auto complaint = unknown_query_parameter(request, names)) co_return query_refusal(*complaint);
        co_return co_await handler(std::move(state), request);
    };
}

// The template with its parameters' names left out: "/a/{x}" and "/a/{y}" route the same paths.
std::string route_shape(const std::string& path) {
    std::string shape;
    for (const std::string& piece : split(path.substr(1), '/')) {
        const bool is_param = piece.size() > 2 && piece.front() == '{' && piece.back() == '}';
        shape += is_param ? std::string("/{}") : "/" + piece;
    }
    return shape;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

// The operation object, its keys in the document's order.
Json describe(const Operation& operation) {
    Json described;
    described["tags"] = Json::array({operation.tag});
    if (!operation.summary.empty()) described["summary"] = operation.summary;
    if (operation.description) described["description"] = *operation.description;
    described["operationId"] = operation.id;
    if (!operation.parameters.empty()) described["parameters"] = operation.parameters;
    if (operation.request_body) described["requestBody"] = *operation.request_body;
    Json responses = Json::object();
    for (const auto& [status, response] : operation.responses) responses[std::to_string(status)] = response;
    described["responses"] = std::move(responses);
    switch (operation.scope) {
    case Scope::none: described["security"] = Json::array({Json::object()}); break;
    case Scope::read: break;
    case Scope::act:
    case Scope::audio:
        described["security"] = Json::array({Json{{"bearer", Json::array({scope_name(operation.scope)})}}});
        break;
    }
    return described;
}

// The object with its keys in ascending byte order.
Json sorted_by_key(Json object) {
    std::map<std::string, Json> by_key;
    for (auto& [key, value] : object.items()) by_key.emplace(key, std::move(value));
    Json sorted = Json::object();
    for (auto& [key, value] : by_key) sorted[key] = std::move(value);
    return sorted;
}

}  // namespace

std::string scope_name(Scope scope) {
    switch (scope) {
    case Scope::none: return "";
    case Scope::read: return "read";
    case Scope::act: return "act";
    case Scope::audio: return "audio";
    }
    return "";
}

void DocumentedRouter::bind(Binding binding) {
    const std::string shape = route_shape(binding.path);
    for (const Binding& bound : bindings_) {
        if (bound.method == binding.method && route_shape(bound.path) == shape) {
            throw std::logic_error(binding.method + " " + binding.path + " is routed twice");
        }
    }
    bindings_.push_back(std::move(binding));
}

DocumentedRouter& DocumentedRouter::step(Step step) {
    Json& item = paths_[step.path];
    if (item.is_null()) item = Json::object();
    for (Operation& operation : step.operations) {
        const std::string slot = lower(operation.method);
        if (item.contains(slot)) throw std::logic_error(operation.method + " " + step.path + " is described twice");
        item[slot] = describe(operation);
        ApiHandler handler = refusing_unknown_query(operation, refusing_unasked_bodies(operation, std::move(operation.handler)));
        bind(Binding{.method = operation.method, .path = step.path, .handler = std::move(handler),
                     .body_limit = operation.body_limit, .too_large = std::move(operation.too_large),
                     .checks_token = operation.checks_token});
    }
    // One definition per name: a later registration of a name carries the same schema.
    for (auto& [name, schema] : step.schemas) schemas_.try_emplace(name, std::move(schema));
    return *this;
}

DocumentedRouter& DocumentedRouter::merge(DocumentedRouter other) {
    for (Binding& binding : other.bindings_) bind(std::move(binding));
    for (auto& [path, item] : other.paths_.items()) {
        Json& mine = paths_[path];
        if (mine.is_null()) mine = Json::object();
        for (auto& [slot, operation] : item.items()) mine[slot] = operation;
    }
    for (auto& [name, schema] : other.schemas_) schemas_.try_emplace(name, std::move(schema));
    return *this;
}

DocumentedRouter& DocumentedRouter::guard(web::Guard guard) {
    for (Binding& binding : bindings_) binding.guards.push_back(guard);
    return *this;
}

DocumentedRouter& DocumentedRouter::token_guard(web::Guard guard) {
    for (Binding& binding : bindings_) {
        if (!binding.checks_token) binding.guards.push_back(guard);
    }
    return *this;
}

Json DocumentedRouter::document() const {
    Json document;
    for (const char* key : {"openapi", "info"}) {
        if (head_.contains(key)) document[key] = head_[key];
    }
    document["paths"] = paths_;
    // The components and each map in them are kept sorted by key, as the document's builder
    // writes them: "schemas" comes before "securitySchemes".
    Json components = head_.value("components", Json::object());
    std::map<std::string, Json> schemas;
    if (components.contains("schemas")) {
        for (const auto& [name, schema] : components["schemas"].items()) schemas.emplace(name, schema);
    }
    for (const auto& [name, schema] : schemas_) schemas[name] = schema;
    Json& kept = components["schemas"];
    kept = Json::object();
    for (auto& [name, schema] : schemas) kept[name] = std::move(schema);
    if (components.contains("securitySchemes")) {
        components["securitySchemes"] = sorted_by_key(std::move(components["securitySchemes"]));
    }
    document["components"] = sorted_by_key(std::move(components));
    for (const auto& [key, value] : head_.items()) {
        if (!document.contains(key)) document[key] = value;
    }
    return document;
}

std::vector<std::pair<std::string, std::string>> DocumentedRouter::bindings() const {
    std::vector<std::pair<std::string, std::string>> listed;
    for (const Binding& binding : bindings_) listed.emplace_back(binding.method, binding.path);
    return listed;
}

DocumentedRouter::Parts DocumentedRouter::split(std::shared_ptr<AppState> state) && {
    Json made = document();
    return Parts{.router = std::move(*this).into_router(std::move(state)), .document = std::move(made)};
}

web::Router DocumentedRouter::into_router(std::shared_ptr<AppState> state) && {
    web::Router router;
    for (Binding& binding : bindings_) {
        web::RouteGroup& group = router.group();
        for (web::Guard& guard : binding.guards) group.guard(std::move(guard));
        // Every answer of the API is JSON: a body over its limit is refused like any other body,
        // unless the operation words that refusal itself.
        if (binding.too_large) {
            group.too_large_answer(std::move(binding.too_large));
        } else {
            group.too_large_answer(answer_halt(body_too_large_halt()));
        }
        const std::size_t limit = binding.body_limit;
        group.route(
            binding.method, binding.path,
            [handler = std::move(binding.handler), state](web::Request& request) { return handler(state, request); },
            [limit](const web::Request&) { return limit; });
    }
    return router;
}

}  // namespace quolix::api
