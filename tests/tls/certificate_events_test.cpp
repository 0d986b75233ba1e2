#include "tls/certificate_events.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include "core/settings.hpp"
#include "support/run_task.hpp"
#include "support/test_database.hpp"

namespace quolix::tls {
namespace {

namespace asio = boost::asio;
using Kind = CertificateEvent::Kind;
using testing::run_task;
using testing::Schema;
using testing::TestDatabase;

TEST(CertificateEvents, EachReportMakesItsSentence) {
    struct Case {
        Language language;
        CertificateEvent event;
        std::optional<std::string> sentence;
    };
    const Case cases[] = {
        {Language::english, {Kind::in_use_from_cache, ""}, "Certificate for pbx.example is in place"},
        {Language::english, {Kind::in_use_issued, ""}, "Certificate for pbx.example is in place"},
        {Language::english, {Kind::certificate_stored, ""}, std::nullopt},
        {Language::english, {Kind::account_stored, ""}, std::nullopt},
        {Language::english, {Kind::failure, "order: rate limited"},
         "Could not get a certificate for pbx.example: order: rate limited"},
        {Language::english, {Kind::failure, "order: no {domain} here {error}"},
         "Could not get a certificate for pbx.example: order: no {domain} here {error}"},
        {Language::german, {Kind::in_use_issued, ""}, "Das Zertifikat für pbx.example ist da"},
        {Language::german, {Kind::failure, "cert cache store: disk full"},
         "Für pbx.example gab es kein Zertifikat: cert cache store: disk full"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe_certificate_event(c.language, "pbx.example", c.event), c.sentence) << c.event.error;
    }
}

// Feeds the follower the reports, closes the stream, and gives what standard error showed.
std::string follow(DbClient& db, Language language, const std::vector<CertificateEvent>& reports) {
    std::string err;
    run_task([&]() -> Task<> {
        // Without room, each report is handed over only when the follower takes it, so the stream
        // ends after the last one was taken.
        auto events = std::make_shared<CertificateEvents>(co_await asio::this_coro::executor, 0);
        asio::co_spawn(
            co_await asio::this_coro::executor,
            [events, reports]() -> Task<void> {
                for (const auto& report : reports) co_await events->push(report);
                events->close();
            },
            asio::detached);
        ::testing::internal::CaptureStderr();
        co_await follow_certificate_events(events, std::shared_ptr<DbClient>(&db, [](DbClient*) {}), language,
                                           "pbx.example");
        err = ::testing::internal::GetCapturedStderr();
    });
    return err;
}

TEST(CertificateEvents, TheFollowerRecordsEachSentenceInOrderUntilTheReportsEnd) {
    TestDatabase database(Schema::migrated);
    auto client = DbClient::connect(database.conninfo(), 1);
    ASSERT_TRUE(client);
    const std::string err = follow(**client, Language::german,
                                   {{Kind::failure, "order: timeout"}, {Kind::in_use_issued, ""},
                                    {Kind::certificate_stored, ""}, {Kind::account_stored, ""}});
    EXPECT_EQ(err,
              "certificate: Ein Zertifikat für pbx.example wird bestellt\n"
              "certificate: Für pbx.example gab es kein Zertifikat: order: timeout\n"
              "certificate: Das Zertifikat für pbx.example ist da\n");
    run_task([&]() -> Task<> {
        EXPECT_EQ(co_await read_setting(**client, "https_state"), "Das Zertifikat für pbx.example ist da")
            << "the storing reports leave the state as it was";
    });
}

TEST(CertificateEvents, WithoutTheDatabaseTheFollowerStillSaysEveryStateAndGoesOn) {
    TestDatabase bare;  // no settings table: every store fails
    auto client = DbClient::connect(bare.conninfo(), 1);
    ASSERT_TRUE(client);
    const std::string err = follow(**client, Language::english, {{Kind::in_use_from_cache, ""}});
    const std::string ordering = "certificate: Ordering a certificate for pbx.example\n";
    const std::string could_not = "certificate: could not write that down: ";
    ASSERT_TRUE(err.starts_with(ordering + could_not)) << err;
    const auto second = err.find("certificate: Certificate for pbx.example is in place\n" + could_not);
    EXPECT_NE(second, std::string::npos) << err;
}

}  // namespace
}  // namespace quolix::tls
