// The update check against a loopback update service and the test database: what is stored, what
// is said, and how a run of failures is said once.

#include "install/update_check.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include "core/settings.hpp"
#include "core/text.hpp"
#include "support/fake_http_peer.hpp"
#include "support/run_task.hpp"
#include "support/test_state.hpp"

namespace quolix {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpPeer;

constexpr const char* stored_before = "0.0.1";

struct Told {
    std::string out;
    std::string err;
};

class UpdateCheck : public ::testing::Test {
protected:
    AppState& state() { return *test_.state; }

    std::optional<std::string> update_available() {
        std::optional<std::string> value;
        testing::run_task([&]() -> Task<> { value = co_await read_setting(*state().db, "update_available"); });
        return value;
    }
    void store_update_available(const std::string& value) {
        test_.database.execute("INSERT INTO settings (key, value) VALUES ('update_available', '" + value +
                               "') ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value");
    }

    // One check with the memory given; what it said on standard output and error.
    Told check(const std::string& address, UpdateCheckMemory& memory, std::chrono::milliseconds limit = 10s) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        testing::run_task([&]() -> Task<> { co_await check_for_update(address, *state().db, memory, limit); });
        Told told;
        told.out = ::testing::internal::GetCapturedStdout();
        told.err = ::testing::internal::GetCapturedStderr();
        return told;
    }

    testing::TestState test_;
};

TEST_F(UpdateCheck, OneCheckStoresAVersionAndSaysWhatItLearnt) {
    const std::string html = "<!DOCTYPE html>\n<html><head><title>Updates</title></head><body>0.0.20260918.1</body></html>";
    struct Case {
        const char* name;
        FakeHttpPeer::Answer answer;
        std::string out;        // with {url} for the address
        std::string err;        // ditto
        std::string stored;     // update_available afterwards
        bool err_is_prefix = false;
    };
    const Case cases[] = {
        {"a newer version", {.status = 200, .body = "0.0.20260918.1", .content_type = "text/plain"},
         "update    0.0.20260918.1 is out: docs/deploying.md, Upgrading, says how to upgrade\n", "", "0.0.20260918.1"},
        {"an extra number counts", {.status = 200, .body = "0.0.20260917.308.1"},
         "update    0.0.20260917.308.1 is out: docs/deploying.md, Upgrading, says how to upgrade\n", "", "0.0.20260917.308.1"},
        {"the own version and a line feed", {.status = 200, .body = "0.0.20260917.308\n", .content_type = "text/plain"},
         "", "", "0.0.20260917.308"},
        {"an older version is stored too", {.status = 200, .body = "  0.0.20260101.1\r\n"}, "", "", "0.0.20260101.1"},
        {"an extra zero is the same version", {.status = 200, .body = "0.0.20260917.308.0"}, "", "", "0.0.20260917.308.0"},
        {"503", {.status = 503, .body = "down for maintenance"}, "",
         "update    could not learn the newest version: {url} answered 503 Service Unavailable\n", stored_before},
        {"a redirect is not followed", {.status = 301, .body = ""}, "",
         "update    could not learn the newest version: {url} answered 301 Moved Permanently\n", stored_before},
        {"an HTML page is quoted on one line", {.status = 200, .body = html, .content_type = "text/html"}, "",
         "update    could not learn the newest version: {url} did not answer a version: "
         "<!DOCTYPE html>\\n<html><head><title>Updat\n",
         stored_before},
        {"a beta", {.status = 200, .body = "0.0.20260918.1-beta"}, "",
         "update    could not learn the newest version: {url} did not answer a version: 0.0.20260918.1-beta\n",
         stored_before},
        {"an empty answer", {.status = 200, .body = " \n"}, "",
         "update    could not learn the newest version: {url} did not answer a version: \n", stored_before},
        {"an answer longer than 64 KiB is cut and refused", {.status = 200, .body = std::string(100 * 1024, '7')}, "",
         "update    could not learn the newest version: {url} did not answer a version: " + std::string(40, '7') + "\n",
         stored_before},
        {"a longer answer of versions is refused", {.status = 200, .body = [] {
             std::string versions;
             while (versions.size() < 70 * 1024) versions += "1.";
             return versions + "1";
         }()},
         "", "update    could not learn the newest version: {url} did not answer a version: 1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.\n",
         stored_before},
        {"silence past the time limit", {.silent = true}, "",
         "update    could not learn the newest version: ", stored_before, true},
    };
    for (const Case& c : cases) {
        store_update_available(stored_before);
        FakeHttpPeer peer(FakeHttpPeer::answer(c.answer));
        const std::string url = peer.url("/alpine/latest");
        UpdateCheckMemory memory;
        // A peer that answers is given seconds, as a busy machine may need; a silent one is waited
        // out, so its limit stays short.
        const Told told = check(url, memory, c.answer.silent ? 2s : 20s);
        const auto fill = [&](std::string text) { return replace_all(std::move(text), "{url}", url); };
        EXPECT_EQ(told.out, fill(c.out)) << c.name;
        if (c.err_is_prefix) {
            EXPECT_TRUE(told.err.starts_with(fill(c.err))) << c.name << ": " << told.err;
            EXPECT_EQ(std::count(told.err.begin(), told.err.end(), '\n'), 1) << c.name;
        } else {
            EXPECT_EQ(told.err, fill(c.err)) << c.name;
        }
        EXPECT_EQ(update_available(), c.stored) << c.name;
        EXPECT_EQ(memory.failed, !c.err.empty()) << c.name;
        const auto asked = peer.wait_for_request();
        EXPECT_EQ(asked.method, "GET") << c.name;
        EXPECT_EQ(asked.target, "/alpine/latest") << c.name;
    }
}

