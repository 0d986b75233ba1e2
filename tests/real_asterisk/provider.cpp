#include "real_asterisk/provider.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "real_asterisk/office.hpp"

namespace quolix::testing::real {
namespace {

constexpr const char* realm = "provider.test";

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string md5_hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string out;
    for (unsigned int i = 0; i < length; ++i) out += fmt::format("{:02x}", digest[i]);
    return out;
}

struct Message {
    std::string first_line;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, in order
};

// The long name of a header that may come in its compact form.
std::string long_name(const std::string& name) {
    static const std::map<std::string, std::string> compact = {
        {"v", "via"}, {"f", "from"}, {"t", "to"}, {"i", "call-id"}, {"m", "contact"}, {"l", "content-length"}};
    auto found = compact.find(name);
    return found == compact.end() ? name : found->second;
}

Message parse(const std::string& text) {
    Message message;
    std::size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 2;
        if (line.empty()) break;
        if (first) {
            message.first_line = line;
            first = false;
            continue;
        }
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        std::string name = lower(line.substr(0, colon));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        message.headers.emplace_back(long_name(name), value);
    }
    return message;
}

std::string first_header(const Message& message, const std::string& name) {
    for (const auto& [key, value] : message.headers) {
        if (key == name) return value;
    }
    return "";
}

// The fields of a Digest header: username="x", nc=00000001, …
std::map<std::string, std::string> digest_fields(std::string value) {
    std::map<std::string, std::string> fields;
    if (lower(value.substr(0, 7)) == "digest ") value.erase(0, 7);
    std::size_t at = 0;
    while (at < value.size()) {
        while (at < value.size() && (value[at] == ' ' || value[at] == ',')) ++at;
        std::size_t equals = value.find('=', at);
        if (equals == std::string::npos) break;
        std::string key = lower(value.substr(at, equals - at));
        at = equals + 1;
        std::string field;
        if (at < value.size() && value[at] == '"') {
            std::size_t close = value.find('"', at + 1);
            if (close == std::string::npos) close = value.size();
            field = value.substr(at + 1, close - at - 1);
            at = close + 1;
        } else {
            std::size_t comma = value.find(',', at);
            if (comma == std::string::npos) comma = value.size();
            field = value.substr(at, comma - at);
            at = comma;
        }
        fields[key] = field;
    }
    return fields;
}

// Whether the digest proves `user` with `secret` for this method and nonce.
bool proves(const std::map<std::string, std::string>& digest, const std::string& method, const std::string& user,
            const std::string& secret, const std::string& nonce) {
    auto get = [&](const char* key) {
        auto found = digest.find(key);
        return found == digest.end() ? std::string() : found->second;
    };
    if (get("username") != user || get("nonce") != nonce || get("realm") != realm) return false;
    std::string ha1 = md5_hex(fmt::format("{}:{}:{}", user, realm, secret));
    std::string ha2 = md5_hex(fmt::format("{}:{}", method, get("uri")));
    std::string expected =
        get("qop").empty()
            ? md5_hex(fmt::format("{}:{}:{}", ha1, nonce, ha2))
            : md5_hex(fmt::format("{}:{}:{}:{}:{}:{}", ha1, nonce, get("nc"), get("cnonce"), get("qop"), ha2));
    return get("response") == expected;
}

std::string response(const Message& request, const std::string& status, const std::string& extra = "",
                     const std::string& body = "") {
    std::string out = "SIP/2.0 " + status + "\r\n";
    for (const auto& [name, value] : request.headers) {
        if (name == "via") out += "Via: " + value + "\r\n";
    }
    out += "From: " + first_header(request, "from") + "\r\n";
    std::string to = first_header(request, "to");
    if (to.find(";tag=") == std::string::npos) to += ";tag=provider";
    out += "To: " + to + "\r\n";
    out += "Call-ID: " + first_header(request, "call-id") + "\r\n";
    out += "CSeq: " + first_header(request, "cseq") + "\r\n";
    out += extra;
    out += fmt::format("Content-Length: {}\r\n\r\n", body.size());
    return out + body;
}

// The answer of a customer who picks up: a 200 with the provider as the dialog's far end and audio
// in G.711 towards a port nobody listens on. Asterisk sends its audio there and hears none back,
// which holds a call for the 30 seconds before it gives up on silent media.
std::string picked_up(const Message& request, std::uint16_t port) {
    const std::string sdp = fmt::format(
        "v=0\r\no=provider 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
        "m=audio {} RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=sendrecv\r\n",
        port + 2);
    return response(request, "200 OK",
                    fmt::format("Contact: <sip:provider@127.0.0.1:{}>\r\nContent-Type: application/sdp\r\n", port),
                    sdp);
}

}  // namespace

