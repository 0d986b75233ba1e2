#pragma once
// A bare HTTP/2 client over TLS on 127.0.0.1 for tests that behave as a hostile client would:
// many streams at once, bodies that never end, answers that are never read. Driven by hand with
// pump(), so that many connections can be kept busy from one thread.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <nghttp2/nghttp2.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quolix::testing {

struct H2Options {
    // The window the server may fill on each stream; 0: the client takes no answer's body.
    std::uint32_t stream_window = 65'535;
    // The window the server may fill on the connection as a whole.
    std::int32_t connection_window = 65'535;
    // The loopback address the connection comes from; the system's choice when empty.
    std::string from;
};

class H2Client {
public:
    using Options = H2Options;

    // What became of one stream.
    struct Stream {
        unsigned status = 0;
        std::map<std::string, std::string> headers;  // of the answer, besides its status
        std::string body;
        bool closed = false;
        std::uint32_t error = 0;  // the code of a reset, 0 when it ended cleanly
    };

    H2Client(std::uint16_t port, Options options = {}) : options_(options) {
        tls_ = SSL_CTX_new(TLS_client_method());
        const unsigned char h2[] = {2, 'h', '2'};
        SSL_CTX_set_alpn_protos(tls_, h2, sizeof h2);
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (!options_.from.empty()) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            if (::inet_pton(AF_INET, options_.from.c_str(), &source.sin_addr) != 1 ||
                ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0)
                throw std::runtime_error("bind failed");
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("connect failed");
        ssl_ = SSL_new(tls_);
        SSL_set_fd(ssl_, fd_);
        if (SSL_connect(ssl_) != 1) throw std::runtime_error("TLS handshake failed");
        const unsigned char* chosen = nullptr;
        unsigned int length = 0;
        SSL_get0_alpn_selected(ssl_, &chosen, &length);
        if (std::string(reinterpret_cast<const char*>(chosen), chosen ? length : 0) != "h2")
            throw std::runtime_error("the server did not choose h2");

        nghttp2_session_callbacks* callbacks = nullptr;
        nghttp2_session_callbacks_new(&callbacks);
        nghttp2_session_callbacks_set_on_header_callback(callbacks, on_header);
        nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, on_data);
        nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, on_close);
        nghttp2_session_client_new(&session_, callbacks, this);
        nghttp2_session_callbacks_del(callbacks);
        const nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, options_.stream_window}};
        nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings, 1);
        nghttp2_session_set_local_window_size(session_, NGHTTP2_FLAG_NONE, 0, options_.connection_window);
        const int flags = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &flags, sizeof flags);
    }

    ~H2Client() {
        nghttp2_session_del(session_);
        SSL_free(ssl_);
        ::close(fd_);
        SSL_CTX_free(tls_);
    }

    H2Client(const H2Client&) = delete;
    H2Client& operator=(const H2Client&) = delete;

    // Starts a request; `body_bytes` of body are sent as the windows allow, and the body ends
    // only when `ends` says so. Gives the stream's id.
    std::int32_t start(const std::string& method, const std::string& path, std::size_t body_bytes = 0,
                       bool ends = true, std::vector<std::pair<std::string, std::string>> extra = {}) {
        std::vector<std::pair<std::string, std::string>> lines = {
            {":method", method}, {":scheme", "https"}, {":authority", "127.0.0.1"}, {":path", path}};
        for (auto& line : extra) lines.push_back(std::move(line));
        std::vector<nghttp2_nv> fields;
        for (auto& [name, value] : lines) {
            fields.push_back({reinterpret_cast<std::uint8_t*>(name.data()), reinterpret_cast<std::uint8_t*>(value.data()),
                              name.size(), value.size(), NGHTTP2_NV_FLAG_NONE});
        }
        const bool has_body = body_bytes > 0 || !ends;
        nghttp2_data_provider provider{};
        provider.read_callback = read_body;
        const std::int32_t id =
            nghttp2_submit_request(session_, nullptr, fields.data(), fields.size(), has_body ? &provider : nullptr, this);
        if (id < 0) throw std::runtime_error("the request could not be submitted");
        streams_[id];
        bodies_[id] = Body{body_bytes, ends};
        return id;
    }

    // Sends what the session has to send and takes in what arrives within `wait`; the bytes that
    // moved either way, or -1 once the connection is gone.
    long pump(std::chrono::milliseconds wait) {
        if (gone_) return -1;
        long moved = 0;
        for (;;) {
            const std::uint8_t* data = nullptr;
            const ssize_t length = nghttp2_session_mem_send(session_, &data);
            if (length <= 0) break;
            if (SSL_write(ssl_, data, static_cast<int>(length)) <= 0) {
                gone_ = true;
                return -1;
            }
            moved += length;
        }
        pollfd watched{fd_, POLLIN, 0};
        if (SSL_pending(ssl_) == 0 && ::poll(&watched, 1, static_cast<int>(wait.count())) <= 0) return moved;
        std::uint8_t buffer[16'384];
        const int read = SSL_read(ssl_, buffer, sizeof buffer);
        if (read <= 0) {
            gone_ = true;
            return moved > 0 ? moved : -1;
        }
        if (nghttp2_session_mem_recv(session_, buffer, static_cast<std::size_t>(read)) < 0) gone_ = true;
        return moved + read;
    }

    const Stream& stream(std::int32_t id) const { return streams_.at(id); }
    const std::map<std::int32_t, Stream>& streams() const { return streams_; }
    bool gone() const { return gone_; }

private:
    struct Body {
        std::size_t left = 0;
        bool ends = true;
    };

    static H2Client& self(void* user_data) { return *static_cast<H2Client*>(user_data); }

    static ssize_t read_body(nghttp2_session*, std::int32_t id, std::uint8_t* buffer, std::size_t length,
                             std::uint32_t* flags, nghttp2_data_source*, void* user_data) {
        Body& body = self(user_data).bodies_[id];
        const std::size_t taken = std::min(length, body.left);
        std::memset(buffer, 'x', taken);
        body.left -= taken;
        if (body.left == 0) {
            if (body.ends) *flags |= NGHTTP2_DATA_FLAG_EOF;
            else if (taken == 0) return NGHTTP2_ERR_DEFERRED;  // never resumed: the body never ends
        }
        return static_cast<ssize_t>(taken);
    }

    static int on_header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, std::size_t name_length,
                         const std::uint8_t* value, std::size_t value_length, std::uint8_t, void* user_data) {
        const std::string_view field(reinterpret_cast<const char*>(name), name_length);
        std::string text(reinterpret_cast<const char*>(value), value_length);
        Stream& stream = self(user_data).streams_[frame->hd.stream_id];
        if (field == ":status") stream.status = std::stoul(text);
        else stream.headers[std::string(field)] = std::move(text);
        return 0;
    }

    static int on_data(nghttp2_session*, std::uint8_t, std::int32_t id, const std::uint8_t* data, std::size_t length,
                       void* user_data) {
        self(user_data).streams_[id].body.append(reinterpret_cast<const char*>(data), length);
        return 0;
    }

    static int on_close(nghttp2_session*, std::int32_t id, std::uint32_t error, void* user_data) {
        Stream& s = self(user_data).streams_[id];
        s.closed = true;
        s.error = error;
        return 0;
    }

    Options options_;
    SSL_CTX* tls_ = nullptr;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
    nghttp2_session* session_ = nullptr;
    std::map<std::int32_t, Stream> streams_;
    std::map<std::int32_t, Body> bodies_;
    bool gone_ = false;
};

// Pumps every client until none has moved a byte for `quiet` (or `limit` has passed).
inline void pump_until_quiet(std::vector<std::unique_ptr<H2Client>>& clients, std::chrono::milliseconds quiet,
                             std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    auto last_moved = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < give_up && std::chrono::steady_clock::now() - last_moved < quiet) {
        for (auto& client : clients) {
            if (client->pump(std::chrono::milliseconds(5)) > 0) last_moved = std::chrono::steady_clock::now();
        }
    }
}

// Pumps every client until `done` holds (false) or `limit` has passed (true when it held).
template <class Done>
bool pump_until(std::vector<std::unique_ptr<H2Client>>& clients, Done done,
                std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= give_up) return false;
        for (auto& client : clients) client->pump(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace quolix::testing
