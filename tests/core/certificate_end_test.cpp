#include "core/certificate_end.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_certificates.hpp"

namespace quolix {
namespace {

using namespace std::chrono_literals;
using testing::make_test_certificate;

TEST(CertificateEnd, WholeDaysAreCountedDownwards) {
    struct Case {
        std::int64_t seconds_left;
        std::int64_t days;
    };
    const Case cases[] = {{0, 0}, {129'600, 1}, {34'560, 0}, {86'400, 1}, {-1, -1}, {-43'200, -1}, {-86'400, -1},
                          {-86'401, -2}};
    for (const Case& c : cases) {
        EXPECT_EQ(whole_days_between(1'000'000, 1'000'000 + c.seconds_left), c.days) << c.seconds_left;
    }
}

TEST(CertificateEnd, TheFirstPemBlockDecides) {
    const auto soon = make_test_certificate("127.0.0.1", 36h);
    const auto expired = make_test_certificate("127.0.0.1", -1s);
    const auto later = make_test_certificate("127.0.0.1", 24h * 400 - 1h);
    struct Case {
        const char* name;
        std::string pem;
        std::optional<std::int64_t> days;
    };
    const Case cases[] = {
        {"36 hours ahead", soon.cert_pem, 1},
        {"a second past", expired.cert_pem, -1},
        {"a chain counts its first certificate", soon.cert_pem + later.cert_pem, 1},
        {"text before the block is skipped", "issued for the office\r\n" + later.cert_pem, 399},
        {"a private key first", soon.key_pem + soon.cert_pem, std::nullopt},
        {"no end line", soon.cert_pem.substr(0, soon.cert_pem.find("-----END")), std::nullopt},
        {"broken base64", "-----BEGIN CERTIFICATE-----\n@@@@\n-----END CERTIFICATE-----\n", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(certificate_file_days_left(c.pem), c.days) << c.name;
}

TEST(CertificateEnd, TheServedCertificateWinsOverTheFile) {
    testing::TempDir dir;
    const auto file_certificate = make_test_certificate("127.0.0.1", 24h * 10 + 1h);
    const std::string path = (dir.path() / "cert.pem").string();
    std::ofstream(path) << file_certificate.cert_pem;

    testing::ScopedEnv env;
    env.set("QUOLIX_TLS_CERT", (dir.path() / "missing.pem").string());
    EXPECT_EQ(certificate_days(), std::nullopt) << "a file that is not there";
    env.unset("QUOLIX_TLS_CERT");
    EXPECT_EQ(certificate_days(), std::nullopt) << "no file named";
    env.set("QUOLIX_TLS_CERT", path);
    EXPECT_EQ(certificate_days_left(), std::nullopt) << "nothing served yet";
    EXPECT_EQ(certificate_days(), 10);

    const auto served = make_test_certificate("127.0.0.1", 24h * 3 + 1h);
    record_served_certificate_end(*certificate_not_after(served.cert_pem));
    EXPECT_EQ(certificate_days_left(), 3);
    EXPECT_EQ(certificate_days(), 3) << "what is presented counts, not the file replaced since";
}

}  // namespace
}  // namespace quolix
