#include "core/https_settings.hpp"

#include <gtest/gtest.h>

#include "core/settings.hpp"
#include "support/run_task.hpp"
#include "support/test_database.hpp"

namespace quolix {
namespace {

using testing::run_task;
using testing::Schema;
using testing::TestDatabase;

constexpr const char* both_set = "QUOLIX_TLS_DOMAIN and QUOLIX_TLS_CERT/QUOLIX_TLS_KEY are both set: one or the other";
constexpr const char* go_together = "QUOLIX_TLS_CERT and QUOLIX_TLS_KEY go together; only one of them is set";
constexpr const char* nowhere =
    "QUOLIX_HTTPS_ADDR is set, but neither QUOLIX_TLS_DOMAIN nor QUOLIX_TLS_CERT and QUOLIX_TLS_KEY say where the "
    "certificate comes from";

TEST(HttpsSettings, TheEnvironmentGivesNothingSettingsOrWhyNot) {
    struct Case {
        const char* name;
        const char* address;
        const char* cert;
        const char* key;
        const char* domain;
        const char* mail;
        HttpsFromEnv want;
    };
    const Case cases[] = {
        {"no address, whatever else", "", "c.pem", "k.pem", "pbx.example", "a@b", std::monostate{}},
        {"files", ":8443", "c.pem", "k.pem", "", "a@b", HttpsSettings{":8443", CertificateFiles{"c.pem", "k.pem"}}},
        {"a domain with a contact", "0.0.0.0:443", "", "", "pbx.example", "a@b",
         HttpsSettings{"0.0.0.0:443", CertificateOrder{"pbx.example", "/cache", "a@b"}}},
        {"a domain without a contact", "0.0.0.0:443", "", "", "pbx.example", "",
         HttpsSettings{"0.0.0.0:443", CertificateOrder{"pbx.example", "/cache", std::nullopt}}},
        {"a domain and only a key", ":443", "", "k.pem", "pbx.example", "", HttpsRefusal{both_set}},
        {"a domain and both files", ":443", "c.pem", "k.pem", "pbx.example", "", HttpsRefusal{both_set}},
        {"a certificate alone", ":443", "c.pem", "", "", "", HttpsRefusal{go_together}},
        {"a key alone", ":443", "", "k.pem", "", "", HttpsRefusal{go_together}},
        {"nothing says where", ":443", "", "", "", "a@b", HttpsRefusal{nowhere}},
        {"a port past 65535", "0.0.0.0:99999", "c.pem", "k.pem", "", "",
         HttpsRefusal{"QUOLIX_HTTPS_ADDR is \"0.0.0.0:99999\", which is no address to listen on: write host:port with a "
                      "port up to 65535, such as 0.0.0.0:443"}},
        {"no port at all", "pbx.example", "", "", "pbx.example", "",
         HttpsRefusal{"QUOLIX_HTTPS_ADDR is \"pbx.example\", which is no address to listen on: write host:port with a "
                      "port up to 65535, such as 0.0.0.0:443"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_https_settings(c.address, c.cert, c.key, c.domain, "/cache", c.mail), c.want) << c.name;
    }
}

TEST(HttpsSettings, DescriptionsNeverShowTheKey) {
    EXPECT_EQ(describe_https(HttpsSettings{":8443", CertificateFiles{"/etc/c.pem", "/etc/secret-key.pem"}}),
              "https on :8443, with the certificate in /etc/c.pem");
    EXPECT_EQ(describe_https(HttpsSettings{"0.0.0.0:443", CertificateOrder{"pbx.example", "/var/acme", std::nullopt}}),
              "https on 0.0.0.0:443, with a Let's Encrypt certificate for pbx.example kept in /var/acme");
    EXPECT_EQ(describe_https_failure(Language::english, go_together), std::string("Https did not start: ") + go_together);
    EXPECT_EQ(describe_https_failure(Language::german, go_together),
              std::string("Https ist nicht gestartet: ") + go_together);
}

TEST(HttpsSettings, SentencesInBothLanguages) {
    struct Case {
        std::string english;
        std::string german;
        std::string (*make)(Language, std::string_view);
        const char* value;
    };
    const Case cases[] = {
        {"Https stopped: the key file holds more than one private key",
         "Https hat aufgehört: the key file holds more than one private key", describe_https_stop,
         "the key file holds more than one private key"},
        {"Ordering a certificate for pbx.example", "Ein Zertifikat für pbx.example wird bestellt",
         describe_certificate_order, "pbx.example"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.make(Language::english, c.value), c.english);
        EXPECT_EQ(c.make(Language::german, c.value), c.german);
    }

    // The port named is the one HTTPS was to listen on.
    const struct {
        const char* address;
        const char* english;
        const char* german;
    } ports[] = {
        {"0.0.0.0:443", "Port 443 could not be opened: address in use", "Port 443 ließ sich nicht öffnen: Adresse wird schon verwendet"},
        {"127.0.0.1:8443", "Port 8443 could not be opened: address in use",
         "Port 8443 ließ sich nicht öffnen: Adresse wird schon verwendet"},
        {"[::]:9443", "Port 9443 could not be opened: address in use", "Port 9443 ließ sich nicht öffnen: Adresse wird schon verwendet"},
        {"nonsense", "Port 443 could not be opened: address in use", "Port 443 ließ sich nicht öffnen: Adresse wird schon verwendet"},
    };
    for (const auto& p : ports) {
        EXPECT_EQ(describe_port_failure(Language::english, p.address, "address in use"), p.english) << p.address;
        EXPECT_EQ(describe_port_failure(Language::german, p.address, "address in use"), p.german) << p.address;
    }

    const HttpsSettings typed = https_for_domain("pbx.example", "/var/acme", std::nullopt);
    EXPECT_EQ(typed, (HttpsSettings{"0.0.0.0:443", CertificateOrder{"pbx.example", "/var/acme", std::nullopt}}));
    EXPECT_EQ(https_served_name(typed), "pbx.example");
    EXPECT_EQ(https_served_name(HttpsSettings{"127.0.0.1:8443", CertificateFiles{"c", "k"}}), "127.0.0.1:8443");
}

TEST(HttpsSettings, HostNames) {
    struct Case {
        std::string text;
        bool host;
    };
    const Case cases[] = {
        {"a", true},
        {"PBX.Example.org", true},
        {"two..dots", true},
        {"no-dot", true},
        {std::string(253, 'a'), true},
        {std::string(254, 'a'), false},
        {"", false},
        {"-front.example", false},
        {"back.example.", false},
        {".front", false},
        {"back-", false},
        {"b\xc3\xbcro.example", false},
        {"with space.example", false},
        {"under_score.example", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_host_name(c.text), c.host) << c.text;
}

TEST(HttpsSettings, TheStateIsPrintedAndStored) {
    TestDatabase database(Schema::migrated);
    auto client = DbClient::connect(database.conninfo(), 1);
    ASSERT_TRUE(client);
    DbClient& db = **client;
    run_task([&]() -> Task<> {
        for (const char* sentence : {"Https did not start: first", "Https did not start: second"}) {
            ::testing::internal::CaptureStderr();
            co_await record_https_state(db, sentence);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string("certificate: ") + sentence + "\n");
            EXPECT_EQ(co_await read_setting(db, "https_state"), sentence);
        }
    });

    TestDatabase bare;  // no settings table: the store fails, and says so
    auto unmigrated = DbClient::connect(bare.conninfo(), 1);
    ASSERT_TRUE(unmigrated);
    run_task([&]() -> Task<> {
        ::testing::internal::CaptureStderr();
        co_await record_https_state(**unmigrated, "Https did not start: third");
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(err.starts_with("certificate: Https did not start: third\ncertificate: could not write that down: "))
            << err;
    });
}

}  // namespace
}  // namespace quolix
