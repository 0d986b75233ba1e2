#pragma once
// The HTTP server: one listener, one coroutine per connection, HTTP/1.1 with keep-alive, a time
// limit on every read and write, the listener's places shared among its clients (Seats). Serves
// one Router until the listener fails.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/system/error_code.hpp>

#include "core/result.hpp"
#include "core/runtime.hpp"
#include "web/router.hpp"
#include "web/seats.hpp"

namespace quolix::web {

// The time limits of a connection; tests shorten them.
struct ConnectionTimes {
    // The whole header of a request, and the wait for the next request on a kept-alive
    // connection: one deadline for all of it, however the bytes arrive.
    std::chrono::milliseconds read{30'000};
    // The body of a request must arrive within `body`, plus one second for every
    // `body_bytes_per_second` bytes that did arrive: a client sending at that rate or faster is
    // never cut off, one that drips is closed once `body` has passed.
    std::chrono::milliseconds body{30'000};
    std::uint64_t body_bytes_per_second = 65'536;
    // The same `body` on a door that asks nobody who sends it (signing in, the phone app's
    // events): its bodies are small, and a client that opens such requests and never sends their
    // bodies holds a connection for no more than this.
    std::chrono::milliseconds open_body{5'000};
    // Each write of a response or of one event.
    std::chrono::milliseconds write{30'000};
    // How long a closing connection keeps reading what the client still sends, so that the
    // client reads the last answer before the connection is gone.
    std::chrono::milliseconds linger{5'000};
    // The pause before accepting again after the process ran out of file descriptors.
    std::chrono::milliseconds accept_pause{1'000};
};

// How an accepted connection is served: plain HTTP, or HTTP inside TLS (connection.hpp).
class ConnectionKind;

class HttpServer {
public:
    // Binds "host:port" ("[::1]:8080" for an IPv6 address; port 0 lets the system choose). A name
    // is resolved and its addresses are tried in turn; the first that binds is used. When none
    // binds, the error is the last bind error's text; when the name resolves to no address,
    // "could not resolve to any address".
    static Result<HttpServer> bind(boost::asio::any_io_executor executor, std::string_view address_text,
                                   ConnectionTimes times = {}, SeatRules seats = {});

    // As above with the listen backlog given; when binding fails, `failure` holds the system's
    // error (invalid_argument for an address without a usable port or one that resolves to no
    // address), so that a caller can name the kind of failure.
    static Result<HttpServer> bind(boost::asio::any_io_executor executor, std::string_view address_text, int backlog,
                                   boost::system::error_code& failure, ConnectionTimes times = {},
                                   SeatRules seats = {});

    HttpServer(HttpServer&&) noexcept;
    HttpServer& operator=(HttpServer&&) noexcept;
    ~HttpServer();

    // The port the listener is bound to.
    std::uint16_t local_port() const;

    // Accepts connections and serves `router` on each, until accepting fails; gives that error.
    // Without a kind, connections speak plain HTTP.
    Task<Status> serve(std::shared_ptr<const Router> router, std::shared_ptr<const ConnectionKind> kind = nullptr);

private:
    struct Listener;
    explicit HttpServer(std::shared_ptr<Listener> listener);
    std::shared_ptr<Listener> listener_;
};

}  // namespace quolix::web
