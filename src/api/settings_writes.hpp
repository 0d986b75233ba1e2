#pragma once
// Changing the installation-wide settings through the HTTP API: each part of the body becomes the
// action the settings screen presses (recording and voicemail for everybody, the hold music, the
// closed announcement, the mail server, the report), run one after the other in a fixed order; the
// first one refused or not live ends the request with its sentence alone, and what ran before it
// stays. The answer carries the settings as read again afterwards.

#include <memory>
#include <string>
#include <vector>

#include "api/action_bridge.hpp"
#include "api/api_backend.hpp"
#include "api/api_types.hpp"
#include "api/bodies.hpp"
#include "api/documented_router.hpp"

namespace quolix::api {

// One action a settings body asks for, with every argument it takes.
struct SettingsStep {
    std::string action;
    ActionArguments arguments;
    bool operator==(const SettingsStep&) const = default;
};

// What a settings body came to: the sentences of the actions run, joined, and the settings as
// they are afterwards.
struct SettingsWritten {
    std::string said;
    Settings settings;
};

// mail.set's six arguments: what the body gives, else the current value; the password is the
// empty text when left out, which keeps the stored one (it is never read back).
ActionArguments mail_arguments(const MailBody& body, const Mail& current);
// report.set's three arguments: what the body gives, else the current value.
ActionArguments report_arguments(const ReportBody& body, const Report& current);

// The actions the body asks for, in the order they run. Recording runs only when the body's value
// differs from the current one; a value that is neither "all" nor "none" is the caller's to refuse
// before this (recording_is_all_or_none).
std::vector<SettingsStep> settings_steps(const SettingsBody& body, const Settings& current);

// Whether the body's recording, when given, is exactly "all" or "none".
bool recording_is_all_or_none(const SettingsBody& body);

// Reads the settings, runs the body's actions one at a time for the plugin, and reads them again.
// A Halt 422 for a recording that is neither "all" nor "none" (nothing run), or the Halt 422 or
// 202 of the first action not done and live, with its sentence alone.
Task<OrHalt<SettingsWritten>> apply_settings_body(ApiBackend& backend, const web::Plugin& plugin,
                                                  const SettingsBody& body);

// The write once the body is read, as an answer: 200 Done with the Settings, or the Halt.
Task<web::Response> write_settings(ApiBackend& backend, const web::Plugin& plugin, const SettingsBody& body);

// PUT /api/v1/settings: 200 Done with the Settings, 202 when a part is stored but not live, 400, 422.
Task<web::Response> set_settings(std::shared_ptr<AppState> state, web::Request& request);

}  // namespace quolix::api