std::string SipRequest::header(const std::string& name) const { return first_header(parse(text), lower(name)); }

Provider::Provider(std::string user, std::string secret)
    : user_(std::move(user)), secret_(std::move(secret)) {
    port_ = free_sip_port();
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        throw std::runtime_error("the provider could not bind its port");
    }
    thread_ = std::thread([this] { serve(); });
}

Provider::~Provider() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
}

std::vector<SipRequest> Provider::taken() const {
    std::lock_guard lock(mutex_);
    return taken_;
}

std::optional<SipRequest> Provider::wait_for(const std::string& method, const std::string& needle) const {
    std::optional<SipRequest> found;
    poll_until(
        [&] {
            for (const auto& request : taken()) {
                if (request.method == method && request.text.find(needle) != std::string::npos) {
                    found = request;
                    return true;
                }
            }
            return false;
        },
        15s);
    return found;
}

void Provider::answer_invites_with(std::string status) {
    std::lock_guard lock(mutex_);
    invite_status_ = std::move(status);
}

void Provider::serve() {
    char buffer[65536];
    while (!stop_) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n <= 0) continue;
        answer(std::string(buffer, static_cast<std::size_t>(n)), &from, length);
    }
}

void Provider::answer(const std::string& text, const void* from, unsigned from_length) {
    Message request = parse(text);
    if (request.first_line.rfind("SIP/2.0", 0) == 0) return;  // a response: nothing to answer
    std::size_t blank = request.first_line.find(' ');
    std::string method = request.first_line.substr(0, blank);
    std::string uri = request.first_line.substr(blank + 1, request.first_line.rfind(' ') - blank - 1);

    auto send = [&](const std::string& message) {
        ::sendto(fd_, message.data(), message.size(), 0, static_cast<const sockaddr*>(from), from_length);
    };
    auto keep = [&](const std::string& authorised) {
        std::lock_guard lock(mutex_);
        taken_.push_back(SipRequest{method, uri, text, authorised});
    };
    // Each challenge has a nonce of its own, good for one request: requests that run side by side
    // (a call and a registration) each answer their own.
    auto challenge = [&](const char* stale) {
        const std::string nonce = fmt::format("n{}-{}", ::getpid(), ++nonces_);
        open_nonces_.insert(nonce);
        return fmt::format("WWW-Authenticate: Digest realm=\"{}\", nonce=\"{}\", algorithm=MD5{}\r\n", realm, nonce,
                           stale);
    };

    if (method == "ACK") return;
    if (method == "OPTIONS" || method == "BYE" || method == "CANCEL") {
        send(response(request, "200 OK"));
        return;
    }
    if (method == "REGISTER" || method == "INVITE") {
        const std::string from_header = first_header(request, "from");
        const bool trunk = method == "INVITE" || from_header.find("sip:" + user_ + "@") != std::string::npos;
        if (!trunk) {
            // A phone of the provider's own: taken as it is.
            keep("");
            send(response(request, "200 OK",
                          fmt::format("Contact: {};expires=300\r\nExpires: 300\r\n", first_header(request, "contact"))));
            return;
        }
        std::string authorization = first_header(request, "authorization");
        if (authorization.empty()) {
            send(response(request, "401 Unauthorized", challenge("")));
            return;
        }
        auto digest = digest_fields(authorization);
        const std::string nonce = digest["nonce"];
        if (!open_nonces_.contains(nonce)) {
            // A nonce taken before, or never given: challenged again, as a provider does once its
            // nonce has run out.
            send(response(request, "401 Unauthorized", challenge(", stale=true")));
            return;
        }
        if (!proves(digest, method, user_, secret_, nonce)) {
            send(response(request, "403 Forbidden"));
            return;
        }
        // Each nonce is taken once: the next request is challenged afresh.
        open_nonces_.erase(nonce);
        keep(user_);
        if (method == "INVITE") {
            std::string status;
            {
                std::lock_guard lock(mutex_);
                status = invite_status_;
            }
            send(status == picks_up ? picked_up(request, port_) : response(request, status));
            return;
        }
        std::string expires = first_header(request, "expires");
        if (expires.empty()) expires = "300";
        send(response(request, "200 OK",
                      fmt::format("Contact: {};expires={}\r\nExpires: {}\r\n", first_header(request, "contact"), expires,
                                  expires)));
        return;
    }
    send(response(request, "405 Method Not Allowed", "Allow: REGISTER, INVITE, ACK, BYE, CANCEL, OPTIONS\r\n"));
}

}  // namespace quolix::testing::real
