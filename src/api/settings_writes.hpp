#pragma once
// Changing the installation-wide settings through the HTTP API: the parts the body gives
// (recording and voicemail for everybody, the hold music, the closed announcement, the mail
// server, the report) go to settings.set as one action, which checks them all and stores them in
// one transaction, keeping what a part leaves out as stored. A refused part leaves every setting
// as it was. The answer carries the settings as read again afterwards.

#include <memory>
#include <string>

#include "api/action_bridge.hpp"
#include "api/api_backend.hpp"
#include "api/api_types.hpp"
#include "api/bodies.hpp"
#include "api/documented_router.hpp"

namespace quolix::api {

// What a settings body came to: the sentence of the action, and the settings as they are
// afterwards.
struct SettingsWritten {
    std::string said;
    Settings settings;
};

// settings.set's arguments: one per field the body gives, a mail or report part's fields among
// them; what the body leaves out is not named, and the action keeps it as stored (a mail password
// left out too).
ActionArguments settings_arguments(const SettingsBody& body);

// Runs settings.set for the plugin when the body names anything, then reads the settings. The
// Halt 422 of a refused part, or 202 when the change is stored but not live, with the action's
// sentence; 503 when the settings cannot be read.
Task<OrHalt<SettingsWritten>> apply_settings_body(ApiBackend& backend, const web::Plugin& plugin,
                                                  const SettingsBody& body);

// The write once the body is read, as an answer: 200 Done with the Settings, or the Halt.
Task<web::Response> write_settings(ApiBackend& backend, const web::Plugin& plugin, const SettingsBody& body);

// PUT /api/v1/settings: 200 Done with the Settings, 202 when stored but not live, 400, 422.
Task<web::Response> set_settings(std::shared_ptr<AppState> state, web::Request& request);

}  // namespace quolix::api
