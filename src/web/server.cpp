#include "web/server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <fmt/format.h>

#include "core/connection_lanes.hpp"
#include "core/listen_address.hpp"
#include "core/log.hpp"
#include "core/quiet_trim.hpp"
#include "core/text.hpp"
#include "web/connection.hpp"

namespace quolix::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;
using boost::system::error_code;

constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

// Accept failures that concern one connection only, not the listener.
bool concerns_one_connection(const error_code& error) {
    return error == asio::error::connection_aborted || error == asio::error::connection_reset ||
           error == asio::error::interrupted || error == asio::error::try_again ||
           error == asio::error::would_block;
}

bool out_of_resources(const error_code& error) {
    return error == asio::error::no_descriptors || error == asio::error::no_buffer_space ||
           error == asio::error::no_memory || error == boost::system::errc::too_many_files_open_in_system;
}

// Ends a connection: no more writes, then read what the client still sends for a moment so that it
// reads the last answer rather than a reset, then close. Nothing is answered any more meanwhile, so
// the connection waits on its seat.
Task<void> close_gracefully(beast::tcp_stream& stream, const ConnectionTimes& times, Seats::Seat& seat) {
    error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream.expires_after(times.linger);
    {
        const Waiting waiting(&seat);
        std::array<char, 4096> scratch;
        for (;;) {
            auto [error, read] = co_await stream.async_read_some(asio::buffer(scratch), as_result);
            if (error) break;
        }
    }
    stream.socket().close(ignored);
}

}  // namespace

struct HttpServer::Listener {
    tcp::acceptor acceptor;
    ConnectionTimes times;
    std::shared_ptr<Seats> seats;
};

namespace {

// An IPv4 address on an IPv6 socket as IPv4.
asio::ip::address plain_address(asio::ip::address address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address;
}

// Whether a connection comes from this machine: its peer has the address it reached us on, as a
// program here that calls this machine's address (Asterisk's dial plan) has.
bool from_this_machine(const tcp::socket& socket) {
    error_code error;
    const tcp::endpoint local = socket.local_endpoint(error);
    if (error) return false;
    const tcp::endpoint remote = socket.remote_endpoint(error);
    if (error) return false;
    return plain_address(local.address()) == plain_address(remote.address());
}

}  // namespace

PeerInfo peer_of(const tcp::socket& socket, bool over_tls) {
    error_code error;
    const tcp::endpoint endpoint = socket.remote_endpoint(error);
    if (error) return PeerInfo{.over_tls = over_tls};
    return PeerInfo{.address = plain_address(endpoint.address()).to_string(), .port = endpoint.port(),
                    .over_tls = over_tls};
}

namespace {

// Binds and listens on the first of the address's endpoints that takes it; on failure `failure`
// holds the last error.
std::optional<tcp::acceptor> bind_first(const asio::any_io_executor& executor, std::string_view address_text,
                                        int backlog, error_code& failure) {
    const auto parts = split_listen_address(address_text);
    if (!parts) {
        failure = asio::error::invalid_argument;
        return std::nullopt;
    }
    tcp::resolver resolver(executor);
    const tcp::resolver::results_type found =
        resolver.resolve(parts->first, parts->second, tcp::resolver::numeric_service, failure);
    if (failure) return std::nullopt;
    if (found.empty()) {
        failure = asio::error::invalid_argument;
        return std::nullopt;
    }
    for (const auto& entry : found) {
        tcp::acceptor acceptor(executor);
        const tcp::endpoint endpoint = entry.endpoint();
        acceptor.open(endpoint.protocol(), failure);
        if (!failure) acceptor.set_option(asio::socket_base::reuse_address(true), failure);
        if (!failure) acceptor.bind(endpoint, failure);
        if (!failure) acceptor.listen(backlog, failure);
        if (!failure) return acceptor;
    }
    return std::nullopt;
}

// The text of a bind failure as HttpServer::bind gives it.
Error bind_error(std::string_view address_text, const error_code& failure) {
    if (!split_listen_address(address_text)) return Error::io("invalid socket address");
    if (failure == asio::error::invalid_argument) return Error::io("could not resolve to any address");
    return Error::io(failure.message());
}

// Plain HTTP on the accepted socket.
class PlainConnections final : public ConnectionKind {
public:
    Task<void> serve(tcp::socket socket, std::shared_ptr<const Router> router, ConnectionTimes times,
                     Seats::Seat& seat) const override {
        const PeerInfo peer = peer_of(socket, false);
        beast::tcp_stream stream(std::move(socket));
        try {
            co_await serve_connection(stream, *router, peer, times, &seat);
        } catch (const std::exception& e) {
            report_handler_failure(e.what());
        }
        co_await close_gracefully(stream, times, seat);
    }
};

// Serves one connection of the given kind while holding its seat; the seat is given back after
// the connection has closed its socket.
Task<void> serve_seated(std::shared_ptr<const ConnectionKind> kind, tcp::socket socket,
                        std::shared_ptr<const Router> router, ConnectionTimes times, Seats::Seat seat) {
    co_await kind->serve(std::move(socket), std::move(router), times, seat);
    // A connection's end frees its buffers (a TLS stream's, an HTTP/2 session's) after its last
    // request: work too, so that what it freed goes back at the next quiet look.
    note_memory_work();
}

}  // namespace

