#include "tls/acme_crypto.hpp"

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quolix::tls {
namespace {

// A P-256 key made for this test only; its JWK and thumbprint below were worked out apart from
// this code.
constexpr const char* example_key =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgjpsQnnGQmL+YBIff\n"
    "H1136cLA4vmhz0Ko+JwXKy2NYGihRANCAAQLVBvOGV55lf4eAKmbGyUKufKssuk6\n"
    "pCpx80WOIavsPAb3UoWQp7+f5tPx1ZHW4wiNT4z5cP0aunFnlxpkaMDS\n"
    "-----END PRIVATE KEY-----\n";

std::string from_base64url(std::string text) {
    for (char& c : text) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    while (text.size() % 4 != 0) text += '=';
    std::string out(text.size(), '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    out.resize(static_cast<std::size_t>(length) - std::count(text.end() - 2, text.end(), '='));
    return out;
}

TEST(AcmeCrypto, Base64urlHasNoPaddingAndTheUrlAlphabet) {
    EXPECT_EQ(base64url(""), "");
    EXPECT_EQ(base64url("f"), "Zg");
    EXPECT_EQ(base64url("fo"), "Zm8");
    EXPECT_EQ(base64url("foo"), "Zm9v");
    EXPECT_EQ(base64url("\xfb\xff\xbf"), "-_-_");
}

TEST(AcmeCrypto, ThumbprintOfAFixedKey) {
    auto key = key_from_pem(example_key);
    ASSERT_TRUE(key) << key.error().text();
    EXPECT_EQ(public_jwk(**key).dump(),
              R"({"crv":"P-256","kty":"EC","x":"C1QbzhleeZX-HgCpmxslCrnyrLLpOqQqcfNFjiGr7Dw",)"
              R"("y":"BvdShZCnv5_m0_HVkdbjCI1PjPlw_Rq6cWeXGmRowNI"})");
    EXPECT_EQ(jwk_thumbprint(**key), "-OOhSbWpEYb2OsnS6fO4idV3P-g3lEswuH8Ei9w-GMo");
    EXPECT_TRUE(key_from_pem(key_to_pem(**key)));
    EXPECT_FALSE(key_from_pem("not a key"));
}

TEST(AcmeCrypto, AJwsIsAnEs256SignatureOpenSslAccepts) {
    const PrivateKey key = new_p256_key();
    const nlohmann::json header{{"alg", "ES256"}, {"nonce", "n1"}, {"url", "https://ca.test/new-order"}};
    for (const std::string& payload : {std::string(R"({"identifiers":[]})"), std::string()}) {
        const auto jws = nlohmann::json::parse(sign_jws(*key, header, payload));
        EXPECT_EQ(nlohmann::json::parse(from_base64url(jws["protected"])), header);
        EXPECT_EQ(from_base64url(jws["payload"]), payload);
        const std::string raw = from_base64url(jws["signature"]);
        ASSERT_EQ(raw.size(), 64u) << "r and s, 32 bytes each";

        ECDSA_SIG* signature = ECDSA_SIG_new();
        ECDSA_SIG_set0(signature, BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.data()), 32, nullptr),
                       BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.data()) + 32, 32, nullptr));
        unsigned char* der = nullptr;
        const int der_length = i2d_ECDSA_SIG(signature, &der);
        const std::string input = jws["protected"].get<std::string>() + "." + jws["payload"].get<std::string>();
        EVP_MD_CTX* verify = EVP_MD_CTX_new();
        EVP_DigestVerifyInit(verify, nullptr, EVP_sha256(), nullptr, key.get());
        EXPECT_EQ(EVP_DigestVerify(verify, der, static_cast<std::size_t>(der_length),
                                   reinterpret_cast<const unsigned char*>(input.data()), input.size()),
                  1);
        EVP_MD_CTX_free(verify);
        OPENSSL_free(der);
        ECDSA_SIG_free(signature);
    }
}

TEST(AcmeCrypto, TheChallengeCertificateCarriesTheDigestCritically) {
    const std::string key_authorization = "token-123.thumbprint";
    const ChallengeCertificate made = challenge_certificate("pbx.example.org", key_authorization);
    BIO* bio = BIO_new_mem_buf(made.certificate_pem.data(), static_cast<int>(made.certificate_pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(cert, nullptr);

    ASN1_OBJECT* oid = OBJ_txt2obj("1.3.6.1.5.5.7.1.31", 1);
    const int at = X509_get_ext_by_OBJ(cert, oid, -1);
    ASSERT_GE(at, 0);
    X509_EXTENSION* extension = X509_get_ext(cert, at);
    EXPECT_EQ(X509_EXTENSION_get_critical(extension), 1);
    const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(extension);
    const unsigned char* cursor = ASN1_STRING_get0_data(value);
    ASN1_OCTET_STRING* inner = d2i_ASN1_OCTET_STRING(nullptr, &cursor, ASN1_STRING_length(value));
    ASSERT_NE(inner, nullptr) << "the value is itself a DER OCTET STRING";
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(key_authorization.data()), key_authorization.size(), digest);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(inner)), ASN1_STRING_length(inner)),
              std::string(reinterpret_cast<const char*>(digest), sizeof digest));

    EXPECT_EQ(X509_check_host(cert, "pbx.example.org", 0, 0, nullptr), 1);
    EXPECT_NE(X509_check_host(cert, "other.example.org", 0, 0, nullptr), 1);
    auto key = key_from_pem(made.key_pem);
    ASSERT_TRUE(key);
    EXPECT_EQ(X509_check_private_key(cert, key->get()), 1);

    ASN1_OCTET_STRING_free(inner);
    ASN1_OBJECT_free(oid);
    X509_free(cert);
}

TEST(AcmeCrypto, ASigningRequestNamesTheDomainAndIsSigned) {
    const PrivateKey key = new_p256_key();
    const std::string der = certificate_request(*key, "pbx.example.org");
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    X509_REQ* request = d2i_X509_REQ(nullptr, &cursor, static_cast<long>(der.size()));
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(X509_REQ_verify(request, key.get()), 1);
    STACK_OF(X509_EXTENSION)* extensions = X509_REQ_get_extensions(request);
    auto* names = static_cast<GENERAL_NAMES*>(X509V3_get_d2i(extensions, NID_subject_alt_name, nullptr, nullptr));
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(sk_GENERAL_NAME_num(names), 1);
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, 0);
    ASSERT_EQ(name->type, GEN_DNS);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName))), "pbx.example.org");
    GENERAL_NAMES_free(names);
    sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
    X509_REQ_free(request);
}

}  // namespace
}  // namespace quolix::tls
