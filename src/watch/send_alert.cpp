#include "watch/send_alert.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/alert_url.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "http_client/http_client.hpp"
#include "http_client/status_text.hpp"
#include "mail/send_mail.hpp"
#include "snapshot/mail_report.hpp"
#include "snapshot/statement.hpp"

namespace quolix {
namespace {

using Clock = std::chrono::steady_clock;

// Pieces of a URL shorter than this are left out of a text only where they stand as words.
constexpr std::size_t short_piece = 4;

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr const char* write_said_at_sql =
    "INSERT INTO settings (key, value) VALUES ('watch_said_at', to_char(now(), 'YYYY-MM-DD HH24:MI'))\n"
    "             ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value";

struct AlertTexts {
    std::string installation;
    std::string sentence;
    std::string subject;
    std::string body;
};

AlertTexts write_texts(const Alert& alert, std::string installation, Language language) {
    AlertTexts texts{.installation = std::move(installation), .sentence = alert_sentence(alert, language)};
    texts.subject = say(language, "quolix {installation}: {what}",
                        {{"installation", texts.installation}, {"what", alert_what(alert, language)}});
    texts.body = say(language,
                     "{sentence}\n\nThis is the phone system at {installation} saying so itself. Everything it watches "
                     "is on the overview, under What needs attention.",
                     {{"sentence", texts.sentence}, {"installation", texts.installation}});
    return texts;
}

// The mails, one address after another, each within what is left of the deadline.
Task<void> mail_everybody(MonotonicTime deadline, AppState& state, const AlertTexts& texts,
                          const AlertOptions& options, AlertDelivery& delivery) {
    const auto recipients = split_addresses((co_await read_setting(*state.db, "report_mail")).value_or(""));
    const MailSettings settings = co_await load_mail_settings(*state.db);
    if (settings.host.empty() || settings.from.empty()) co_return;
    // A mail that ran out of time had all the time that was left: none is left for the next one,
    // though the mail client's own clock may have given up a moment before the deadline.
    bool time_used_up = false;
    for (const auto& address : recipients) {
        delivery.tried = true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (time_used_up || left.count() <= 0) {
            print_err(fmt::format("watch     no patience left to say so to {} by mail", address));
            co_return;
        }
        delivery.mailed = true;
        OutgoingMail mail{.to = address, .subject = texts.subject, .body = texts.body, .attachment = std::nullopt};
        const MailAttempt attempt =
            co_await try_send_mail(settings, std::move(mail), MailOptions{.limit = left, .ca_file = options.mail_ca_file});
        if (!attempt.failure) {
            delivery.told.push_back(address);
        } else if (attempt.timed_out) {
            // The time left ran out while the mail was on its way: it is abandoned.
            print_err(fmt::format("watch     the mail server did not answer in time, so {} was not told", address));
            time_used_up = true;
        } else {
            print_err(fmt::format("watch     could not say so to {} by mail: {}", address, *attempt.failure));
        }
    }
}

Task<void> post_to_webhook(const Alert& alert, const AlertTexts& texts, Language language,
                           const AlertOptions& options, AlertDelivery& delivery) {
    const std::string url = co_await run_blocking([] { return read_alert_url(); });
    if (url.empty()) co_return;
    delivery.tried = true;
    const std::string body = build_alert_payload(alert, texts.installation, language).dump();
    // A client of its own for this one post: no connection lives on from one alert to the next.
    // Only the status counts, so a long answer is cut rather than taken for a failure.
    const http::HttpClient client(http::ClientSettings{.total_limit = options.webhook_limit,
                                                       .oversized = http::OversizedAnswer::keep_beginning});
    http::HttpRequest request{.method = "POST", .url = url, .headers = {{"Content-Type", "application/json"}}, .body = body};
    auto answer = co_await client.send(std::move(request));
    if (!answer) {
        print_err(fmt::format("watch     could not post the alert to {}: {}", strip_url_to_host(url),
                              leave_url_out(answer.error().text(), url)));
        co_return;
    }
    if (answer->status >= 200 && answer->status <= 299) {
        print_out("watch     posted the alert");
        delivery.posted = true;
        co_return;
    }
    print_err(fmt::format("watch     the webhook refused the alert: HTTP {}", http::describe_status(answer->status)));
}

// The pieces of a URL that must not reach a log line, longest first.
std::vector<std::string> secret_pieces(std::string_view url) {
    std::vector<std::string> pieces = {std::string(url)};
    std::string_view rest = url;
    if (auto scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    pieces.emplace_back(rest);
    const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view authority = rest.substr(0, authority_end);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userinfo = authority.substr(0, at);
        pieces.emplace_back(userinfo);
        const std::size_t colon = userinfo.find(':');
        pieces.emplace_back(userinfo.substr(0, colon));
        if (colon != std::string_view::npos) pieces.emplace_back(userinfo.substr(colon + 1));
    }
    const std::string_view after = rest.substr(authority_end);
    pieces.emplace_back(after);
    if (auto query = after.find_first_of("?#"); query != std::string_view::npos) {
        pieces.emplace_back(after.substr(0, query));
        pieces.emplace_back(after.substr(query + 1));
    }
    // The same pieces as the client may show them, with their percent escapes decoded.
    const std::size_t written = pieces.size();
    for (std::size_t i = 0; i < written; ++i) pieces.push_back(decode_hex_escapes(pieces[i], '%'));
    // A separator alone ("/", "?") is no secret, and leaving it out would only garble the text.
    std::erase_if(pieces, [](const std::string& piece) {
        return piece.empty() || piece.find_first_not_of("/?#:@") == std::string::npos;
    });
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return pieces;
}

}  // namespace

std::string leave_url_out(std::string text, std::string_view url) {
    for (const auto& piece : secret_pieces(url)) {
        if (piece.size() >= short_piece) {
            text = replace_all(std::move(text), piece, "");
            continue;
        }
        // A short piece (a user "a", a password "x") is left out where it stands as a word of its
        // own; anywhere else it would eat letters of the error's own words.
        for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at)) {
            const bool starts_word = at == 0 || !is_ascii_alnum(text[at - 1]);
            const std::size_t end = at + piece.size();
            const bool ends_word = end == text.size() || !is_ascii_alnum(text[end]);
            if (starts_word && ends_word) {
                text.erase(at, piece.size());
            } else {
                at = end;
            }
        }
    }
    return text;
}

Task<AlertDelivery> send_alert(MonotonicTime deadline, AppState& state, const Alert& alert, AlertOptions options) {
    const Language language = state.language;
    const AlertTexts texts = write_texts(alert, state.current_sip_domain(), language);
    print_out(fmt::format("watch     {}", texts.sentence));

    AlertDelivery delivery;
    co_await mail_everybody(deadline, state, texts, options, delivery);
    co_await post_to_webhook(alert, texts, language, options, delivery);

    if (!delivery.told.empty() || delivery.posted) {
        auto written = co_await state.db->run(
            [](pqxx::connection& connection) { run_statement(connection, write_said_at_sql); });
        if (!written) {
            print_err(fmt::format("watch     could not write down that it went out: {}", written.error().text()));
        }
    }
    co_return delivery;
}

}  // namespace quolix
