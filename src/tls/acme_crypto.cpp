/*
 * Wraps OpenSSL for the cryptographic steps of an ACME order, taking and giving plain strings,
 * JSON and PEM rather than OpenSSL objects, apart from the key handle itself. The account key is
 * described by public_jwk, condensed by jwk_thumbprint and used by sign_jws, while
 * certificate_request and challenge_certificate build the X.509 structures. Reading a PEM text
 * reports failure as a Result; making, signing or writing something throws std::runtime_error,
 * mostly with OpenSSL's own words. No state is shared between calls except OpenSSL's per-thread
 * error queue, which openssl_words empties.
 */
#include "tls/acme_crypto.hpp"

#include <array>
#include <ctime>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace quolix::tls {
namespace {

// A P-256 coordinate, and likewise each half of its signature, is a 256-bit number: 256 / 8 = 32
// bytes.
constexpr std::size_t coordinate_bytes = 32;

// Makes an OpenSSL free function part of the deleter's type, so the owning pointers below store no
// function pointer and release their object on every return or throw.
template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using Cert = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Request = std::unique_ptr<X509_REQ, Freer<X509_REQ, X509_REQ_free>>;
using Signature = std::unique_ptr<ECDSA_SIG, Freer<ECDSA_SIG, ECDSA_SIG_free>>;
using Digest = std::unique_ptr<EVP_MD_CTX, Freer<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Number = std::unique_ptr<BIGNUM, Freer<BIGNUM, BN_free>>;
using Names = std::unique_ptr<GENERAL_NAMES, Freer<GENERAL_NAMES, GENERAL_NAMES_free>>;
using Octets = std::unique_ptr<ASN1_OCTET_STRING, Freer<ASN1_OCTET_STRING, ASN1_OCTET_STRING_free>>;
using Object = std::unique_ptr<ASN1_OBJECT, Freer<ASN1_OBJECT, ASN1_OBJECT_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION, X509_EXTENSION_free>>;

// The last OpenSSL error's words, the queue emptied.
std::string openssl_words(std::string_view fallback) {
    // ERR_get_error takes the oldest queued entry. The rest is dropped so that it can't be
    // mistaken for the cause of a later failure on this thread.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return std::string(fallback);
    std::array<char, 256> text{};
    ERR_error_string_n(code, text.data(), text.size());
    return text.data();
}

// Copies the bytes out, because the memory that BIO_get_mem_data points to still belongs to the
// BIO and goes away with it.
std::string bio_text(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

// Gives the 32 raw digest bytes, not hex; callers encode them as they need.
std::string sha256(std::string_view bytes) {
    std::string digest(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
           reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

// The number as exactly `width` big-endian bytes.
std::string padded(const BIGNUM* number, std::size_t width) {
    std::string bytes(width, '\0');
    BN_bn2binpad(number, reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(width));
    return bytes;
}

// The affine x and y, each padded to 32 bytes: a coordinate that happens to begin with a zero byte
// must keep it, or the JSON Web Key and its thumbprint would come out different.
std::array<std::string, 2> public_point(const EVP_PKEY& key) {
    BIGNUM* x = nullptr;
    BIGNUM* y = nullptr;
    EVP_PKEY_get_bn_param(&key, OSSL_PKEY_PARAM_EC_PUB_X, &x);
    EVP_PKEY_get_bn_param(&key, OSSL_PKEY_PARAM_EC_PUB_Y, &y);
    // EVP_PKEY_get_bn_param allocates both numbers, so they get owners before the check below can
    // throw.
    Number own_x(x), own_y(y);
    if (!x || !y) throw std::runtime_error("the key has no public point");
    return {padded(x, coordinate_bytes), padded(y, coordinate_bytes)};
}

// The key type is checked first, since only an elliptic curve key has a group to name.
// "prime256v1" is OpenSSL's name for the curve also called P-256.
bool is_p256(const EVP_PKEY& key) {
    if (EVP_PKEY_get_base_id(&key) != EVP_PKEY_EC) return false;
    std::array<char, 64> group{};
    std::size_t length = 0;
    if (EVP_PKEY_get_utf8_string_param(&key, OSSL_PKEY_PARAM_GROUP_NAME, group.data(), group.size(), &length) != 1)
        return false;
    return std::string_view(group.data(), length) == "prime256v1";
}

// Reads the time as UTC through timegm, so the server's time zone plays no part. A time that can't
// be parsed gives 0, the same value as the start of 1970.
std::int64_t seconds_of(const ASN1_TIME* time) {
    std::tm parts{};
    if (ASN1_TIME_to_tm(time, &parts) != 1) return 0;
    return static_cast<std::int64_t>(timegm(&parts));
}

}  // namespace

void KeyFree::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

// Turns each three bytes into four characters of six bits. A remainder of one byte gives two
// characters and a remainder of two gives three, with no "=" after them: "a" becomes "YQ" and "ab"
// becomes "YWI". Empty input gives an empty string.
std::string base64url(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // The exact output length: 1, 2 and 3 bytes give 2, 3 and 4 characters.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned value = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out += alphabet[(value >> 18) & 63];
        out += alphabet[(value >> 12) & 63];
        out += alphabet[(value >> 6) & 63];
        out += alphabet[value & 63];
    }
    if (bytes.size() - i == 1) {
        // The lone byte sits at the top of the 24 bits, so the second character holds its last two
        // bits followed by four zero bits. For "a" (0x61) the two indexes are 24 and 16.
        const unsigned value = byte(i) << 16;
        out += alphabet[(value >> 18) & 63];
        out += alphabet[(value >> 12) & 63];
    } else if (bytes.size() - i == 2) {
        const unsigned value = (byte(i) << 16) | (byte(i + 1) << 8);
        out += alphabet[(value >> 18) & 63];
        out += alphabet[(value >> 12) & 63];
        out += alphabet[(value >> 6) & 63];
    }
    return out;
}

PrivateKey new_p256_key() {
    PrivateKey key(EVP_EC_gen("P-256"));
    if (!key) throw std::runtime_error(openssl_words("no P-256 key could be made"));
    return key;
}

// No cipher and no passphrase are passed, so the PEM text holds the private key unencrypted.
std::string key_to_pem(const EVP_PKEY& key) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), &key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw std::runtime_error(openssl_words("the key could not be written"));
    return bio_text(bio.get());
}

