/*
 * Lets one TLS listener serve ordinary clients and answer ACME validation at the same time.
 * ChallengeBoard holds parsed challenge certificates by lower-case domain, guarded by a mutex
 * because handshakes may look while an order puts or removes entries. acme_context builds the
 * server context and hooks in two callbacks: choose_certificate runs on the client hello and picks
 * the certificate, then select_challenge_protocol settles the protocol. After the handshake,
 * is_challenge_handshake tells the caller which kind it was.
 */
#include "tls/acme_handshake.hpp"

#include <cstring>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "core/text.hpp"
#include "tls/tls_context.hpp"

namespace quolix::tls {

// Owns one reference to each object. The OpenSSL free functions accept null, so an entry that was
// only half filled is released correctly too.
struct ChallengeBoard::Entry {
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    ~Entry() {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

namespace {

namespace ssl = boost::asio::ssl;

// A configuration that keeps the board its callbacks look at alive as long as itself.
struct AcmeContext {
    // Declared before the context so that it is destroyed after it: the context's callback holds a
    // raw pointer to this board.
    std::shared_ptr<const ChallengeBoard> board;
    ssl::context context{ssl::context::tls_server};
};

// A two-byte big-endian length at the front of the bytes, moved past; none when too short.
std::optional<std::string_view> take_vector(std::string_view& bytes, std::size_t length_bytes) {
    if (bytes.size() < length_bytes) return std::nullopt;
    std::size_t length = 0;
    for (std::size_t i = 0; i < length_bytes; ++i) length = (length << 8) | static_cast<unsigned char>(bytes[i]);
    if (bytes.size() - length_bytes < length) return std::nullopt;
    std::string_view inside = bytes.substr(length_bytes, length);
    bytes.remove_prefix(length_bytes + length);
    return inside;
}

// The view points into OpenSSL's copy of the client hello and is good only during the callback. An
// absent extension gives an empty view, from which take_vector then reads nothing.
std::string_view extension(SSL* connection, unsigned type) {
    const unsigned char* data = nullptr;
    std::size_t length = 0;
    if (SSL_client_hello_get0_ext(connection, type, &data, &length) != 1) return {};
    return {reinterpret_cast<const char*>(data), length};
}

// The host name of the client's server_name extension; empty when it names none.
std::string_view offered_name(SSL* connection) {
    std::string_view bytes = extension(connection, TLSEXT_TYPE_server_name);
    auto list = take_vector(bytes, 2);
    while (list && !list->empty()) {
        const auto type = static_cast<unsigned char>(list->front());
        list->remove_prefix(1);
        auto name = take_vector(*list, 2);
        if (!name) return {};
        if (type == TLSEXT_NAMETYPE_host_name) return *name;
    }
    return {};
}

// True if the challenge protocol stands anywhere in the client's list, compared byte for byte. A
// malformed list counts as not offering it, unless the name was already found before the broken
// entry.
bool offers_challenge_protocol(SSL* connection) {
    std::string_view bytes = extension(connection, TLSEXT_TYPE_application_layer_protocol_negotiation);
    auto list = take_vector(bytes, 2);
    while (list && !list->empty()) {
        auto protocol = take_vector(*list, 1);
        if (!protocol) return false;
        if (*protocol == challenge_protocol) return true;
    }
    return false;
}

bool equal_names(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Runs before OpenSSL settles on a certificate, so one set on the connection here overrides the
// context's for this handshake alone. A challenge for a name not on the board is refused instead
// of falling back to the ordinary certificate.
int choose_certificate(SSL* connection, int* alert, void* argument) {
    const auto& board = *static_cast<const ChallengeBoard*>(argument);
    if (offers_challenge_protocol(connection)) {
        const auto entry = board.find(to_lower_ascii(offered_name(connection)));
        if (!entry) {
            *alert = SSL_AD_UNRECOGNIZED_NAME;
            return SSL_CLIENT_HELLO_ERROR;
        }
        // The certificate goes first: setting one drops a held key that doesn't match it, while
        // setting a key that doesn't match the held certificate fails. The connection takes its
        // own references, so the entry may leave the board afterwards.
        if (SSL_use_certificate(connection, entry->certificate) != 1 || SSL_use_PrivateKey(connection, entry->key) != 1) {
            // Errors left in the thread's queue could be taken for the failure of another
            // connection served by the same thread.
            ERR_clear_error();
            *alert = SSL_AD_INTERNAL_ERROR;
            return SSL_CLIENT_HELLO_ERROR;
        }
        return SSL_CLIENT_HELLO_SUCCESS;
    }
    if (SSL_get_certificate(connection) == nullptr) {
        // No certificate is held yet: only this handshake fails.
        *alert = SSL_AD_HANDSHAKE_FAILURE;
        return SSL_CLIENT_HELLO_ERROR;
    }
    return SSL_CLIENT_HELLO_SUCCESS;
}

// Ordinary connections get no protocol; a challenge handshake gets the challenge protocol.
int select_challenge_protocol(SSL*, const unsigned char** out, unsigned char* out_length, const unsigned char* offered,
                    unsigned int offered_length, void*) {
    // ALPN wire form: the length byte 10, then the ten characters of the protocol name.
    static constexpr unsigned char wire[] = {10, 'a', 'c', 'm', 'e', '-', 't', 'l', 's', '/', '1'};
    unsigned char* chosen = nullptr;
    // The return value has to be checked because the function sets its output even when the lists
    // share nothing. In that case the handshake goes on without a protocol, so a client offering
    // only "h2" still connects.
    if (SSL_select_next_proto(&chosen, out_length, wire, sizeof wire, offered, offered_length) !=
        OPENSSL_NPN_NEGOTIATED)
        return SSL_TLSEXT_ERR_NOACK;
    *out = chosen;
    return SSL_TLSEXT_ERR_OK;
}

}  // namespace

// Parses before taking the lock, so handshakes wait only for the map update, and a PEM that can't
// be read throws with the board unchanged. A second put for the same domain replaces the first.
void ChallengeBoard::put(const std::string& domain, const ChallengeCertificate& certificate) {
    auto entry = std::make_shared<Entry>();
    BIO* cert_bio = BIO_new_mem_buf(certificate.certificate_pem.data(), static_cast<int>(certificate.certificate_pem.size()));
    entry->certificate = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
    BIO_free(cert_bio);
    BIO* key_bio = BIO_new_mem_buf(certificate.key_pem.data(), static_cast<int>(certificate.key_pem.size()));
    entry->key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    BIO_free(key_bio);
    if (!entry->certificate || !entry->key) {
        ERR_clear_error();
        throw std::runtime_error("the challenge certificate could not be read back");
    }
    std::lock_guard lock(mutex_);
    entries_[to_lower_ascii(domain)] = std::move(entry);
}

// Removes only the board's reference; a handshake that already found the entry keeps it alive
// until it is done. An unknown domain is no error.
void ChallengeBoard::take_down(const std::string& domain) {
    std::lock_guard lock(mutex_);
    entries_.erase(to_lower_ascii(domain));
}

std::shared_ptr<const ChallengeBoard::Entry> ChallengeBoard::find(std::string_view domain) const {
    std::lock_guard lock(mutex_);
    for (const auto& [name, entry] : entries_) {
        if (equal_names(name, domain)) return entry;
    }
    return nullptr;
}

// Without a chain and key the context is still valid, and choose_certificate then turns ordinary
// handshakes away. With them, the chain is loaded before the key, and a key that doesn't belong to
// it is an error here rather than at the first handshake.
Result<std::shared_ptr<ssl::context>> acme_context(std::shared_ptr<const ChallengeBoard> board,
                                                   const std::optional<std::pair<std::string, std::string>>& chain_and_key) {
    auto holder = std::make_shared<AcmeContext>();
    holder->board = std::move(board);
    if (Status configured = configure_server(holder->context); !configured) return configured.error();
    SSL_CTX* native = holder->context.native_handle();
    // The callback gets the bare board pointer, which holder keeps valid. The const is cast away
    // only to fit the void* parameter and is restored inside the callback.
    SSL_CTX_set_client_hello_cb(native, choose_certificate, const_cast<ChallengeBoard*>(holder->board.get()));
    SSL_CTX_set_alpn_select_cb(native, select_challenge_protocol, nullptr);
    if (chain_and_key) {
        boost::system::error_code error;
        holder->context.use_certificate_chain(boost::asio::buffer(chain_and_key->first), error);
        if (!error) holder->context.use_private_key(boost::asio::buffer(chain_and_key->second), ssl::context::pem, error);
        if (error) return Error::io(error.message());
        if (SSL_CTX_check_private_key(native) != 1) {
            ERR_clear_error();
            return Error::io("the private key does not belong to the certificate");
        }
    }
    // Shares ownership of the whole holder while pointing at its context, so whoever keeps the
    // context also keeps the board.
    return std::shared_ptr<ssl::context>(holder, &holder->context);
}

// Meaningful only after the handshake; with no protocol chosen it compares an empty string and
// gives false.
bool is_challenge_handshake(SSL* connection) {
    const unsigned char* chosen = nullptr;
    unsigned int length = 0;
    SSL_get0_alpn_selected(connection, &chosen, &length);
    return std::string_view(reinterpret_cast<const char*>(chosen), chosen ? length : 0) == challenge_protocol;
}

}  // namespace quolix::tls