TEST_F(UpdateCheck, NothingListeningIsAFailureOfTheClient) {
    UpdateCheckMemory memory;
    const Told told = check("http://127.0.0.1:1/alpine/latest", memory);
    EXPECT_TRUE(told.err.starts_with("update    could not learn the newest version: ")) << told.err;
    EXPECT_EQ(told.out, "");
    EXPECT_EQ(update_available(), std::nullopt);
}

TEST_F(UpdateCheck, ARunOfFailuresIsSaidOnceAndAgainAfterASuccess) {
    const FakeHttpPeer::Answer down{.status = 503};
    const FakeHttpPeer::Answer newer{.status = 200, .body = "0.0.20260918.1"};
    FakeHttpPeer peer(FakeHttpPeer::script({down, down, down, newer, newer, down, down}));
    const std::string url = peer.url("/alpine/latest");
    const std::string failed = "update    could not learn the newest version: " + url + " answered 503 Service Unavailable\n";
    const std::string out = "update    0.0.20260918.1 is out: docs/deploying.md, Upgrading, says how to upgrade\n";
    const Told want[] = {{"", failed}, {"", ""}, {"", ""}, {out, ""}, {out, ""}, {"", failed}, {"", ""}};
    UpdateCheckMemory memory;
    for (std::size_t day = 0; day < std::size(want); ++day) {
        const Told told = check(url, memory);
        EXPECT_EQ(told.out, want[day].out) << "day " << day;
        EXPECT_EQ(told.err, want[day].err) << "day " << day;
    }
    EXPECT_EQ(update_available(), "0.0.20260918.1") << "failures leave the stored version";
}

TEST_F(UpdateCheck, TheTaskChecksAfterItsFirstWait) {
    FakeHttpPeer peer(FakeHttpPeer::answer({.status = 200, .body = "0.0.20260918.1\n"}));
    ::testing::internal::CaptureStdout();
    testing::run_task([&]() -> Task<> {
        using namespace boost::asio::experimental::awaitable_operators;
        // Ends the task once the first check has stored its answer; the next check is a day away.
        auto stored = [&]() -> Task<> {
            boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
            for (int look = 0; look < 2000; ++look) {
                if (co_await read_setting(*state().db, "update_available")) co_return;
                timer.expires_after(10ms);
                co_await timer.async_wait(boost::asio::use_awaitable);
            }
            ADD_FAILURE() << "the first check never stored its answer";
        };
        co_await (run_update_check(peer.url("/alpine/latest"), test_.state,
                                   {.first_wait = 1ms, .every = 24h, .request_limit = 10s}) ||
                  stored());
    });
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "update    0.0.20260918.1 is out: docs/deploying.md, Upgrading, says how to upgrade\n");
    EXPECT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(update_available(), "0.0.20260918.1");
}

}  // namespace
}  // namespace quolix
