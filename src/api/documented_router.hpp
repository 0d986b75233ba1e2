#pragma once
// Routes of the HTTP API together with the part of the API document that describes exactly them.
// Each operation is added in one step that routes its method and path and describes it at once,
// so what is routed and what is described cannot drift apart. Two merge; at the end one splits
// into the router and the document.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_state.hpp"
#include "web/router.hpp"

namespace quolix::api {

using Json = nlohmann::ordered_json;

// An operation's handler. It gets the shared state only when the router is split with one, so
// the document can be built from the same steps without any state.
using ApiHandler = std::function<Task<web::Response>(std::shared_ptr<AppState>, web::Request&)>;

// What an operation needs of a plugin token. `read` is the document's default and is not
// written on the operation; `none` is written as one empty requirement.
enum class Scope { none, read, act, audio };

// The scope's name ("read", "act", "audio"); the empty text for none.
std::string scope_name(Scope scope);

struct Operation {
    std::string method;  // GET, POST, PUT or DELETE
    std::string id;      // the operationId, which is also the handler's name
    std::string tag;
    Scope scope = Scope::read;
    std::string summary;
    std::optional<std::string> description;
    Json parameters = Json::array();
    std::optional<Json> request_body;
    std::map<unsigned, Json> responses;  // written in ascending order of status
    ApiHandler handler;
    std::size_t body_limit = web::default_body_limit;
    // The answer to a body over the limit; none: the API's JSON refusal of a body too large.
    web::TooLarge too_large;
    // The handler checks the plugin's token itself, in its own database job: token_guard leaves
    // it out.
    bool checks_token = false;
};

// One path with its operations, and the named schemas they refer to.
struct Step {
    std::string path;  // the route template and the document's path key, "/api/v1/extensions/{extension}"
    std::vector<Operation> operations;
    std::vector<std::pair<std::string, Json>> schemas;
};

class DocumentedRouter {
public:
    DocumentedRouter() = default;
    // Starts with a document head (openapi, info, security, tags, security schemes).
    explicit DocumentedRouter(Json head) : head_(std::move(head)) {}

    // Routes and describes the step's operations. Throws std::logic_error when a method is bound
    // twice on one path.
    DocumentedRouter& step(Step step);
    // Takes over the other's routes, appends its paths after these and adds its schemas; this
    // head stays. Throws std::logic_error when both route the same method and path.
    DocumentedRouter& merge(DocumentedRouter other);
    // Puts `guard` in front of every route added so far; the document does not change.
    DocumentedRouter& guard(web::Guard guard);
    // The same for the plugin token's guard, except in front of a route whose handler checks the
    // token itself (Operation::checks_token).
    DocumentedRouter& token_guard(web::Guard guard);

    // The document: the head with the paths in the order they were first added and the named
    // schemas, by name, among the components.
    Json document() const;
    // Every routed method and path template, in the order they were added.
    std::vector<std::pair<std::string, std::string>> bindings() const;

    struct Parts {
        web::Router router;
        Json document;
    };
    // The router, its handlers bound to `state`, and the document.
    Parts split(std::shared_ptr<AppState> state) &&;
    // The router alone, for the service: its document is built when somebody first asks for it.
    web::Router into_router(std::shared_ptr<AppState> state) &&;

private:
    struct Binding {
        std::string method;
        std::string path;
        ApiHandler handler;
        std::size_t body_limit = web::default_body_limit;
        web::TooLarge too_large;
        std::vector<web::Guard> guards;
        bool checks_token = false;
    };

    void bind(Binding binding);

    Json head_ = Json::object();
    Json paths_ = Json::object();
    std::map<std::string, Json> schemas_;
    std::vector<Binding> bindings_;
};

}  // namespace quolix::api
