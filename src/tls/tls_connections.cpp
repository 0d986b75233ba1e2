#include "tls/tls_connections.hpp"

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include "web/connection.hpp"

namespace quolix::tls {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;

constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

class TlsConnections final : public web::ConnectionKind {
public:
    explicit TlsConnections(std::shared_ptr<const CertificateSource> source) : source_(std::move(source)) {}

    Task<void> serve(tcp::socket socket, std::shared_ptr<const web::Router> router,
                     web::ConnectionTimes times) const override {
        const web::PeerInfo peer = web::peer_of(socket, true);
        // The configuration stays alive as long as this connection, whatever the source does.
        const std::shared_ptr<asio::ssl::context> context = source_->current();
        beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), *context);
        beast::get_lowest_layer(stream).expires_after(times.read);
        auto [handshake] = co_await stream.async_handshake(asio::ssl::stream_base::server, as_result);
        if (!handshake) {
            try {
                co_await web::serve_connection(stream, *router, peer, times);
            } catch (const std::exception& e) {
                web::report_handler_failure(e.what());
            }
            // Say goodbye inside TLS, but wait no longer than a closing plain connection would.
            beast::get_lowest_layer(stream).expires_after(times.linger);
            co_await stream.async_shutdown(as_result);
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
