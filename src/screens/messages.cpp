/*
 * Builds the voicemail screen: the switch for taking messages, the mail server sheet, where alerts
 * go, a few facts, and the table of waiting messages. write_messages appends these in order to one
 * ScreenText and reads everything from the snapshot except the webhook's host, which comes with
 * the input. Whether the sheet is open is worked out once from the form and shared with SaidPlace,
 * which puts the last action's message in the sheet or after the head. The voicemail mode is
 * consulted in three places through takes_messages, so the switch, the facts and the empty note
 * agree.
 */
#include "screens/messages.hpp"

#include "core/durations.hpp"
#include "core/env.hpp"
#include "screens/forms.hpp"
#include "screens/sections.hpp"
#include "surface/widgets.hpp"

namespace quolix {
namespace {

// Voicemail is on only when the setting is exactly "all".
bool takes_messages(const Snapshot& snapshot) { return snapshot.voicemail_mode == "all"; }

// The stored password is never written into a screen: the field holds only what was typed.
void write_mail_sheet(const MailSetup& mail, const Form& form, SheetState state, SaidPlace& said, ScreenText& screen) {
    const Language language = form.language;
    // Taken apart from the form because form_value_or needs the raw values, while write_form_field
    // and write_current_choice take the form whole.
    const FormValues& values = form.values;
    screen += write_sheet(language, "Mail server", "Messages by mail",
                          "A message left for an extension that has a mail address on it is sent there, with the "
                          "recording attached, within a minute. The address is on the extension; the mail server is "
                          "here.",
                          SheetRole::secondary, state);
    screen += said.inside_sheet(state);
    // Fields with a stored setting start from it unless the form carries a value, so a rejected
    // entry can be corrected without typing the others again. The port, username and sender below
    // work the same way.
    screen += write_field(say(language, "Mail server"), "mail_host", say(language, "e.g. mail.example.org"),
                          form_value_or(values, "mail_host", mail.host));
    screen += write_field(say(language, "Port"), "mail_port",
                          say(language, "587 with STARTTLS, 465 with TLS, 25 without either"),
                          form_value_or(values, "mail_port", mail.port));
    screen += write_field(say(language, "Username"), "mail_user", say(language, "Empty if the server asks for none"),
                          form_value_or(values, "mail_user", mail.user));
    // Uses write_form_field, with no stored value passed in, unlike its neighbours. Switching it
    // to form_value_or with the stored password would put that password into the page.
    screen += write_form_field(form, "Password", "mail_password", "Leave empty to keep the one it has");
    screen += write_field(say(language, "Sender"), "mail_from",
                          say(language, "The address the mail comes from, e.g. telefon@example.org"),
                          form_value_or(values, "mail_from", mail.from));
    // The stored encryption is the current choice. The empty value is a real option, "By the
    // port", so a setup that never chose one still matches an entry in the list.
    screen += write_current_choice(form, "Encryption", "mail_tls", "Whatever the port means, unless the server does otherwise",
                                   mail.tls,
                                   {{"", "By the port"},
                                    {"starttls", "STARTTLS"},
                                    {"tls", "TLS from the start"},
                                    {"none", "None, the server speaks plain"}});
    screen += write_action(say(language, "Save the mail server"), "mail.set", "ready", {});
    // The test address shares the sheet with the settings but has its own action. It is not part
    // of the stored setup, so the field starts from the form alone.
    screen += write_form_field(form, "Send a test mail to", "mail_test_to", "Your own address is a good one");
    screen += write_action(say(language, "Send a test mail"), "mail.test", std::nullopt, {});
    screen += write_close();
}

// Shows where alerts would go and offers a test; nothing can be changed here. The section is
// opened first and closed last, with the fact list opened and closed within it.
void write_alerts(const ScreenInput& input, Language language, ScreenText& screen) {
    const Snapshot& snapshot = input.snapshot;
    screen += write_section(say(language, "Where alerts go"));
    screen += write_soft_note(say(language,
                                  "Whenever the phone system finds something wrong with itself, it says so once, and "
                                  "says so again when it is over. What it watches is on the overview, whether or not "
                                  "there is anywhere to send it."));
    screen += write_facts();
    // The address is the one the report uses, so alerts by mail have no setting of their own on
    // this screen.
    screen += write_fact(say(language, "By mail to"),
                         snapshot.report.mail.empty() ? say(language, "nobody, the report has no address yet")
                                                      : snapshot.report.mail,
                         FactValue::words);
    // Only the host is shown, since the full webhook address carries a secret, as the note below
    // tells the reader. An empty host is read as the variable not being set.
    screen += write_fact(say(language, "By webhook to"),
                         input.alert_host.empty() ? say(language, "nowhere: QUOLIX_ALERT_URL is not set")
                                                  : input.alert_host,
                         FactValue::words);
    // The stored time is shown as it stands; an empty one means no alert has been sent.
    screen += write_fact(say(language, "Last alert"),
                         snapshot.watch_said_at.empty() ? say(language, "none has gone out") : snapshot.watch_said_at,
                         FactValue::words);
    screen += write_close();
    screen += write_soft_note(say(language,
                                  "The webhook is one line in {file}, so the address that carries the secret is never "
                                  "typed into a screen and never shown on one. Slack, Rocket.Chat, Mattermost and ntfy "
                                  "all take what is posted.",
                                  {{"file", env_file_named(language)}}));
    screen += write_action(say(language, "Send a test alert"), "watch.test", std::nullopt, {});
    screen += write_close();
}

// Sums up voicemail, the number waiting and the mail server in one list, written whether or not
// any message is waiting.
void write_message_facts(const Snapshot& snapshot, Language language, ScreenText& screen) {
    const MailSetup& mail = snapshot.mail;
    screen += write_facts();
    screen += write_fact(say(language, "Voicemail"),
                         say(language, takes_messages(snapshot) ? "a caller who reaches nobody can leave one"
                                                                : "switched off — the phone rings out"),
                         FactValue::words);
    // Counts the same list that message_rows turns into the table, so the figure matches the
    // number of rows below.
    screen += write_fact(say(language, "Waiting"), std::to_string(snapshot.messages.size()), FactValue::figures);
    screen += write_fact(say(language, "Mail server"),
                         mail.configured ? mail.host + " · " + mail.from : say(language, "not set up, nothing is sent"),
                         FactValue::words);
    screen += write_close();
}

}  // namespace

std::vector<TableRow> message_rows(const std::vector<MessageRecord>& messages, Language language) {
    std::vector<TableRow> rows;
    for (const MessageRecord& message : messages) {
        // Every listed message is a waiting one, so the state and tone are fixed. The cells follow
        // the column order in write_messages.
        rows.push_back({
            .cells = {message.caller, message.extension, message.left_at, format_duration(message.seconds),
                      say(language, "waiting")},
            .tone = "live",
            .area = area_key(Area::of_thing(ThingKind::message, message.extension + "/" + message.id)),
        });
    }
    return rows;
}

void write_messages(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                    Language language, ScreenText& screen) {
    const Snapshot& snapshot = input.snapshot;
    // Includes the password and the test address, so typing in either counts towards opening the
    // sheet, just as the server settings do.
    const SheetState sheet = sheet_state_of(
        form, {"mail_host", "mail_port", "mail_user", "mail_password", "mail_from", "mail_tls", "mail_test_to"});
    SaidPlace said_place(said, language, sheet == SheetState::open);

    screen += write_area_head(language, "Messages",
                              "What a caller leaves when nobody answers, and where it goes: the handset's mailbox, and "
                              "by mail where the extension has an address. A row opens the message.",
                              Area::of(AreaKind::overview));
    // One action serves both directions; only the label changes with the current mode. It
    // therefore names what pressing it will do, not how things stand now.
    screen += write_action(say(language, takes_messages(snapshot) ? "Stop taking messages"
                                                                   : "Take messages when nobody answers"),
                           "voicemail.toggle", std::nullopt, {});
    // Written while the head is still open, so the sheet belongs to it; the alerts and facts start
    // only after the head is closed.
    write_mail_sheet(snapshot.mail, Form{form, language}, sheet, said_place, screen);
    screen += write_close();  // the head
    screen += said_place.after_head();

    write_alerts(input, language, screen);
    write_message_facts(snapshot, language, screen);
    screen += write_soft_note(say(language,
                                  "From a handset: *97 opens that phone's own mailbox — listen, delete, and record a "
                                  "greeting in your own voice. Until somebody does, every caller hears Asterisk's stock "
                                  "announcement."));
    // With nothing waiting the table is left out. The note appears only while messages are taken,
    // because with voicemail off the facts above already say so, and "Nothing waiting." would
    // suggest that something could arrive.
    if (snapshot.messages.empty()) {
        if (takes_messages(snapshot)) screen += write_soft_note(say(language, "Nothing waiting."));
        return;
    }
    write_table(screen, language,
                {{"From", "figure"}, {"For", "figure"}, {"Left at", "text"}, {"Length", "figure"},
                 {"State", "chip"}},
                message_rows(snapshot.messages, language));
}

}  // namespace quolix
