#include "actions/settings_set.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "actions/announcements.hpp"
#include "actions/checks.hpp"
#include "actions/mail_and_reports.hpp"
#include "actions/messages.hpp"
#include "actions/routing_now.hpp"
#include "actions/transaction.hpp"
#include "actions/whole_change.hpp"
#include "core/settings.hpp"
#include "snapshot/mail_report.hpp"

namespace quolix {
namespace {

constexpr std::string_view mail_arguments[] = {"mail_host", "mail_port", "mail_user",
                                               "mail_password", "mail_from", "mail_tls"};
constexpr std::string_view report_arguments[] = {"report_mail", "report_when", "report_hour"};

// A part is named by its arguments: one of them sent as a text.
bool names_any(const Arguments& args, std::span<const std::string_view> names) {
    return std::any_of(names.begin(), names.end(), [&args](std::string_view name) { return args.raw(name).is_string(); });
}

// The argument as sent when it is named, else what is stored for it.
std::string named_or(const Arguments& args, std::string_view name, std::string stored) {
    return args.raw(name).is_string() ? args.text(name) : std::move(stored);
}

// One of the two switches for everybody, "all" or "none" exactly; none when it is not named. The
// refusal otherwise.
std::variant<std::optional<bool>, ActionOutcome> read_everybody_switch(const ActionContext& c, std::string_view name,
                                                                       std::string_view refusal) {
    if (!c.args.raw(name).is_string()) return std::optional<bool>();
    const std::string word = c.args.untrimmed(name);
    if (word != switched_on && word != switched_off) return c.refuse(refusal);
    return std::optional<bool>(word == switched_on);
}

// Writes a switch for everybody in `work` when it differs from the stored one; whether it did.
bool store_everybody_switch(pqxx::work& work, std::string_view key, bool on) {
    if (is_on(read_setting(work, key)) == on) return false;
    write_setting(work, key, on ? switched_on : switched_off);
    return true;
}

Task<ActionOutcome> set_settings(ActionContext& c) {
    const Arguments& args = c.args;
    // What can be judged without the stored settings is judged first, in the order of the parts.
    auto recording = read_everybody_switch(c, "recording", "Recording is switched for everybody: all or none.");
    if (ActionOutcome* refusal = std::get_if<ActionOutcome>(&recording)) co_return std::move(*refusal);
    auto voicemail = read_everybody_switch(c, "voicemail", "Voicemail is switched for everybody: all or none.");
    if (ActionOutcome* refusal = std::get_if<ActionOutcome>(&voicemail)) co_return std::move(*refusal);
    std::optional<std::string> hold_music;
    if (args.raw("hold_music").is_string()) {
        hold_music = args.text("hold_music");
        if (auto refusal = co_await check_hold_music(c, *hold_music)) co_return std::move(*refusal);
    }
    std::optional<std::string> closed_announcement;
    if (args.raw("closed_announcement").is_string()) {
        auto sound = co_await check_sound_reference(c.language(), args.text("closed_announcement"), sound_places(c.state));
        if (!sound) co_return refused(sound.error());
        closed_announcement = std::move(*sound);
    }
    const bool mail_named = names_any(args, mail_arguments);
    const bool report_named = names_any(args, report_arguments);
    const std::optional<bool> record_all = std::get<std::optional<bool>>(recording);
    const std::optional<bool> voicemail_all = std::get<std::optional<bool>>(voicemail);

    // Whether a part that Asterisk's routing carries changed, so that it is applied once stored.
    bool routing_changed = false;
    // Under the settings' guard: two changes that each keep the other's fields as stored take
    // turns, so neither writes back what the other just changed.
    ActionOutcome outcome = co_await in_transaction(
        *c.state.db, {Guard::settings},
        [&](pqxx::work& work) {
            routing_changed = false;
            ChangeTold told;
            if (record_all && store_everybody_switch(work, record_calls_key, *record_all)) {
                told.add(c.say(recording_now(*record_all)));
                routing_changed = true;
            }
            if (voicemail_all && store_everybody_switch(work, voicemail_key, *voicemail_all)) {
                told.add(c.say(voicemail_now(*voicemail_all)));
                routing_changed = true;
            }
            if (hold_music && read_setting(work, hold_music_key).value_or("") != *hold_music) {
                write_setting(work, hold_music_key, *hold_music);
                told.add(c.say(hold_music_now(*hold_music), {{"music", *hold_music}}));
            }
            if (closed_announcement) {
                bool changed = false;
                if (auto refusal = store_standard_announcement(c, work, *closed_announcement, changed)) {
                    return std::move(*refusal);
                }
                told.add_if(changed, c.say("A caller outside the hours hears {sound} now.", {{"sound", *closed_announcement}}));
                routing_changed = routing_changed || changed;
            }
            // A mail server or report part that names some fields keeps the others as stored,
            // read in this transaction; the stored mail password is never read into a sentence.
            if (mail_named) {
                const MailSettings stored = read_stored_mail_server(work);
                const MailTyped typed{.host = named_or(args, "mail_host", stored.host),
                                      .port = named_or(args, "mail_port", std::to_string(stored.port)),
                                      .user = named_or(args, "mail_user", stored.user),
                                      .password = args.text("mail_password"),
                                      .from = named_or(args, "mail_from", stored.from),
                                      .tls = named_or(args, "mail_tls", stored.tls)};
                auto checked = check_mail_server(c, typed);
                if (ActionOutcome* refusal = std::get_if<ActionOutcome>(&checked)) return std::move(*refusal);
                const MailServer& server = std::get<MailServer>(checked);
                // Written only when it differs from the server stored, as the settings read it.
                if (!is_stored_mail_server(server, stored)) {
                    store_mail_server(work, server);
                    told.add(server.said);
                }
            }
            if (report_named) {
                const ReportSettings stored = read_stored_report(work);
                const ReportTyped typed{.mail = named_or(args, "report_mail", stored.mail),
                                        .when = named_or(args, "report_when", stored.when),
                                        .hour = named_or(args, "report_hour", std::to_string(stored.hour))};
                auto checked = check_report(c, typed);
                if (ActionOutcome* refusal = std::get_if<ActionOutcome>(&checked)) return std::move(*refusal);
                const ReportPlan& plan = std::get<ReportPlan>(checked);
                if (!is_stored_report(plan, stored)) {
                    store_report(work, plan);
                    told.add(plan.done.sentence);
                }
            }
            return told.outcome(c.settings_unchanged());
        },
        [&](const std::string& error) { return c.refuse("Could not store the settings: {error}", {{"error", error}}); });

    if (outcome.refused || !routing_changed) co_return outcome;
    if (auto why = co_await apply_routing_now(c)) {
        outcome.sentence = stored_but(c.language(), "{done} It is stored, but Asterisk has not taken it up yet: {why}",
                                      outcome.sentence, *why);
        outcome.live = false;
    }
    co_return outcome;
}

}  // namespace

void add_settings_actions(ActionTable& table) {
    table["settings.set"] = {set_settings,
                             {"recording", "voicemail", "hold_music", "closed_announcement", "mail_host", "mail_port",
                              "mail_user", "mail_password", "mail_from", "mail_tls", "report_mail", "report_when",
                              "report_hour"}};
}

}  // namespace quolix