// Parses whichever kind of private key the PEM holds and then refuses all but P-256, because
// sign_jws and public_jwk rely on 32-byte coordinates.
Result<PrivateKey> key_from_pem(std::string_view pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    PrivateKey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key) return Error::io(openssl_words("no private key"));
    if (!is_p256(*key)) return Error::io("the key is no P-256 key");
    return key;
}

// jwk_thumbprint hashes exactly this object, so another member here, even an optional one, would
// change the thumbprint.
nlohmann::json public_jwk(const EVP_PKEY& key) {
    const auto [x, y] = public_point(key);
    return nlohmann::json{{"crv", "P-256"}, {"kty", "EC"}, {"x", base64url(x)}, {"y", base64url(y)}};
}

// The hash is encoded from its raw 32 bytes, which makes 43 characters.
std::string jwk_thumbprint(const EVP_PKEY& key) {
    // nlohmann::json keeps object members sorted and dump() writes no blanks: the canonical form.
    return base64url(sha256(public_jwk(key).dump()));
}

// The signature covers the two encoded parts joined by a dot. The same strings then go into the
// result, because a header serialized a second time would have to match byte for byte to verify.
std::string sign_jws(const EVP_PKEY& key, const nlohmann::json& protected_header, std::string_view payload) {
    const std::string protected_part = base64url(protected_header.dump());
    const std::string payload_part = base64url(payload);
    const std::string signing_input = protected_part + "." + payload_part;

    Digest digest(EVP_MD_CTX_new());
    std::size_t length = 0;
    // With a null output buffer EVP_DigestSign signs nothing and only reports the largest size a
    // signature can have.
    if (!digest ||
        EVP_DigestSignInit(digest.get(), nullptr, EVP_sha256(), nullptr, const_cast<EVP_PKEY*>(&key)) != 1 ||
        EVP_DigestSign(digest.get(), nullptr, &length,
                       reinterpret_cast<const unsigned char*>(signing_input.data()), signing_input.size()) != 1)
        throw std::runtime_error(openssl_words("the request could not be signed"));
    // The buffer has that largest size, but DER drops leading zeros, so a signature is often
    // shorter. The second call sets length to the bytes actually written, and only those are
    // parsed.
    std::string der(length, '\0');
    if (EVP_DigestSign(digest.get(), reinterpret_cast<unsigned char*>(der.data()), &length,
                       reinterpret_cast<const unsigned char*>(signing_input.data()), signing_input.size()) != 1)
        throw std::runtime_error(openssl_words("the request could not be signed"));
    // OpenSSL signs in DER; JWS wants r and s as two fixed-width numbers.
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    Signature signature(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(length)));
    if (!signature) throw std::runtime_error(openssl_words("the signature could not be read back"));
    // Padding keeps the border between r and s at byte 32 whatever their values. The 64 bytes
    // become 86 base64url characters.
    const std::string raw = padded(ECDSA_SIG_get0_r(signature.get()), coordinate_bytes) +
                            padded(ECDSA_SIG_get0_s(signature.get()), coordinate_bytes);
    return nlohmann::json{{"protected", protected_part}, {"payload", payload_part}, {"signature", base64url(raw)}}
        .dump();
}

