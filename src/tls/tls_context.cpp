#include "tls/tls_context.hpp"

#include <cstring>

#include <boost/asio/ssl/error.hpp>
#include <fmt/format.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "core/files.hpp"
#include "core/language.hpp"

namespace quolix::tls {
namespace {

namespace ssl = boost::asio::ssl;

// Certificate and key files are small; anything larger is not what an administrator meant.
constexpr std::size_t pem_file_limit = 1 << 20;

constexpr const char* tls12_suites =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* tls13_suites = "TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_128_GCM_SHA256";
constexpr const char* groups = "X25519:P-256:P-384";

// The protocols this server speaks, in ALPN's wire form and in the order it prefers them.
constexpr unsigned char served_protocols[] = {2, 'h', '2', 8, 'h', 't', 't', 'p', '/', '1', '.', '1'};

// Picks "h2" when the client offers it, else "http/1.1"; a client that offers only other
// protocols goes on without one rather than failing its handshake.
int select_served_protocol(SSL*, const unsigned char** out, unsigned char* out_length, const unsigned char* offered,
                    unsigned int offered_length, void*) {
    unsigned char* chosen = nullptr;
    if (SSL_select_next_proto(&chosen, out_length, served_protocols, sizeof served_protocols, offered,
                              offered_length) != OPENSSL_NPN_NEGOTIATED)
        return SSL_TLSEXT_ERR_NOACK;
    *out = chosen;
    return SSL_TLSEXT_ERR_OK;
}

// How many PEM blocks of the text carry a private key (any label ending in "PRIVATE KEY").
int count_private_keys(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return 0;
    int keys = 0;
    for (;;) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long length = 0;
        if (PEM_read_bio(bio, &name, &header, &data, &length) != 1) break;
        const std::size_t name_length = std::strlen(name);
        constexpr std::string_view suffix = "PRIVATE KEY";
        if (name_length >= suffix.size() && std::string_view(name + name_length - suffix.size()) == suffix) ++keys;
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
    }
    ERR_clear_error();
    BIO_free(bio);
    return keys;
}

}  // namespace

Status configure_server(ssl::context& context) {
    SSL_CTX* native = context.native_handle();
    context.set_options(ssl::context::default_workarounds | ssl::context::no_compression);
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    SSL_CTX_set_options(native, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    if (SSL_CTX_set_cipher_list(native, tls12_suites) != 1 || SSL_CTX_set_ciphersuites(native, tls13_suites) != 1 ||
        SSL_CTX_set1_groups_list(native, groups) != 1) {
        ERR_clear_error();
        return Error::io("the TLS library refused the cipher suites");
    }
    return Ok{};
}

Result<std::shared_ptr<ssl::context>> context_from_files(const std::string& cert_path, const std::string& key_path,
                                                        Language language) {
    const auto said = [language](std::string_view english, std::initializer_list<Placeholder> values = {}) {
        return Error::io(say(language, english, values));
    };
    const Result<std::string> cert = read_whole_file(cert_path, pem_file_limit);
    if (!cert) return said("the certificate file {file} could not be read", {{"file", cert_path}});
    const Result<std::string> key = read_whole_file(key_path, pem_file_limit);
    if (!key) {
        return said("the key file QUOLIX_TLS_KEY names could not be read ({why}): it must be readable by the user the "
                    "service runs as",
                    {{"why", key.error().text()}});
    }
    const int keys = count_private_keys(*key);
    if (keys == 0) return said("the key file holds no private key");
    if (keys > 1) return said("the key file holds more than one private key");

    auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
    SSL_CTX* native = context->native_handle();
    if (Status configured = configure_server(*context); !configured) return configured.error();
    SSL_CTX_set_alpn_select_cb(native, select_served_protocol, nullptr);

    boost::system::error_code error;
    context->use_certificate_chain(boost::asio::buffer(*cert), error);
    if (error) {
        return said("the certificate file {file} holds no usable certificate: {why}",
                    {{"file", cert_path}, {"why", error.message()}});
    }
    const Error mismatch = said("the private key does not belong to the certificate in {file}", {{"file", cert_path}});
    context->use_private_key(boost::asio::buffer(*key), ssl::context::pem, error);
    if (error && error.category() == boost::asio::error::get_ssl_category() &&
        ERR_GET_REASON(static_cast<unsigned long>(error.value())) == X509_R_KEY_VALUES_MISMATCH)
        return mismatch;
    if (error) return said("the key file holds no usable private key: {why}", {{"why", error.message()}});
    if (SSL_CTX_check_private_key(native) != 1) {
        ERR_clear_error();
        return mismatch;
    }
    return context;
}

}  // namespace quolix::tls
