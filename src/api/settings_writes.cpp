#include "api/settings_writes.hpp"

#include "api/api_builders.hpp"
#include "api/json_body.hpp"
#include "api/lookup.hpp"

namespace quolix::api {
namespace {

// The API's own words: recording.toggle only flips, so a value it cannot be turned into is
// refused before anything runs.
constexpr std::string_view recording_refusal = "Recording is switched for everybody: all or none.";

const std::string all_calls = "all";
const std::string no_calls = "none";

template <class Number>
std::string decimal_or(const std::optional<Number>& given, const std::string& current) {
    return given ? std::to_string(static_cast<unsigned>(*given)) : current;
}

// The settings as the snapshot shows them, or the 503 (after `said`) when the settings or the
// schedules could not be read: the defaults shown then are not what is stored, and written back
// as "what the body leaves out" they would overwrite it.
// The settings answer holds the schedules' names beside the settings.
SnapshotReach settings_reach() { return {.parts = {SnapshotPart::settings, SnapshotPart::schedules}}; }

OrHalt<Settings> settings_read(const Snapshot& snapshot, std::string_view said) {
    for (SnapshotPart part : settings_reach().parts) {
        if (std::optional<Halt> unread = unread_halt(snapshot, part)) return joined_halt(said, *unread);
    }
    return settings_from_snapshot(snapshot);
}

}  // namespace

ActionArguments mail_arguments(const MailBody& body, const Mail& current) {
    return {
        {"mail_host", body.host.value_or(current.host)},
        {"mail_port", decimal_or(body.port, current.port)},
        {"mail_user", body.username.value_or(current.username)},
        {"mail_password", body.password.value_or("")},
        {"mail_from", body.from.value_or(current.from)},
        {"mail_tls", body.tls.value_or(current.tls)},
    };
}

ActionArguments report_arguments(const ReportBody& body, const Report& current) {
    return {
        {"report_mail", body.mail.value_or(current.mail)},
        {"report_when", body.when.value_or(current.when)},
        {"report_hour", decimal_or(body.hour, current.hour)},
    };
}

bool recording_is_all_or_none(const SettingsBody& body) {
    return !body.recording || *body.recording == all_calls || *body.recording == no_calls;
}

std::vector<SettingsStep> settings_steps(const SettingsBody& body, const Settings& current) {
    std::vector<SettingsStep> steps;
    // The toggle carries no value: it flips, which gives the value asked for only when it differs.
    if (body.recording && *body.recording != current.recording) steps.push_back({"recording.toggle", {}});
    if (body.voicemail) steps.push_back({"voicemail.toggle", {{"voicemail", *body.voicemail}}});
    if (body.hold_music) steps.push_back({"hold.set", {{"hold_music", *body.hold_music}}});
    if (body.closed_announcement) {
        steps.push_back({"announcement.set", {{"closed_announcement", *body.closed_announcement}}});
    }
    if (body.mail) steps.push_back({"mail.set", mail_arguments(*body.mail, current.mail)});
    if (body.report) steps.push_back({"report.set", report_arguments(*body.report, current.report)});
    return steps;
}

Task<OrHalt<SettingsWritten>> apply_settings_body(ApiBackend& backend, const web::Plugin& plugin,
                                                  const SettingsBody& body) {
    // Read once before the first step: the values a part leaves out are written back as read now.
    const OrHalt<Settings> read = settings_read(co_await backend.read_snapshot(settings_reach()), {});
    if (!read) co_return read.halt();
    const Settings& current = read.value();
    if (!recording_is_all_or_none(body)) co_return Halt{.status = 422, .sentence = std::string(recording_refusal)};

    std::string said;
    for (const SettingsStep& step : settings_steps(body, current)) {
        OrHalt<std::string> ran = co_await answer_api_action(backend, plugin, step.action, step.arguments);
        // The halt is answered alone: the sentences of the parts before it are not repeated.
        if (!ran) co_return ran.halt();
        said = join_sentences(said, ran.value());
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