// Puts the domain in both the common name and the subject alternative name. The signature comes
// last because it covers the subject, the public key and the extensions; a change after it would
// make the request invalid.
std::string certificate_request(const EVP_PKEY& key, std::string_view domain) {
    Request request(X509_REQ_new());
    const std::string name(domain);
    X509_NAME* subject = request ? X509_REQ_get_subject_name(request.get()) : nullptr;
    if (!subject ||
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name.c_str()),
                                   -1, -1, 0) != 1 ||
        X509_REQ_set_pubkey(request.get(), const_cast<EVP_PKEY*>(&key)) != 1)
        throw std::runtime_error(openssl_words("the signing request could not be made"));
    const std::string alt = "DNS:" + name;
    STACK_OF(X509_EXTENSION)* extensions = sk_X509_EXTENSION_new_null();
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, alt.c_str());
    // After the push the stack owns the extension, and adding the stack to the request encodes its
    // contents. Both paths therefore free the stack together with its elements.
    if (!extensions || !san || sk_X509_EXTENSION_push(extensions, san) == 0 ||
        X509_REQ_add_extensions(request.get(), extensions) != 1) {
        sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
        throw std::runtime_error(openssl_words("the signing request could not be made"));
    }
    sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
    if (X509_REQ_sign(request.get(), const_cast<EVP_PKEY*>(&key), EVP_sha256()) <= 0)
        throw std::runtime_error(openssl_words("the signing request could not be signed"));
    // Given a null pointer, i2d_X509_REQ allocates the buffer itself, so it is copied and then
    // released with OPENSSL_free.
    unsigned char* der = nullptr;
    const int length = i2d_X509_REQ(request.get(), &der);
    if (length <= 0) throw std::runtime_error(openssl_words("the signing request could not be written"));
    std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return out;
}

