/*
 * Sets the outgoing mail server and the call report, sends a test mail, a report on demand and a
 * test alert, and registers these as actions. The two settings go through three stages: a typed_
 * function copies the arguments, a check_ function turns them into a storable value or the first
 * refusal, and a store_ function writes that value in a transaction its caller owns. The sending
 * actions take the mail server and the report's addresses from the stored settings, not from their
 * arguments, so a server or an address list has to be stored before it can be tried. A failure
 * comes back as a refusal in the request's language.
 */
#include "actions/mail_and_reports.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "actions/checks_sip.hpp"
#include "actions/checks_text.hpp"
#include "actions/transaction.hpp"
#include "core/alert_url.hpp"
#include "core/env.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "mail/mailbox.hpp"
#include "mail/report.hpp"
#include "mail/send_mail.hpp"
#include "snapshot/attention.hpp"
#include "snapshot/call_filter.hpp"
#include "snapshot/mail_report.hpp"
#include "watch/send_alert.hpp"

namespace quolix {
namespace {

// Also the largest value a 16-bit number holds, so the cast in read_mail_port loses nothing.
constexpr std::uint16_t highest_mail_port = 65535;
constexpr unsigned long long last_report_hour = 23;

// A report's filter takes texts up to this length; longer ones are left out, not refused.
constexpr std::size_t longest_filter_text = 4096;

// How long a test alert may take to reach everybody.
constexpr std::chrono::seconds test_alert_patience{600};

// Used in sentences and also in the stored address list, which split_addresses takes apart again
// in test_alert: a new separator must be one it can split at.
const std::string joiner = ", ";

// The stored tls words: by the port (empty), or one of the three.
bool is_tls_word(std::string_view word) { return word.empty() || word == "tls" || word == "none" || word == "starttls"; }

constexpr std::size_t longest_mail_host = 253;

// The mail server as typed, cut into the host the settings keep and the port it names, if any:
// a name or an address (an IPv6 address in brackets), then optionally ":" and a port. Nothing
// else, so no quote, blank, "$" or "<" ever reaches the settings, a mail's headers or a log line.
std::optional<HostAndPort> read_mail_host(std::string_view typed) {
    auto split = split_host_and_port(typed);
    // The length limit is for the name alone, since the port has been cut off by now.
    if (!split || split->name.size() > longest_mail_host || !is_host_part(*split)) return std::nullopt;
    return split;
}

// The port as typed: empty is 587; otherwise 1 to 65535.
std::optional<std::uint16_t> read_mail_port(std::string_view typed) {
    if (typed.empty()) return default_mail_port;
    unsigned long long port = 0;
    // The upper bound is enforced while parsing, but 0 is within it and needs its own test: "25"
    // gives 25, while "0" and "70000" are refused.
    if (!parse_unsigned(typed, highest_mail_port, port) || port == 0) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

// Checks before it opens the transaction, so a refused server costs no database work.
Task<ActionOutcome> set_mail(ActionContext& c) {
    auto checked = check_mail_server(c, typed_mail_server(c.args));
    if (ActionOutcome* refusal = std::get_if<ActionOutcome>(&checked)) co_return std::move(*refusal);
    // Borrowed from `checked`, which lives in the coroutine's frame and so outlasts the awaited
    // transaction that reads it.
    const MailServer& server = std::get<MailServer>(checked);
    // The keys go in together: two people setting different servers at once must never leave one
    // server holding the other's password.
    co_return co_await in_transaction(
        *c.state.db, {},
        [&](pqxx::work& work) {
            store_mail_server(work, server);
            return ActionOutcome::done(server.said);
        },
        [&](const std::string& error) { return c.refuse("Could not store the mail server: {error}", {{"error", error}}); });
}

Task<ActionOutcome> test_mail(ActionContext& c) {
    const std::string to = c.args.text("mail_test_to");
    if (!is_mail_address(to)) co_return c.refuse("{to} is not a mail address.", {{"to", to}});
    // The stored server is tested, so values typed into the form and not yet saved play no part.
    MailSettings settings = co_await load_mail_settings(*c.state.db);
    OutgoingMail mail{
        .to = to,
        .subject = c.say("quolix: a test mail"),
        .body = c.say("This is the mail server on your phone system, saying hello. Messages left in a mailbox arrive "
                      "the same way, with the recording attached."),
        .attachment = std::nullopt,
    };
    // A returned text is the reason for failure, and an empty result means the mail was handed
    // over. `to` was copied into the mail, so it can still be named after the move.
    if (auto why = co_await send_mail(std::move(settings), std::move(mail))) {
        co_return c.refuse("The test mail did not go: {why}", {{"why", *why}});
    }
    co_return c.done("A test mail went to {to}. If it does not arrive, the server took it and lost it, or filed it as "
                     "spam.",
                     {{"to", to}});
}

// Works as set_mail does: check first, then write all the fields in one transaction.
Task<ActionOutcome> set_report(ActionContext& c) {
    auto checked = check_report(c, typed_report(c.args));
    if (ActionOutcome* refusal = std::get_if<ActionOutcome>(&checked)) co_return std::move(*refusal);
    const ReportPlan& plan = std::get<ReportPlan>(checked);
    co_return co_await in_transaction(
        *c.state.db, {},
        [&](pqxx::work& work) {
            store_report(work, plan);
            // The sentence was already made by check_report. It is returned from inside the
            // transaction's work, so a failed write is answered by the error handler below
            // instead.
            return plan.done;
        },
        [&](const std::string& error) { return c.refuse("Could not store the report: {error}", {{"error", error}}); });
}

// The texts of the arguments a call-list filter is read from: JSON strings of a bounded length.
ArgumentMap filter_texts(const Arguments& args) {
    ArgumentMap texts;
    for (const auto& [name, value] : args.all().items()) {
        // A value skipped here or for its length looks to read_calls_filter as if it had not been
        // sent. The length counts bytes, not characters: 4096 bytes are kept, 4097 are left out.
        if (!value.is_string()) continue;
        const auto& text = value.get_ref<const std::string&>();
        if (text.size() <= longest_filter_text) texts.emplace(name, text);
    }
    return texts;
}

// The words for the span of a filter's period, in the request's language.
std::string span_words(ActionContext& c, std::string_view since) {
    if (since == "today") return c.say("today");
    if (since == "all") return c.say("everything that is kept");
    if (since == "30") return c.say("the last thirty days");
    // Any other value ends up here, so a period added to the filter needs its own line above, or
    // the report would name the wrong span.
    return c.say("the last seven days");
}

// What goes into the report comes from the request's filter, and who receives it from the stored
// settings.
Task<ActionOutcome> send_report_now(ActionContext& c) {
    CallsFilter filter = read_calls_filter(filter_texts(c.args));
    const ReportSettings settings = co_await load_report_settings(*c.state.db);
    std::vector<std::string> addresses = split_addresses(settings.mail);
    if (addresses.empty()) co_return c.refuse("Nobody to send it to: put an address under By mail first.");
    // Must come before the call below, which moves the filter away together with `since`.
    std::string span = span_words(c, filter.since);
    auto sent = co_await send_report(*c.state.db, std::move(filter), std::move(span), std::move(addresses), c.language());
    if (!sent) co_return c.refuse("The report did not go: {why}", {{"why", sent.error().text()}});
    // The recipients are named from the result of the sending, because `addresses` has been moved
    // from.
    co_return c.done("The report went to {to}.", {{"to", *sent}});
}

Task<ActionOutcome> test_alert(ActionContext& c) {
    // A setting that was never stored counts as an empty list.
    const std::vector<std::string> addresses =
        split_addresses((co_await read_setting(*c.state.db, "report_mail")).value_or(""));
    // The addresses and this URL are not passed to send_alert. They serve to refuse early when
    // both are empty, and to word the outcome afterwards.
    const std::string url = co_await run_blocking([] { return read_alert_url(); });
    if (addresses.empty() && url.empty()) {
        co_return c.refuse("There is nowhere to send one: give the report an address, or set QUOLIX_ALERT_URL in "
                           "{file}.",
                           {{"file", env_file_named(c.language())}});
    }

    // One deadline for the whole delivery, not one for each recipient. It is taken after the
    // lookups above, so they use up none of it, and on the steady clock, so setting the system
    // time does not move it.
    const auto deadline = std::chrono::steady_clock::now() + test_alert_patience;
    const AlertDelivery delivery = co_await send_alert(deadline, c.state, TestAlert{});

    // With addresses and a whole ten minutes ahead, a mail is handed to the sender unless no mail
    // server is set up to send it through.
    const bool mail_server = addresses.empty() || delivery.mailed;
    if (!mail_server) {
        co_return c.refuse("Nothing was sent: there are addresses and no mail server to send through. Fill in the "
                           "mail settings, or set QUOLIX_ALERT_URL in {file}.",
                           {{"file", env_file_named(c.language())}});
    }

    std::vector<std::string> went = delivery.told;
    // Just the host is named, so a path or key within the URL does not show up in the sentence.
    if (delivery.posted) went.push_back(strip_url_to_host(url));
    if (went.empty()) co_return c.refuse("Nothing got out: every way of sending it refused. The log says which and why.");

    std::vector<std::string> refused;
    // With as many told as there are addresses nobody is missing and the search is skipped.
    // Otherwise the missing ones are collected in the order of the list: of three addresses with
    // the first and third told, the second is named.
    if (delivery.told.size() < addresses.size()) {
        for (const auto& address : addresses) {
            if (std::find(delivery.told.begin(), delivery.told.end(), address) == delivery.told.end()) {
                refused.push_back(address);
            }
        }
    }
    if (!url.empty() && !delivery.posted) refused.push_back(strip_url_to_host(url));

    const std::string where_to = fmt::format("{}", fmt::join(went, joiner));
    if (refused.empty()) {
        co_return c.done("A test alert went to {where_to}. A real one says what is wrong and says so again when it is "
                         "over.",
                         {{"where_to", where_to}});
    }
    // A partial delivery still counts as done, with those that failed named beside those that were
    // reached.
    co_return c.done("A test alert went to {where_to}, and {refused} refused it. A real one says what is wrong and says "
                     "so again when it is over.",
                     {{"where_to", where_to}, {"refused", fmt::format("{}", fmt::join(refused, joiner))}});
}

}  // namespace

MailTyped typed_mail_server(const Arguments& args) {
    return {.host = args.text("mail_host"),
            .port = args.text("mail_port"),
            .user = args.text("mail_user"),
            .password = args.text("mail_password"),
            .from = args.text("mail_from"),
            .tls = args.text("mail_tls")};
}

// Reads no settings and writes nothing, so it can run before a transaction is open. The order of
// the tests decides which of several mistakes the user hears about.
std::variant<MailServer, ActionOutcome> check_mail_server(const ActionContext& c, const MailTyped& typed) {
    if (typed.host.empty() || typed.from.empty()) return c.refuse("A mail server and a sender, or nothing can be sent.");
    const auto server = read_mail_host(typed.host);
    if (!server) {
        return c.refuse(
            "The mail server is a host name or an address, with a port after a colon if it needs one, and nothing "
            "else: for example mail.example.com or 192.0.2.25:587.");
    }
    if (!is_tls_word(typed.tls)) return c.refuse("Encryption is by the port, STARTTLS, TLS or none.");
    // A port after the host stands for the port field; two different ports name no one server.
    if (!server->port.empty() && !typed.port.empty() && server->port != typed.port) {
        // The ports are compared as text, before either is read as a number: 587 and 0587 count as
        // different.
        return c.refuse("The mail server names port {named} and the port field {typed}: keep one of them.",
                        {{"named", server->port}, {"typed", typed.port}});
    }
    // The port after the host goes first, then the field. A host ending in ":465" with an empty
    // field gives 465, and with both empty read_mail_port falls back to 587.
    const auto port = read_mail_port(server->port.empty() ? std::string_view(typed.port) : server->port);
    if (!port) return c.refuse("The port is a number, usually 587.");
    if (!is_mail_address(typed.from)) return c.refuse("{from} is not a mail address.", {{"from", typed.from}});
    // The port is written back from the number, so the default is stored as "587" and not as an
    // empty text. The user name is taken as typed, without a check.
    return MailServer{
        .host = std::string(server->name),
        .port = std::to_string(*port),
        .user = typed.user,
        // An empty password keeps the stored one, and so does the mask it is shown as.
        .password = is_shown_secret(typed.password) ? std::string() : typed.password,
        .from = typed.from,
        .tls = typed.tls,
        .said = c.say("Mail goes out over {host} as {from} now.", {{"host", typed.host}, {"from", typed.from}}),
    };
}

void store_mail_server(pqxx::transaction_base& work, const MailServer& server) {
    write_setting(work, "mail_host", server.host);
    write_setting(work, "mail_port", server.port);
    write_setting(work, "mail_user", server.user);
    write_setting(work, "mail_from", server.from);
    write_setting(work, "mail_tls", server.tls);
    // Here empty means "keep", whereas an empty user or tls word above overwrites the stored one.
    // A stored password can therefore be replaced this way but not cleared.
    if (!server.password.empty()) write_setting(work, "mail_password", server.password);
}

ReportTyped typed_report(const Arguments& args) {
    return {.mail = args.text("report_mail"), .when = args.text("report_when"), .hour = args.text("report_hour")};
}

std::variant<ReportPlan, ActionOutcome> check_report(const ActionContext& c, const ReportTyped& typed) {
    // No choice at all is the same as "off", and it is stored as that word.
    std::string when = typed.when.empty() ? std::string("off") : typed.when;
    if (when != "off" && when != "daily" && when != "weekly") {
        return c.refuse("A report goes out daily, weekly or not at all.");
    }
    // Set beforehand, because an empty hour skips the parsing and keeps this default. Otherwise
    // "0" to "23" pass and "24" is refused.
    unsigned long long hour = default_report_hour;
    if (!typed.hour.empty() && !parse_unsigned(typed.hour, last_report_hour, hour)) {
        return c.refuse("The hour is a number from 0 to 23.");
    }
    // The addresses are checked and kept even when the report is off, since send_report_now and
    // test_alert use the same list.
    const std::vector<std::string> addresses = split_addresses(typed.mail);
    for (const auto& address : addresses) {
        if (!is_mail_address(address)) return c.refuse("{wrong} is not a mail address.", {{"wrong", address}});
    }
    if (when != "off" && addresses.empty()) {
        return c.refuse("Somebody has to receive it: an address, or two with a comma between.");
    }

    // The list is joined afresh from its parts, so it is stored with one uniform separator however
    // it was typed.
    ReportPlan plan{.to = fmt::format("{}", fmt::join(addresses, joiner)), .when = when, .hour = std::to_string(hour)};
    // Filled in after the plan is built, because the sentences quote its hour and addresses: hour
    // 7 reads as "7:00".
    plan.done = when == "off"     ? c.done("No report goes out by itself.")
                : when == "daily" ? c.done("Every day at {hour}:00, yesterday's calls go to {to}.",
                                           {{"hour", plan.hour}, {"to", plan.to}})
                                  : c.done("Every Monday at {hour}:00, the week's calls go to {to}.",
                                           {{"hour", plan.hour}, {"to", plan.to}});
    return plan;
}

// Writes all three values even for "off", so an emptied address list replaces the stored one.
void store_report(pqxx::transaction_base& work, const ReportPlan& plan) {
    write_setting(work, "report_mail", plan.to);
    write_setting(work, "report_when", plan.when);
    write_setting(work, "report_hour", plan.hour);
}

// Each entry pairs a handler with argument names. For mail.set and report.set the same names are
// read in typed_mail_server and typed_report, so renaming one means changing both places.
void add_mail_and_report_actions(ActionTable& table) {
    table["mail.set"] = {set_mail, {"mail_host", "mail_port", "mail_user", "mail_password", "mail_from", "mail_tls"}};
    table["mail.test"] = {test_mail, {"mail_test_to"}};
    table["report.set"] = {set_report, {"report_mail", "report_when", "report_hour"}};
    table["report.send"] = {send_report_now, {"calls_filter", "calls_queue", "calls_since", "calls_only"}};
    table["watch.test"] = {test_alert, {}};
}

}  // namespace quolix
