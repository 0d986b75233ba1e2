#pragma once
// A small blocking HTTP/1.1 client for tests that talk to a served instance on 127.0.0.1: one
// request per connection ("connection: close"), the whole answer read, with a time limit.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quolix::testing {

struct HttpReply {
    int status = 0;  // 0 when nothing came back
    std::map<std::string, std::string> headers;  // names in lower case
    std::vector<std::string> set_cookies;  // every set-cookie line, in turn
    std::string body;

    std::optional<std::string> header(const std::string& name) const;
};

// `from`, when given, is the loopback address the connection comes from (any of 127.0.0.0/8).
HttpReply http_request(std::uint16_t port, const std::string& method, const std::string& target,
                       const std::map<std::string, std::string>& headers = {}, const std::string& body = "",
                       const std::string& from = "");

// A bare connection to 127.0.0.1 for tests that behave as a careless or hostile client would:
// headers without their body, bytes that never end, connections that only wait.
class RawConnection {
public:
    // Connects, from the loopback address `from` when given; connected() says whether that worked.
    explicit RawConnection(std::uint16_t port, const std::string& from = "");
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return fd_ >= 0; }
    // The socket, for waiting on many connections at once.
    int fd() const { return fd_; }
    // Sends every byte; false when the connection broke first.
    bool send(std::string_view bytes);
    // Reads until the server closes the connection or `limit` passes; true when it closed (an end
    // of stream or a reset). What it sent on the way is in received().
    bool closed_within(std::chrono::milliseconds limit);
    const std::string& received() const { return received_; }

private:
    int fd_ = -1;
    std::string received_;
};

// A port on 127.0.0.1 that nothing listens on at the moment of asking.
std::uint16_t free_port();

}  // namespace quolix::testing