// Makes a fresh key for each challenge, so the account key never appears in a handshake. The
// result goes back as PEM, which ChallengeBoard::put parses again.
ChallengeCertificate challenge_certificate(std::string_view domain, std::string_view key_authorization) {
    const PrivateKey key = new_p256_key();
    Cert cert(X509_new());
    if (!cert) throw std::runtime_error(openssl_words("no certificate could be made"));
    X509_set_version(cert.get(), X509_VERSION_3);
    std::array<unsigned char, 16> serial{};
    if (RAND_bytes(serial.data(), static_cast<int>(serial.size())) != 1)
        throw std::runtime_error(openssl_words("no serial number could be drawn"));
    // Clearing the top bit keeps the serial below 2^127, so its DER form needs no extra leading
    // zero byte and stays within 16 bytes.
    serial[0] &= 0x7f;
    Number serial_number(BN_bin2bn(serial.data(), static_cast<int>(serial.size()), nullptr));
    BN_to_ASN1_INTEGER(serial_number.get(), X509_get_serialNumber(cert.get()));
    // Starting an hour in the past lets a peer whose clock runs somewhat behind still see the
    // certificate as valid; it ends seven days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
    const std::string name(domain);
    X509_NAME* subject = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name.c_str()), -1,
                               -1, 0);
    // Issuer equals subject, and the signature below uses the certificate's own key: that makes it
    // self-signed.
    X509_set_issuer_name(cert.get(), subject);
    X509_set_pubkey(cert.get(), key.get());

    const std::string alt = "DNS:" + name;
    Extension san(X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, alt.c_str()));
    if (!san || X509_add_ext(cert.get(), san.get(), -1) != 1)
        throw std::runtime_error(openssl_words("the challenge certificate could not name the domain"));

    // acmeIdentifier: an OCTET STRING of the digest, itself DER-encoded as the extension's value.
    const std::string digest = sha256(key_authorization);
    Octets inner(ASN1_OCTET_STRING_new());
    ASN1_OCTET_STRING_set(inner.get(), reinterpret_cast<const unsigned char*>(digest.data()),
                          static_cast<int>(digest.size()));
    unsigned char* der = nullptr;
    // The 32-byte digest becomes 34 bytes here: tag 0x04, length 0x20, then the digest. Those 34
    // bytes are the content of the outer octet string, so leaving out either layer would give an
    // extension that a validator can't decode.
    const int der_length = i2d_ASN1_OCTET_STRING(inner.get(), &der);
    Octets value(ASN1_OCTET_STRING_new());
    ASN1_OCTET_STRING_set(value.get(), der, der_length);
    OPENSSL_free(der);
    Object oid(OBJ_txt2obj("1.3.6.1.5.5.7.1.31", 1));
    // The 1 marks the extension as critical.
    Extension identifier(X509_EXTENSION_create_by_OBJ(nullptr, oid.get(), 1, value.get()));
    if (!identifier || X509_add_ext(cert.get(), identifier.get(), -1) != 1)
        throw std::runtime_error(openssl_words("the challenge certificate could not carry its digest"));

    // Signing must follow the last change to the certificate, as the signature covers the names,
    // dates, key and extensions.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        throw std::runtime_error(openssl_words("the challenge certificate could not be signed"));
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert.get());
    return ChallengeCertificate{.certificate_pem = bio_text(bio.get()), .key_pem = key_to_pem(*key)};
}

// Only the first PEM block that holds a certificate is read, so for a chain that begins with its
// own certificate the answer is about that one and not about the issuers after it.
Result<CertificateLife> certificate_life(std::string_view pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Cert cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!cert) return Error::io(openssl_words("no certificate"));
    Number serial(ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert.get()), nullptr));
    char* hex = serial ? BN_bn2hex(serial.get()) : nullptr;
    // The serial is copied into a std::string here, before the OpenSSL buffer is freed. It stays
    // empty if the number could not be converted.
    CertificateLife life{.not_before = seconds_of(X509_get0_notBefore(cert.get())),
                         .not_after = seconds_of(X509_get0_notAfter(cert.get())),
                         .serial = hex ? hex : ""};
    OPENSSL_free(hex);
    return life;
}

}  // namespace quolix::tls
