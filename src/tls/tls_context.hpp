#pragma once
// The TLS side of HTTPS: a server configuration built from a certificate file and a key file, and
// the source a handshake takes its configuration from.

#include <atomic>
#include <memory>
#include <string>

#include <boost/asio/ssl/context.hpp>

#include "core/language.hpp"
#include "core/result.hpp"

namespace quolix::tls {

// Where each handshake gets the certificate it presents. Fixed for certificate files; a source
// that renews certificates hands out the one it holds at the moment of the handshake.
class CertificateSource {
public:
    virtual ~CertificateSource() = default;
    virtual std::shared_ptr<boost::asio::ssl::context> current() const = 0;
};

// One configuration for every handshake.
class FixedCertificate final : public CertificateSource {
public:
    explicit FixedCertificate(std::shared_ptr<boost::asio::ssl::context> context) : context_(std::move(context)) {}
    std::shared_ptr<boost::asio::ssl::context> current() const override { return context_; }

private:
    std::shared_ptr<boost::asio::ssl::context> context_;
};

// The configuration handed to each handshake, swapped whole when a new certificate arrives (an
// order renewed, certificate files replaced): a handshake under way keeps the one it took.
class HeldCertificate final : public CertificateSource {
public:
    explicit HeldCertificate(std::shared_ptr<boost::asio::ssl::context> first) : context_(std::move(first)) {}
    std::shared_ptr<boost::asio::ssl::context> current() const override { return context_.load(); }
    void hold(std::shared_ptr<boost::asio::ssl::context> next) { context_.store(std::move(next)); }

private:
    std::atomic<std::shared_ptr<boost::asio::ssl::context>> context_;
};

// What every server configuration here shares: TLS 1.2 and 1.3, AEAD suites with forward secrecy
// only, the groups X25519, P-256 and P-384, no client certificates, no renegotiation.
Status configure_server(boost::asio::ssl::context& context);

// A server configuration presenting every certificate of the PEM file `cert_path` (in file order)
// with the one private key of the PEM file `key_path`: TLS 1.2 and 1.3, AEAD suites with forward
// secrecy only, the groups X25519, P-256 and P-384, no client certificates, and the application
// protocols "h2" then "http/1.1". Refuses, with a sentence that never names the key's path, files that
// cannot be read, hold no certificate, hold no or several private keys, or do not belong together.
// The sentences are in `language`, as the certificate state they end up in. Blocking: it reads
// both files.
Result<std::shared_ptr<boost::asio::ssl::context>> context_from_files(const std::string& cert_path,
                                                                      const std::string& key_path,
                                                                      Language language = Language::english);

}  // namespace quolix::tls
