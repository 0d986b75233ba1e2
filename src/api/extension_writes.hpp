#pragma once
// Adding an extension and changing one through the HTTP API, each by one action: endpoint.add
// makes the extension with everything the body gives, endpoint.update changes what the body
// gives (its wake-up switch too) in one transaction. The answer is the extension as read again
// afterwards; the SIP password that endpoint.add makes stands in its sentence, shown this once.

#include <memory>
#include <string>
#include <string_view>

#include "api/action_bridge.hpp"
#include "api/api_backend.hpp"
#include "api/api_types.hpp"
#include "api/bodies.hpp"
#include "api/documented_router.hpp"

namespace quolix::api {

// A write that went through: the sentences of its actions and the extension as read after them.
struct ExtensionWritten {
    std::string said;
    Extension result;
};

// The arguments of endpoint.update for the extension `key`: the fields the body gives; the
// action keeps the others as stored.
ActionArguments endpoint_update_arguments(std::string_view key, const ExtensionBody& body);

// A change of the extension `key`: runs endpoint.update when the body gives a field. A Halt 404
// when no extension has the key (before or after the action), 422 when the action is refused.
Task<OrHalt<ExtensionWritten>> apply_extension_body(const ExtensionBody& body, ApiBackend& backend,
                                                     const web::Plugin& plugin, std::string_view key, LiveFlag& live);

// The two writes once the body is read, as answers.
Task<web::Response> write_new_extension(ApiBackend& backend, const web::Plugin& plugin, ExtensionBody body);
Task<web::Response> write_extension(ApiBackend& backend, const web::Plugin& plugin, std::string key,
                                    const ExtensionBody& body);

// POST /api/v1/extensions: 201 Done with the Extension, 202 when stored but not live, 400, 404, 422.
Task<web::Response> create_extension(std::shared_ptr<AppState> state, web::Request& request);

// PUT /api/v1/extensions/{extension}: 200 Done with the Extension, 202, 400, 404, 422.
Task<web::Response> update_extension(std::shared_ptr<AppState> state, web::Request& request);

}  // namespace quolix::api