Result<tcp::acceptor> bind_listener(const asio::any_io_executor& executor, std::string_view address_text) {
    error_code failure;
    std::optional<tcp::acceptor> acceptor =
        bind_first(executor, address_text, asio::socket_base::max_listen_connections, failure);
    if (!acceptor) return bind_error(address_text, failure);
    return std::move(*acceptor);
}

Response no_place_answer() {
    return Response::text(503, "no place for this request now; ask again in a few seconds")
        .with_header("retry-after", std::to_string(seat_retry_seconds));
}

void report_handler_failure(std::string_view what) {
    print_err(fmt::format("WARNING   a request failed in its handler  {}", what));
}

HttpServer::HttpServer(std::shared_ptr<Listener> listener) : listener_(std::move(listener)) {}
HttpServer::HttpServer(HttpServer&&) noexcept = default;
HttpServer& HttpServer::operator=(HttpServer&&) noexcept = default;
HttpServer::~HttpServer() = default;

Result<HttpServer> HttpServer::bind(asio::any_io_executor executor, std::string_view address_text,
                                    ConnectionTimes times, SeatRules seats) {
    error_code failure;
    return bind(std::move(executor), address_text, asio::socket_base::max_listen_connections, failure, times,
                std::move(seats));
}

Result<HttpServer> HttpServer::bind(asio::any_io_executor executor, std::string_view address_text, int backlog,
                                    error_code& failure, ConnectionTimes times, SeatRules seats) {
    std::optional<tcp::acceptor> acceptor = bind_first(executor, address_text, backlog, failure);
    if (!acceptor) return bind_error(address_text, failure);
    return HttpServer(std::make_shared<Listener>(
        Listener{std::move(*acceptor), times, std::make_shared<Seats>(std::move(seats))}));
}

std::uint16_t HttpServer::local_port() const {
    error_code error;
    return listener_->acceptor.local_endpoint(error).port();
}

Task<Status> HttpServer::serve(std::shared_ptr<const Router> router, std::shared_ptr<const ConnectionKind> kind) {
    if (!kind) kind = std::make_shared<PlainConnections>();
    const std::shared_ptr<Listener> listener = listener_;
    const asio::any_io_executor executor = listener->acceptor.get_executor();
    for (;;) {
        // Each connection runs on a strand of its own: its reads, writes and handler never overlap.
        // In the service the strand is on a lane, a thread that runs the connection to its end.
        ConnectionLanes* lanes = connection_lanes();
        tcp::socket socket(asio::make_strand(lanes != nullptr ? lanes->next() : executor));
        auto [error] = co_await listener->acceptor.async_accept(socket, as_result);
        if (error) {
            if (concerns_one_connection(error)) continue;
            if (out_of_resources(error)) {
                print_err(fmt::format("WARNING   accepting connections  {}", error.message()));
                asio::steady_timer pause(executor, listener->times.accept_pause);
                co_await pause.async_wait(as_result);
                continue;
            }
            co_return Error::io(error.message());
        }
        std::optional<Seats::Seat> seat =
            listener->seats->take(socket.native_handle(), peer_of(socket, false).address, from_this_machine(socket));
        if (!seat) {
            error_code ignored;
            socket.close(ignored);
            continue;
        }
        asio::co_spawn(socket.get_executor(),
                       serve_seated(kind, std::move(socket), router, listener->times, std::move(*seat)),
                       asio::detached);
    }
}

}  // namespace quolix::web
