#include "mail/send_mail.hpp"

#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

#include "mail/mail_headers.hpp"
#include "mail/mailbox.hpp"

namespace quolix {
namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
template <class T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The texts of a mail's lines end in CR LF on the wire.
std::string with_crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

bool is_token_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Reads a token at `at`; its length, 0 when there is none.
std::size_t token_length(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && is_token_character(text[end])) ++end;
    return end - at;
}

void skip_blanks(std::string_view text, std::size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
}

// The URL of the connection, built part by part so that the stored host can only ever be a host.
std::optional<std::string> make_url(CURLU* url, const MailSettings& settings, MailSecurity security) {
    std::string host = settings.host;
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    const std::string port = std::to_string(settings.port);
    for (auto [part, value] : {std::pair{CURLUPART_SCHEME, security == MailSecurity::implicit_tls ? "smtps" : "smtp"},
                               std::pair{CURLUPART_HOST, host.c_str()}, std::pair{CURLUPART_PORT, port.c_str()}}) {
        if (auto code = curl_url_set(url, part, value, 0); code != CURLUE_OK) {
            return fmt::format("{}: {}", settings.host, curl_url_strerror(code));
        }
    }
    return std::nullopt;
}

}  // namespace

MailSecurity choose_mail_security(std::string_view tls, std::uint16_t port, std::string_view user) {
    if (tls == "tls") return MailSecurity::implicit_tls;
    if (tls == "none") return MailSecurity::plain;
    if (!tls.empty()) return MailSecurity::starttls_required;
    if (port == 465) return MailSecurity::implicit_tls;
    if (port == 25 && user.empty()) return MailSecurity::plain;
    return MailSecurity::starttls_required;
}

bool is_media_type(std::string_view text) {
    std::size_t at = 0;
    std::size_t type = token_length(text, at);
    if (type == 0) return false;
    at += type;
    if (at >= text.size() || text[at] != '/') return false;
    ++at;
    std::size_t subtype = token_length(text, at);
    if (subtype == 0) return false;
    at += subtype;
    while (true) {
        skip_blanks(text, at);
        if (at == text.size()) return true;
        if (text[at] != ';') return false;
        ++at;
        skip_blanks(text, at);
        std::size_t name = token_length(text, at);
        if (name == 0) return false;
        at += name;
        if (at >= text.size() || text[at] != '=') return false;
        ++at;
        if (at < text.size() && text[at] == '"') {
            ++at;
            while (at < text.size() && text[at] != '"') {
                const unsigned char c = text[at];
                if (c < 0x20 || c == 0x7f) return false;
                at += text[at] == '\\' ? 2 : 1;
            }
            if (at >= text.size()) return false;
            ++at;
        } else {
            std::size_t value = token_length(text, at);
            if (value == 0) return false;
            at += value;
        }
    }
}

namespace {

// One sending on the calling thread; `timed_out` is set when the options' limit ended it.
std::optional<std::string> send_mail_timed(const MailSettings& settings, const OutgoingMail& mail,
                                           const MailOptions& options, bool& timed_out) {
    if (settings.host.empty() || settings.from.empty()) return "no mail server is set up";
    auto from = read_mailbox(settings.from);
    if (!from) return fmt::format("{} is not a mail address", settings.from);
    auto to = read_mailbox(mail.to);
    if (!to) return fmt::format("{} is not a mail address", mail.to);
    if (mail.attachment && !is_media_type(mail.attachment->content_type)) {
        return fmt::format("{} is not a kind of file", mail.attachment->content_type);
    }

    init_curl_once();
    CurlPtr<CURL> curl(curl_easy_init());
    CurlPtr<CURLU> url(curl_url());
    if (!curl || !url) return "the mail client could not be started";

    // The body: multipart/mixed even with the text alone.
    CurlPtr<curl_mime> mime(curl_mime_init(curl.get()));
    const std::string body = with_crlf(mail.body);
    curl_mimepart* text = curl_mime_addpart(mime.get());
    curl_mime_data(text, body.data(), body.size());
    curl_mime_type(text, "text/plain; charset=utf-8");
    curl_mime_encoder(text, "quoted-printable");
    if (mail.attachment) {
        curl_mimepart* file = curl_mime_addpart(mime.get());
        curl_mime_data(file, mail.attachment->bytes.data(), mail.attachment->bytes.size());
        curl_mime_type(file, mail.attachment->content_type.c_str());
        curl_mime_filename(file, mail.attachment->name.c_str());
        curl_mime_encoder(file, "base64");
    }

    CurlPtr<curl_slist> headers;
    for (const std::string& line :
         {"Date: " + mail_date(std::chrono::system_clock::now()), "From: " + mailbox_header(*from),
          "To: " + mailbox_header(*to), "Subject: " + header_text(mail.subject), std::string("MIME-Version: 1.0")}) {
        curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
        if (!longer) return "the mail client could not build the message";
        headers.release();
        headers.reset(longer);
    }
    CurlPtr<curl_slist> recipients(curl_slist_append(nullptr, ("<" + to->address + ">").c_str()));
    const std::string envelope_from = "<" + from->address + ">";

    const MailSecurity security = choose_mail_security(settings.tls, settings.port, settings.user);
    if (auto refused = make_url(url.get(), settings, security)) return refused;

    char error[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(handle, CURLOPT_CURLU, url.get());
    curl_easy_setopt(handle, CURLOPT_USE_SSL,
                     security == MailSecurity::plain ? static_cast<long>(CURLUSESSL_NONE)
                                                     : static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.ca_file.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, options.ca_file.c_str());
    if (!settings.user.empty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, settings.user.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, settings.password.c_str());
    }
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, envelope_from.c_str());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get());
    // The whole sending, connection included, within the bound; a fresh connection every time.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.limit.count()));
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);

    const CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_OK) return std::nullopt;
    if (code == CURLE_OPERATION_TIMEDOUT) {
        timed_out = true;
        return fmt::format("{} did not answer within two minutes", settings.host);
    }
    return error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(code));
}

}  // namespace

std::optional<std::string> send_mail_now(const MailSettings& settings, const OutgoingMail& mail,
                                         const MailOptions& options) {
    bool timed_out = false;
    return send_mail_timed(settings, mail, options, timed_out);
}

Task<std::optional<std::string>> send_mail(MailSettings settings, OutgoingMail mail, MailOptions options) {
    co_return co_await run_blocking([settings = std::move(settings), mail = std::move(mail),
                                     options = std::move(options)] { return send_mail_now(settings, mail, options); });
}

Task<MailAttempt> try_send_mail(MailSettings settings, OutgoingMail mail, MailOptions options) {
    co_return co_await run_blocking(
        [settings = std::move(settings), mail = std::move(mail), options = std::move(options)] {
            MailAttempt attempt;
            attempt.failure = send_mail_timed(settings, mail, options, attempt.timed_out);
            return attempt;
        });
}

}  // namespace quolix
