#include "api/settings_writes.hpp"

#include "api/api_builders.hpp"
#include "api/json_body.hpp"
#include "api/lookup.hpp"

namespace quolix::api {
namespace {

template <class Number>
void name_number(ActionArguments& arguments, const std::string& name, const std::optional<Number>& given) {
    if (given) arguments[name] = std::to_string(static_cast<unsigned>(*given));
}

// The settings answer holds the schedules' names beside the settings.
SnapshotReach settings_reach() { return {.parts = {SnapshotPart::settings, SnapshotPart::schedules}}; }

// The settings as the snapshot shows them, or the 503 (after `said`) when the settings or the
// schedules could not be read: what is shown then is not what is stored.
OrHalt<Settings> settings_read(const Snapshot& snapshot, std::string_view said) {
    for (SnapshotPart part : settings_reach().parts) {
        if (std::optional<Halt> unread = unread_halt(snapshot, part)) return joined_halt(said, *unread);
    }
    return settings_from_snapshot(snapshot);
}

}  // namespace

ActionArguments settings_arguments(const SettingsBody& body) {
    ActionArguments arguments;
    name_given(arguments, "recording", body.recording);
    name_given(arguments, "voicemail", body.voicemail);
    name_given(arguments, "hold_music", body.hold_music);
    name_given(arguments, "closed_announcement", body.closed_announcement);
    if (body.mail) {
        const MailBody& mail = *body.mail;
        name_given(arguments, "mail_host", mail.host);
        name_number(arguments, "mail_port", mail.port);
        name_given(arguments, "mail_user", mail.username);
        name_given(arguments, "mail_password", mail.password);
        name_given(arguments, "mail_from", mail.from);
        name_given(arguments, "mail_tls", mail.tls);
    }
    if (body.report) {
        const ReportBody& report = *body.report;
        name_given(arguments, "report_mail", report.mail);
        name_given(arguments, "report_when", report.when);
        name_number(arguments, "report_hour", report.hour);
    }
    return arguments;
}

Task<OrHalt<SettingsWritten>> apply_settings_body(ApiBackend& backend, const web::Plugin& plugin,
                                                  const SettingsBody& body) {
    std::string said;
    if (const ActionArguments arguments = settings_arguments(body); !arguments.empty()) {
        OrHalt<std::string> ran = co_await answer_api_action(backend, plugin, "settings.set", arguments);
        if (!ran) co_return ran.halt();
        said = std::move(ran).value();
    }
    OrHalt<Settings> now = settings_read(co_await backend.read_snapshot(settings_reach()), said);
    if (!now) co_return now.halt();
    co_return SettingsWritten{.said = std::move(said), .settings = std::move(now).value()};
}

Task<web::Response> write_settings(ApiBackend& backend, const web::Plugin& plugin, const SettingsBody& body) {
    OrHalt<SettingsWritten> written = co_await apply_settings_body(backend, plugin, body);
    if (!written) co_return answer_halt(written.halt());
    co_return answer_done(200, written.value().said, to_json(written.value().settings));
}

Task<web::Response> set_settings(std::shared_ptr<AppState> state, web::Request& request) {
    const web::Plugin& plugin = request_plugin(request);
    OrHalt<SettingsBody> body = read_json_body<SettingsBody>(request);
    if (!body) co_return answer_halt(body.halt());
    StateBackend backend(*state);
    co_return co_await write_settings(backend, plugin, body.value());
}

}  // namespace quolix::api
