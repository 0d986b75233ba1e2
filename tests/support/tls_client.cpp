#include "support/tls_client.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace quolix::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

TlsReply tls_request(std::uint16_t port, const std::string& trusted_cert_pem, const std::string& method,
                     const std::string& target, const std::vector<std::string>& offered_protocols,
                     const std::string& host, const std::string& body) {
    TlsReply reply;
    asio::io_context context;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.add_certificate_authority(asio::buffer(trusted_cert_pem));
    tls.set_verify_mode(asio::ssl::verify_peer);
    std::string wire;
    for (const std::string& protocol : offered_protocols) {
        wire.push_back(static_cast<char>(protocol.size()));
        wire += protocol;
    }
    if (!wire.empty())
        SSL_CTX_set_alpn_protos(tls.native_handle(), reinterpret_cast<const unsigned char*>(wire.data()),
                                static_cast<unsigned>(wire.size()));

    asio::ssl::stream<asio::ip::tcp::socket> stream(context, tls);
    boost::system::error_code error;
    stream.next_layer().connect({asio::ip::make_address("127.0.0.1"), port}, error);
    if (error) {
        reply.handshake_error = error.message();
        return reply;
    }
    const timeval limit{10, 0};
    setsockopt(stream.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(stream.next_layer().native_handle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    SSL_set1_host(stream.native_handle(), "127.0.0.1");
    stream.handshake(asio::ssl::stream_base::client, error);
    if (error) {
        reply.handshake_error = error.message();
        return reply;
    }
    reply.handshake_done = true;
    const unsigned char* chosen = nullptr;
    unsigned chosen_length = 0;
    SSL_get0_alpn_selected(stream.native_handle(), &chosen, &chosen_length);
    reply.protocol.assign(reinterpret_cast<const char*>(chosen), chosen_length);

    http::request<http::string_body> request{http::string_to_verb(method), target, 11};
    request.set(http::field::host, host);
    request.set(http::field::connection, "close");
    if (!body.empty()) request.set(http::field::content_type, "application/json");
    request.body() = body;
    request.prepare_payload();
    http::write(stream, request, error);
    if (error) return reply;
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response, error);
    if (error) return reply;
    reply.status = response.result_int();
    reply.body = response.body();
    return reply;
}

}  // namespace quolix::testing
