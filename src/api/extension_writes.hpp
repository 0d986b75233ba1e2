#pragma once
// Adding an extension and changing one through the HTTP API. endpoint.add makes the extension
// with its number and name; what the body gives of name, recording, mail and caller number then
// goes to endpoint.update, and a wanted wake-up setting other than the stored one to wake.toggle.
// The answer is the extension as read again afterwards, with the actions' sentences joined; the
// SIP password that endpoint.add makes stands in its sentence, shown this once.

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

// The shared second half of a create and an update: runs endpoint.update when the body gives a
// descriptive field, then wake.toggle when it wants another wake-up setting than the stored one,
// each sentence joined onto `said_so_far`. A Halt 404 when no extension has the key (before or
// after the actions), 422 with the refusal joined on when an action is refused.
Task<OrHalt<ExtensionWritten>> apply_extension_body(std::string said_so_far, const ExtensionBody& body,
                                                     ApiBackend& backend, const web::Plugin& plugin,
                                                     std::string_view key, LiveFlag& live);

// The two writes once the body is read, as answers.
Task<web::Response> write_new_extension(ApiBackend& backend, const web::Plugin& plugin, ExtensionBody body);
Task<web::Response> write_extension(ApiBackend& backend, const web::Plugin& plugin, std::string key,
                                    const ExtensionBody& body);

// POST /api/v1/extensions: 201 Done with the Extension, 202 when stored but not live, 400, 404, 422.
Task<web::Response> create_extension(std::shared_ptr<AppState> state, web::Request& request);

// PUT /api/v1/extensions/{extension}: 200 Done with the Extension, 202, 400, 404, 422.
Task<web::Response> update_extension(std::shared_ptr<AppState> state, web::Request& request);

}  // namespace quolix::api
