#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "core/files.hpp"
#include "support/io_threads.hpp"
#include "support/temp_dir.hpp"
#include "tls/acme_certificates.hpp"

namespace quolix::tls {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

TEST(AcmeRenewal, ACertificateIsRenewedWithAThirdOfItsLifeLeftAtMostThirtyDays) {
    constexpr std::int64_t day = 24 * 3600;
    const std::chrono::seconds cap = 24h * 30;
    struct Case {
        const char* what;
        std::int64_t lifetime;
        std::int64_t left;
        bool due;
    };
    const Case cases[] = {
        {"90 days, 31 left", 90 * day, 31 * day, false},
        {"90 days, 30 left", 90 * day, 30 * day, true},
        {"6 days, 2 days and a second left", 6 * day, 2 * day + 1, false},
        {"6 days, 2 left", 6 * day, 2 * day, true},
        {"a year, 31 left: the cap, not a third", 365 * day, 31 * day, false},
        {"a year, 30 left", 365 * day, 30 * day, true},
        {"ended", 90 * day, -1, true},
    };
    const std::int64_t now = 1'800'000'000;
    for (const Case& c : cases) {
        const std::int64_t not_after = now + c.left;
        EXPECT_EQ(renewal_due(not_after - c.lifetime, not_after, now, cap), c.due) << c.what;
    }
}

TEST(AcmeRenewal, FailedOrdersWaitLongerEachTimeThenSixHours) {
    const AcmeOptions options;
    const std::chrono::milliseconds expected[] = {1min, 5min, 15min, 60min, 6h, 6h};
    for (std::size_t failures = 1; failures <= std::size(expected); ++failures) {
        EXPECT_EQ(retry_delay(options, failures), expected[failures - 1]) << failures;
    }
}

TEST(AcmeRenewal, KeyFilesAreOnlyEverReadableByTheOwner) {
    testing::TempDir dir;
    const mode_t before = ::umask(0);
    const std::string path = (dir.path() / "pbx.example.key").string();
    const Status first = write_private_file(path, "first");
    const Status second = write_private_file(path, "second");
    ::umask(before);
    ASSERT_TRUE(first) << first.error().text();
    ASSERT_TRUE(second) << second.error().text();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    const Result<std::string> written = read_whole_file(path);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, "second");
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    EXPECT_FALSE(write_private_file((dir.path() / "missing" / "x.key").string(), "x"));
}

// Two listeners sharing a cache may store the same file at once: each write lands whole, none
// fails because the other took its working file away.
TEST(AcmeRenewal, WritersOfOneKeyFileAtOnceAllSucceed) {
    testing::TempDir dir;
    const std::string path = (dir.path() / "pbx.example.key").string();
    constexpr int writers = 8;
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 200; ++round) {
                if (!write_private_file(path, std::string(4096, static_cast<char>('a' + i)))) ++failed;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failed.load(), 0);
    const Result<std::string> written = read_whole_file(path);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 4096u);
    EXPECT_EQ(written->find_first_not_of(written->front()), std::string::npos) << "one writer's text, whole";
}

TEST(AcmeRenewal, ANameThatIsNoHostNameIsNeverOrderedNorMadeAFileName) {
    testing::TempDir dir;
    testing::IoThreads threads;
    AcmeOptions options;
    options.directory = "https://127.0.0.1:1/dir";
    auto started = start_acme(threads.executor(), CertificateOrder{"../escape", (dir.path() / "acme").string(), {}},
                              options);
    ASSERT_TRUE(started);
    auto event = asio::co_spawn(threads.executor(), started->events->pop(), asio::use_future).get();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, CertificateEvent::Kind::failure);
    EXPECT_EQ(event->error, "order: \"../escape\" is no host name");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "acme"));
}

}  // namespace
}  // namespace quolix::tls
