#include "support/curl_client.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include <curl/curl.h>

namespace quolix::testing {

std::string CurlReply::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return value;
    return {};
}

struct CurlClient::Impl {
    // One request with what has to outlive its easy handle: libcurl keeps pointers to the header
    // list and the body instead of copying them.
    struct Transfer {
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        std::string body;
        // How far on_read has got in `body`.
        std::size_t body_sent = 0;
        CurlReply reply;
        bool running = false;
    };

    std::uint16_t port;
    std::string cert;
    Offer offer;
    CURLM* multi = nullptr;
    // Held by pointer, because libcurl keeps the address of a Transfer for its callbacks and the
    // vector may move its elements as it grows. Nothing is erased, so a transfer's number stays
    // valid.
    std::vector<std::unique_ptr<Transfer>> transfers;

    // Returning anything other than the size given would make libcurl abort the transfer.
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
        static_cast<Transfer*>(user)->reply.body.append(data, size * count);
        return size * count;
    }

    // Hands out the body piece by piece; the 0 returned once it is used up tells libcurl that the
    // body ends. Ten bytes through a buffer of four go as 4, 4, 2 and then 0.
    static std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* user) {
        auto& t = *static_cast<Transfer*>(user);
        const std::size_t taken = std::min(size * count, t.body.size() - t.body_sent);
        std::memcpy(buffer, t.body.data() + t.body_sent, taken);
        t.body_sent += taken;
        return taken;
    }

    // libcurl passes one header line per call, the status line and the closing blank line among
    // them. The blank line has no colon; the status line is ruled out by its "HTTP/", since its
    // reason text could hold one.
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
        const std::string line(data, size * count);
        const auto colon = line.find(':');
        if (colon != std::string::npos && !line.starts_with("HTTP/")) {
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            std::string value = line.substr(colon + 1);
            const auto first = value.find_first_not_of(" \t");
            const auto last = value.find_last_not_of(" \t\r\n");
            // Cuts the blanks and the line end, so " b \r\n" becomes "b"; a value of blanks alone
            // becomes empty instead of reaching substr with npos.
            value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
            static_cast<Transfer*>(user)->reply.headers.emplace_back(std::move(name), std::move(value));
        }
        return size * count;
    }

    // Takes the result by value, since the message it comes from does not survive
    // curl_multi_remove_handle.
    void finish(Transfer& t, CURLcode code) {
        t.running = false;
        t.reply.finished = true;
        if (code != CURLE_OK) t.reply.error = curl_easy_strerror(code);
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        // Stays 0 when no response arrived, as after a failed handshake.
        t.reply.status = static_cast<unsigned>(status);
        long version = 0;
        curl_easy_getinfo(t.easy, CURLINFO_HTTP_VERSION, &version);
        t.reply.version = version == CURL_HTTP_VERSION_2_0 ? "2" : version == CURL_HTTP_VERSION_1_1 ? "1.1" : "?";
        curl_easy_getinfo(t.easy, CURLINFO_NUM_CONNECTS, &t.reply.new_connections);
        curl_multi_remove_handle(multi, t.easy);
    }

    void take_finished() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            for (auto& t : transfers)
                if (t->easy == message->easy_handle && t->running) finish(*t, message->data.result);
        }
    }
};

CurlClient::CurlClient(std::uint16_t port, std::string trusted_cert_pem, Offer offer)
    : impl_(std::make_unique<Impl>()) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    impl_->port = port;
    impl_->cert = std::move(trusted_cert_pem);
    impl_->offer = offer;
    impl_->multi = curl_multi_init();
    if (!impl_->multi) throw std::runtime_error("curl_multi_init failed");
    curl_multi_setopt(impl_->multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    // With a single connection allowed, HTTP/2 transfers share it as streams, while HTTP/1.1
    // transfers wait their turn on it.
    curl_multi_setopt(impl_->multi, CURLMOPT_MAX_HOST_CONNECTIONS, 1L);
}

