#include "actions/extensions.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <variant>

#include "actions/checks.hpp"
#include "actions/named_over_stored.hpp"
#include "actions/numbered.hpp"
#include "actions/steps.hpp"
#include "actions/whole_change.hpp"
#include "asterisk/endpoint_secrets.hpp"
#include "calls/left_mailboxes.hpp"
#include "core/text.hpp"
#include "credentials/tokens.hpp"

namespace quolix {
namespace {

// Whether the request itself named the argument, rather than the stored extension filling it in:
// an update speaks of what it was asked to change.
bool named_in_request(const ActionContext& c, std::string_view name) {
    const nlohmann::json& request = c.request.request;
    if (!request.is_object()) return false;
    const auto arguments = request.find("arguments");
    return arguments != request.end() && arguments->is_object() && arguments->contains(name);
}

// The extension as its update's arguments, so that what a change leaves out stays as stored.
constexpr const char* stored_endpoint_sql =
    "SELECT display_name, record_calls AS recording, outbound_caller AS endpoint_caller FROM endpoints\n"
    "WHERE extension = $1";

// A mail address that is not given ($5 null) is none.
constexpr const char* insert_endpoint_sql =
    "INSERT INTO endpoints (extension, display_name, secret, record_calls, mail, outbound_caller)\n"
    "VALUES ($1, $2, $3, $4, COALESCE($5, ''), $6)";

// A mail address that is not given ($4 null) keeps the stored one.
constexpr const char* update_endpoint_sql =
    "UPDATE endpoints SET display_name = $2, record_calls = $3, mail = COALESCE($4, mail), outbound_caller = $5\n"
    "WHERE extension = $1";

// $2 true wakes the extension, false never does; gives whether it was woken before. A driver
// that wakes it already is kept.
constexpr const char* set_wake_sql =
    "UPDATE endpoints n SET wake_driver = CASE WHEN NOT $2 THEN 'none' WHEN o.wake_driver <> 'none' THEN o.wake_driver\n"
    "ELSE 'ruvato-gateway' END FROM endpoints o WHERE n.extension = o.extension AND n.extension = $1\n"
    "RETURNING o.wake_driver <> 'none'";
// What an update of the extension sets, to tell whether a change changed it; not its wake-up
// switch, nor when it last registered, which the phone itself moves.
constexpr const char* endpoint_image_sql =
    "SELECT row(display_name, record_calls, mail, outbound_caller)::text FROM endpoints WHERE extension = $1\n"
    "FOR UPDATE";

constexpr std::string_view no_longer_woken = "{extension} is no longer woken. That is now a decision, not a gap.";
constexpr std::string_view woken_again = "{extension} is woken before it rings again.";

const SwitchWords wake_words{
    .set_sql = set_wake_sql,
    .placeholder = "extension",
    .now_on = woken_again,
    .now_off = no_longer_woken,
    .no_such = "There is no extension {key}.",
};

constexpr const char* toggle_wake_sql =
    "UPDATE endpoints\n"
    "SET wake_driver = CASE WHEN wake_driver = 'none' THEN 'ruvato-gateway' ELSE 'none' END\n"
    "WHERE extension = $1 RETURNING wake_driver";

// An extension's SIP password is made when the extension is added and no change sets it again.
constexpr std::string_view password_stays =
    "An extension keeps the password it was given when it was added, and a change does not set a new one. To give "
    "{key} a new password, remove the extension and add it again.";

// The wake driver of an extension that is never woken.
constexpr std::string_view never_woken = "none";

// How an extension's calls are recorded, where its voicemail is mailed and the number it shows
// outside: the same arguments and refusals for a new extension and a change.
struct EndpointSettings {
    std::string recording;
    std::optional<std::string> mail;  // none: not given, which a change reads as keep
    std::string caller;
};

std::variant<EndpointSettings, ActionOutcome> read_endpoint_settings(const ActionContext& c) {
    EndpointSettings settings{.recording = c.args.text("recording")};
    if (!is_recording_choice(settings.recording)) {
        return c.refuse("Pick whether this extension's calls are recorded: all, none or empty.");
    }
    // A mail argument that is missing or no text keeps the stored address; an empty one clears it.
    if (c.args.raw("mail").is_string()) {
        settings.mail = c.args.text("mail");
        if (!settings.mail->empty() && !is_mail_address(*settings.mail)) {
            return c.refuse("{mail} is not a mail address.", {{"mail", *settings.mail}});
        }
    }
    auto caller = check_caller_number(c.language(), c.args.untrimmed("endpoint_caller"));
    if (!caller) return refused(caller.error());
    settings.caller = std::move(*caller);
    return settings;
}

ActionOutcome refuse_taken(const ActionContext& c, const std::string& extension, std::string_view label) {
    return c.refuse(
        "{extension} is already {what}. Two things on one number is a phone system where one of them silently never "
        "rings.",
        {{"extension", extension}, {"what", translate(c.language(), label)}});
}

Task<ActionOutcome> add_endpoint(ActionContext& c) {
    const auto extension = c.args.text("extension");
    const auto display_name = c.args.text("display_name");
    if (!is_ascii_digits(extension)) co_return c.refuse("An extension is digits, and this one was not.");
    if (auto two = check_two_digits(c.language(), extension); !two) co_return refused(two.error());
    if (auto length = check_length(c.language(), internal_number_field, extension); !length) {
        co_return refused(length.error());
    }
    if (auto name = check_length(c.language(), display_name_field, display_name); !name) {
        co_return refused(name.error());
    }
    // What the new extension is given beside its name is checked before anything is stored, so a
    // refusal of it stores nothing.
    auto read = read_endpoint_settings(c);
    if (ActionOutcome* refusal = std::get_if<ActionOutcome>(&read)) co_return std::move(*refusal);
    const EndpointSettings& settings = std::get<EndpointSettings>(read);
    const std::optional<bool> woken = wanted_switch(c.args, "endpoint_woken");

    // The number is checked and taken under the number space's guard, so a group, queue, menu or
    // trunk of the same number added at the same moment waits and then meets the extension.
    co_return co_await in_transaction(
        *c.state.db, {Guard::number_space},
        [&](pqxx::work& work) {
            auto on = what_is_on(work, extension);
            if (!on) return refused(on.error());
            if (on->has_value()) return refuse_taken(c, extension, **on);
            // Trunks and extensions share Asterisk's endpoint tables, so a trunk's name is taken too.
            auto trunk = number_taken(work, trunk_kind, extension);
            if (!trunk) return refused(trunk.error());
            if (trunk->has_value()) return refuse_taken(c, extension, **trunk);

            auto secret = c.args.text("secret");
            if (secret.empty()) {
                secret = generate_token();
            } else if (!asterisk::is_long_enough_secret(secret)) {
                return c.refuse("A password brought along has at least eight characters.");
            }

            work.exec_params(insert_endpoint_sql, extension, display_name, secret, settings.recording, settings.mail,
                             settings.caller);
            // A caller may still be leaving a message for an extension of this number removed a
            // moment ago: that message stays the removed one's.
            calls::note_number_taken_again(work, extension);
            ActionOutcome made = c.done(
                "Extension {extension} exists and can register now. Its password is {secret} — this is the only time "
                "it is shown.",
                {{"extension", extension}, {"secret", secret}}, nlohmann::json{{"new_secret", secret}});
            // A new extension is woken; one asked never to be is stored so in the same transaction.
            if (woken == false && set_switch(work, set_wake_sql, extension, false) == true) {
                made.sentence += ' ';
                made.sentence += c.say(no_longer_woken, {{"extension", extension}});
            }
            return made;
        },
        // The primary key is what stops a second extension of one number.
        TakenWording{[&] { return c.refuse("There is already an extension {extension}.", {{"extension", extension}}); }});
}

Task<ActionOutcome> update_endpoint(ActionContext& c) {
    const auto key = c.args.text("key");
    const auto display_name = c.args.text("display_name");
    auto read = read_endpoint_settings(c);
    if (ActionOutcome* refusal = std::get_if<ActionOutcome>(&read)) co_return std::move(*refusal);
    if (auto name = check_length(c.language(), display_name_field, display_name); !name) {
        co_return refused(name.error());
    }

    // The wake-up switch a change names is stored with the rest of it, in one transaction.
    const std::optional<bool> woken = wanted_switch(c.args, "endpoint_woken");
    const EndpointSettings& settings = std::get<EndpointSettings>(read);
    co_return co_await in_transaction(
        *c.state.db, {},
        [&](pqxx::work& work) {
            const std::string before = read_image(work, endpoint_image_sql, key);
            if (work.exec_params(update_endpoint_sql, key, display_name, settings.recording, settings.mail,
                                 settings.caller)
                    .affected_rows() != 1) {
                return c.refuse("There is no extension {key}.", {{"key", key}});
            }
            ChangeTold told;
            told.add_if(read_image(work, endpoint_image_sql, key) != before,
                        named_in_request(c, "display_name")
                            ? c.say("Extension {key} is called {display_name} now.",
                                    {{"key", key}, {"display_name", display_name}})
                            : c.say("Extension {key} is changed.", {{"key", key}}));
            if (woken) {
                if (auto refusal = switch_within(c, work, wake_words, key, *woken, told)) return std::move(*refusal);
            }
            return told.outcome(c, key);
        },
        [&](const std::string& error) {
            return c.refuse("Could not change {key}: {error}", {{"key", key}, {"error", error}});
        });
}

Task<ActionOutcome> toggle_wake(ActionContext& c) {
    // Taken as sent: a blank around the number names no extension.
    const auto extension = c.args.untrimmed("extension");
    auto driver = co_await run_lone_write(*c.state.db, [extension](
                                                           pqxx::nontransaction& work) -> std::optional<std::string> {
        auto rows = work.exec_params(toggle_wake_sql, extension);
        if (rows.empty()) return std::nullopt;
        return rows[0][0].as<std::string>();
    });
    if (!driver) {
        co_return lone_write_failed(driver.error(), [&](const std::string& error) {
            return c.refuse("Could not change {extension}: {error}", {{"extension", extension}, {"error", error}});
        });
    }
    if (!driver->has_value()) co_return c.refuse("There is no extension {extension}.", {{"extension", extension}});
    co_return c.done(**driver == never_woken ? no_longer_woken : woken_again, {{"extension", extension}});
}

}  // namespace

void add_extension_actions(ActionTable& table) {
    table["endpoint.add"] = {
        add_endpoint, {"extension", "display_name", "secret", "recording", "mail", "endpoint_caller", "endpoint_woken"}};
    // The wake-up switch is not read with the stored extension: left out, it stays as it is.
    table["endpoint.update"] = {named_over_stored(stored_endpoint_sql, "There is no extension {key}.", update_endpoint),
                                {"key", "display_name", "recording", "mail", "endpoint_caller", "endpoint_woken"},
                                {{"secret", password_stays}}};
    table["wake.toggle"] = {toggle_wake, {"extension"}};
}

}  // namespace quolix
