#include "web/server.hpp"

#include <atomic>
#include <limits>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <fmt/format.h>

#include "core/listen_address.hpp"
#include "core/log.hpp"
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
// reads the last answer rather than a reset, then close.
Task<void> close_gracefully(beast::tcp_stream& stream, const ConnectionTimes& times) {
    error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream.expires_after(times.linger);
    std::array<char, 4096> scratch;
    for (;;) {
        auto [error, read] = co_await stream.async_read_some(asio::buffer(scratch), as_result);
        if (error) break;
    }
    stream.socket().close(ignored);
}

// Counts the open connections of one server; a Seat holds one place for the life of a connection.
class Seats {
public:
    explicit Seats(std::size_t capacity) : capacity_(capacity) {}

    class Seat {
    public:
        explicit Seat(std::shared_ptr<Seats> seats) : seats_(std::move(seats)) {}
        Seat(Seat&& other) noexcept : seats_(std::move(other.seats_)) {}
        Seat& operator=(Seat&&) = delete;
        ~Seat() {
            if (seats_) seats_->taken_.fetch_sub(1);
        }

    private:
        std::shared_ptr<Seats> seats_;
    };

    // A place for one more connection, or none when every place is taken. `beyond` takes one of
    // a few places past the capacity, for a connection that another one is making room for as it
    // ends.
    static std::optional<Seat> take(const std::shared_ptr<Seats>& seats, bool beyond = false) {
        const std::size_t capacity = beyond ? seats->capacity_ + seats->capacity_ / 8 + 1 : seats->capacity_;
        if (seats->taken_.fetch_add(1) >= capacity) {
            seats->taken_.fetch_sub(1);
            return std::nullopt;
        }
        return Seat(seats);
    }

    std::size_t capacity() const { return capacity_; }

private:
    const std::size_t capacity_;
    std::atomic<std::size_t> taken_{0};
};

// Says on standard error that connections are being turned away, at most once a minute.
void report_full(std::size_t capacity) {
    static std::atomic<std::int64_t> last_report{std::numeric_limits<std::int64_t>::min()};
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    std::int64_t last = last_report.load();
    if (last != std::numeric_limits<std::int64_t>::min() && now - last < 60) return;
    if (!last_report.compare_exchange_strong(last, now)) return;
    print_err(fmt::format("WARNING   {} connections are open, as many as the server keeps: new ones are closed at once",
                          capacity));
}

}  // namespace

struct HttpServer::Listener {
    tcp::acceptor acceptor;
    ConnectionTimes times;
    std::shared_ptr<Seats> seats;
    std::shared_ptr<UnfinishedHeaders> unfinished;
};

PeerInfo peer_of(const tcp::socket& socket, bool over_tls) {
    error_code error;
    const tcp::endpoint endpoint = socket.remote_endpoint(error);
    if (error) return PeerInfo{.over_tls = over_tls};
    asio::ip::address address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return PeerInfo{.address = address.to_string(), .port = endpoint.port(), .over_tls = over_tls};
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
                     UnfinishedHeaders::Mark& mark) const override {
        const PeerInfo peer = peer_of(socket, false);
        beast::tcp_stream stream(std::move(socket));
        try {
            co_await serve_connection(stream, *router, peer, times, &mark);
        } catch (const std::exception& e) {
            report_handler_failure(e.what());
        }
        co_await close_gracefully(stream, times);
    }
};

// Serves one connection of the given kind while holding its seat and its mark on the list of
// unfinished headers.
Task<void> serve_seated(std::shared_ptr<const ConnectionKind> kind, tcp::socket socket,
                        std::shared_ptr<const Router> router, ConnectionTimes times, Seats::Seat,
                        std::shared_ptr<UnfinishedHeaders> unfinished) {
    UnfinishedHeaders::Mark mark(std::move(unfinished), peer_of(socket, false).address, socket.native_handle());
    co_await kind->serve(std::move(socket), std::move(router), times, mark);
}

// How many unfinished headers one address may have: a quarter of the connections.
std::size_t unfinished_per_address(std::size_t max_connections) { return std::max<std::size_t>(max_connections / 4, 1); }

}  // namespace

Result<tcp::acceptor> bind_listener(const asio::any_io_executor& executor, std::string_view address_text) {
    error_code failure;
    std::optional<tcp::acceptor> acceptor =
        bind_first(executor, address_text, asio::socket_base::max_listen_connections, failure);
    if (!acceptor) return bind_error(address_text, failure);
    return std::move(*acceptor);
}

void report_handler_failure(std::string_view what) {
    print_err(fmt::format("WARNING   a request failed in its handler  {}", what));
}

HttpServer::HttpServer(std::shared_ptr<Listener> listener) : listener_(std::move(listener)) {}
HttpServer::HttpServer(HttpServer&&) noexcept = default;
HttpServer& HttpServer::operator=(HttpServer&&) noexcept = default;
HttpServer::~HttpServer() = default;

Result<HttpServer> HttpServer::bind(asio::any_io_executor executor, std::string_view address_text,
                                    ConnectionTimes times, std::size_t max_connections) {
    error_code failure;
    return bind(std::move(executor), address_text, asio::socket_base::max_listen_connections, failure, times,
                max_connections);
}

Result<HttpServer> HttpServer::bind(asio::any_io_executor executor, std::string_view address_text, int backlog,
                                    error_code& failure, ConnectionTimes times, std::size_t max_connections) {
    std::optional<tcp::acceptor> acceptor = bind_first(executor, address_text, backlog, failure);
    if (!acceptor) return bind_error(address_text, failure);
    return HttpServer(std::make_shared<Listener>(
        Listener{std::move(*acceptor), times, std::make_shared<Seats>(max_connections),
                 std::make_shared<UnfinishedHeaders>(unfinished_per_address(max_connections))}));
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
        tcp::socket socket(asio::make_strand(executor));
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
        // When every place is taken, the connection whose header has been unfinished longest
        // makes room.
        std::optional<Seats::Seat> seat = Seats::take(listener->seats);
        if (!seat && listener->unfinished->shut_oldest()) {
            if (std::optional<Seats::Seat> beyond = Seats::take(listener->seats, true)) seat.emplace(std::move(*beyond));
        }
        if (!seat) {
            report_full(listener->seats->capacity());
            error_code ignored;
            socket.close(ignored);
            continue;
        }
        asio::co_spawn(socket.get_executor(),
                       serve_seated(kind, std::move(socket), router, listener->times, std::move(*seat),
                                    listener->unfinished),
                       asio::detached);
    }
}

}  // namespace quolix::web