CurlClient::~CurlClient() {
    // An easy handle leaves the multi handle before it is cleaned up, its header list is freed
    // only after it, and the multi handle goes last.
    for (auto& t : impl_->transfers) {
        if (t->running) curl_multi_remove_handle(impl_->multi, t->easy);
        curl_easy_cleanup(t->easy);
        curl_slist_free_all(t->headers);
    }
    curl_multi_cleanup(impl_->multi);
}

std::size_t CurlClient::start(const CurlRequest& request) {
    auto t = std::make_unique<Impl::Transfer>();
    t->easy = curl_easy_init();
    if (!t->easy) throw std::runtime_error("curl_easy_init failed");
    CURL* easy = t->easy;
    const std::string url = "https://127.0.0.1:" + std::to_string(impl_->port) + request.target;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // The blob struct is local to this call, so libcurl is told to copy the certificate.
    curl_blob blob{impl_->cert.data(), impl_->cert.size(), CURL_BLOB_COPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    // Drops the default certificate directory, which could otherwise vouch for a server too.
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    switch (impl_->offer) {
    case Offer::h2_and_http11:
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
        break;
    case Offer::http11:
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        break;
    case Offer::nothing:
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(easy, CURLOPT_SSL_ENABLE_ALPN, 0L);
        break;
    }
    // Waits to learn whether a connection still being opened can be shared, rather than opening
    // another.
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Impl::on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, Impl::on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
    if (request.method == "HEAD") {
        // Besides sending HEAD, this keeps libcurl from waiting for a body that the response only
        // announces by its length.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET" || !request.body.empty()) {
        t->body = request.body;
        // Any method with a body goes through libcurl's POST handling; CUSTOMREQUEST below then
        // changes only the method word, also for a GET that carries a body.
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        if (request.length_unsaid) {
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, Impl::on_read);
            curl_easy_setopt(easy, CURLOPT_READDATA, t.get());
        } else {
            // Points into the Transfer's own copy, because the caller's request may be gone before
            // the body is sent.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->body.data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
        }
        if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // No "Expect: 100-continue" pause: the body follows the header at once.
    t->headers = curl_slist_append(t->headers, "Expect:");
    for (const std::string& line : request.headers) t->headers = curl_slist_append(t->headers, line.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
    curl_multi_add_handle(impl_->multi, easy);
    t->running = true;
    impl_->transfers.push_back(std::move(t));
    return impl_->transfers.size() - 1;
}

// Checks `done` before the clock, so a condition that already holds succeeds even with a limit of
// zero.
bool CurlClient::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        int running = 0;
        curl_multi_perform(impl_->multi, &running);
        impl_->take_finished();
        // Looks again before polling, so that a condition just met does not cost a wait of up to
        // 50 ms.
        if (done()) break;
        curl_multi_poll(impl_->multi, nullptr, 0, 50, nullptr);
    }
    return true;
}

bool CurlClient::run_all(std::chrono::milliseconds limit) {
    return run_until(
        [&] {
            return std::none_of(impl_->transfers.begin(), impl_->transfers.end(),
                                [](const auto& t) { return t->running; });
        },
        limit);
}

// The reply keeps what had arrived and its `finished` stays false. An unknown number throws
// std::out_of_range.
void CurlClient::cancel(std::size_t transfer) {
    auto& t = *impl_->transfers.at(transfer);
    if (!t.running) return;
    curl_multi_remove_handle(impl_->multi, t.easy);
    t.running = false;
    // Let the client send what giving up the transfer takes.
    int running = 0;
    curl_multi_perform(impl_->multi, &running);
}

// The reference stays good while further transfers start, since a Transfer does not move.
const CurlReply& CurlClient::reply(std::size_t transfer) const { return impl_->transfers.at(transfer)->reply; }

std::vector<CurlReply> CurlClient::one_by_one(const std::vector<CurlRequest>& requests) {
    std::vector<CurlReply> replies;
    for (const CurlRequest& request : requests) {
        const std::size_t at = start(request);
        // Waits for the transfers started earlier as well. If the limit passes first, the reply is
        // copied with `finished` still false.
        run_all();
        replies.push_back(reply(at));
    }
    return replies;
}

}  // namespace quolix::testing
