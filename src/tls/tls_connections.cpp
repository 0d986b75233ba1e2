#include "tls/tls_connections.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/ssl.hpp>

#include "tls/acme_handshake.hpp"
#include "tls/http2_connection.hpp"
#include "web/connection.hpp"

namespace quolix::tls {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;

constexpr auto as_tls_result = asio::as_tuple(asio::use_awaitable);

// Whether the handshake settled on HTTP/2; a client that offered no protocol speaks HTTP/1.1.
bool chose_http2(beast::ssl_stream<beast::tcp_stream>& stream) {
    const unsigned char* chosen = nullptr;
    unsigned int length = 0;
    SSL_get0_alpn_selected(stream.native_handle(), &chosen, &length);
    return std::string_view(reinterpret_cast<const char*>(chosen), chosen ? length : 0) == "h2";
}

// Waits until the socket has something to read; false when the client left or `limit` passed.
Task<bool> first_byte(tcp::socket& socket, std::chrono::milliseconds limit) {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(socket.get_executor(), limit);
    const auto first = co_await (socket.async_wait(tcp::socket::wait_read, as_tls_result) || timer.async_wait(as_tls_result));
    co_return first.index() == 0 && !std::get<0>(std::get<0>(first));
}

class TlsConnections final : public web::ConnectionKind {
public:
    explicit TlsConnections(std::shared_ptr<const CertificateSource> source) : source_(std::move(source)) {}

    Task<void> serve(tcp::socket socket, std::shared_ptr<const web::Router> router, web::ConnectionTimes times,
                     web::Seats::Seat& seat) const override {
        const web::PeerInfo peer = web::peer_of(socket, true);
        // The configuration stays alive as long as this connection, whatever the source does.
        const std::shared_ptr<asio::ssl::context> context = source_->current();
        beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), *context);
        beast::get_lowest_layer(stream).expires_after(times.read);
        // The connection waits until its handshake has ended, and may be shut meanwhile.
        bool arrived = false;
        boost::system::error_code handshake;
        {
            const web::Waiting waiting(&seat);
            arrived = co_await first_byte(beast::get_lowest_layer(stream).socket(), times.read);
            if (arrived) std::tie(handshake) = co_await stream.async_handshake(asio::ssl::stream_base::server, as_tls_result);
        }
        // A certificate authority checking a challenge only looks at the certificate.
        if (arrived && !handshake && !is_challenge_handshake(stream.native_handle())) {
            try {
                if (chose_http2(stream)) co_await serve_http2(stream, *router, peer, times, &seat);
                else co_await web::serve_connection(stream, *router, peer, times, &seat);
            } catch (const std::exception& e) {
                web::report_handler_failure(e.what());
            }
            // Say goodbye inside TLS, but wait no longer than a closing plain connection would;
            // nothing is answered any more meanwhile, so the connection waits on its seat.
            beast::get_lowest_layer(stream).expires_after(times.linger);
            const web::Waiting waiting(&seat);
            co_await stream.async_shutdown(as_tls_result);
        }
        beast::get_lowest_layer(stream).close();
    }

private:
    std::shared_ptr<const CertificateSource> source_;
};

}  // namespace

std::shared_ptr<const web::ConnectionKind> tls_connections(std::shared_ptr<const CertificateSource> source) {
    return std::make_shared<TlsConnections>(std::move(source));
}

}  // namespace quolix::tls
