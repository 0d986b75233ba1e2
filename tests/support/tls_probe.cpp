#include "support/tls_probe.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace quolix::testing {

HandshakeSeen probe_handshake(std::uint16_t port, const std::string& server_name,
                              const std::vector<std::string>& offered_protocols) {
    HandshakeSeen seen;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval limit{.tv_sec = 10, .tv_usec = 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return seen;
    }
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    if (!server_name.empty()) SSL_set_tlsext_host_name(ssl, server_name.c_str());
    std::string wire;
    for (const auto& protocol : offered_protocols) {
        wire += static_cast<char>(protocol.size());
        wire += protocol;
    }
    if (!wire.empty())
        SSL_set_alpn_protos(ssl, reinterpret_cast<const unsigned char*>(wire.data()), static_cast<unsigned>(wire.size()));
    if (SSL_connect(ssl) == 1) {
        seen.done = true;
        const unsigned char* chosen = nullptr;
        unsigned length = 0;
        SSL_get0_alpn_selected(ssl, &chosen, &length);
        if (chosen) seen.protocol.assign(reinterpret_cast<const char*>(chosen), length);
        if (X509* peer = SSL_get1_peer_certificate(ssl)) {
            BIO* bio = BIO_new(BIO_s_mem());
            PEM_write_bio_X509(bio, peer);
            char* data = nullptr;
            const long size = BIO_get_mem_data(bio, &data);
            seen.certificate_pem.assign(data, static_cast<std::size_t>(size));
            BIO_free(bio);
            BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(peer), nullptr);
            char* hex = BN_bn2hex(serial);
            seen.serial = hex;
            OPENSSL_free(hex);
            BN_free(serial);
            X509_free(peer);
        }
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    SSL_CTX_free(context);
    ::close(fd);
    return seen;
}

}  // namespace quolix::testing
