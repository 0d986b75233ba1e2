/*
 * Checks how HTTPS is started: which report address becomes the contact, what happens on a port
 * already taken, and what is kept once a start succeeds. The start is first called directly and
 * then through decide with the action installation.secure, which reaches it by the starter held in
 * the state. The outcome is read from https_status, the standard error text and the settings
 * table. Where a start succeeds, the context runs on a thread of its own, and the tests wait for
 * blocking work, stop the context and join the thread before they look at the state.
 */
#include "serving/start_https.hpp"

#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include "actions/decide.hpp"
#include "core/app_state.hpp"
#include "web/router.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"
#include "support/test_state.hpp"

namespace quolix {
namespace {

namespace asio = boost::asio;

TEST(StartHttps, TheContactIsTheFirstReportAddress) {
    struct Case {
        std::optional<std::string> report_mail;
        std::optional<std::string> contact;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" ,; ;", std::nullopt},
        {"; boss@example.org, second@example.org", "boss@example.org"},
        {"only@example.org", "only@example.org"},
    };
    for (const Case& c : cases) EXPECT_EQ(first_report_address(c.report_mail), c.contact) << c.report_mail.value_or("-");
}

// Options that never reach a real certificate authority.
tls::AcmeOptions nowhere() {
    tls::AcmeOptions options;
    options.directory = "https://127.0.0.1:1/dir";
    return options;
}

TEST(StartHttps, AHeldPortIsSaidAndChangesNothing) {
    testing::TestState t;
    testing::TempDir dir;
    t.state->tls_cache = (dir.path() / "acme").string();
    t.state->router.fill(std::make_shared<const web::Router>());
    // The state stays English while the language passed in changes. The German sentence in the
    // second pass therefore shows that the argument decides, not the state.
    t.state->language = Language::english;
    testing::run_task([&]() -> Task<> {
        auto executor = co_await asio::this_coro::executor;
        // Port 0 lets the system choose a free port, and the acceptor keeps it bound for as long
        // as it lives, which covers both passes of the loop.
        asio::ip::tcp::acceptor held(executor, {asio::ip::make_address("127.0.0.1"), 0});
        const std::string held_address = "127.0.0.1:" + std::to_string(held.local_endpoint().port());
        for (const Language language : {Language::english, Language::german}) {
            Status started = co_await start_https(t.state, "pbx.example.org", language, nowhere(), held_address);
            EXPECT_FALSE(started);
            // EXPECT_FALSE does not end the test, so this keeps error() from being asked of a
            // start that succeeded.
            if (!started) {
                const std::string port = std::to_string(held.local_endpoint().port());
                EXPECT_EQ(started.error().text(), language == Language::english
                                                      ? "Port " + port + " could not be opened: address in use"
                                                      : "Port " + port + " ließ sich nicht öffnen: Adresse wird schon verwendet");
            }
            EXPECT_EQ(t.state->https_status.copy(), "");
        }
    });
}

TEST(StartHttps, AStartSaysWhereAndHoldsTheDomain) {
    testing::TestState t;
    testing::TempDir dir;
    t.state->tls_cache = (dir.path() / "acme").string();
    t.state->router.fill(std::make_shared<const web::Router>());
    // The HTTPS task goes on by itself; this context is stopped under it at the end.
    asio::io_context context(2);
    // Without the guard, run() could find nothing to do and return before the coroutine is handed
    // over. The get() below would then wait for ever.
    auto work = asio::make_work_guard(context);
    std::thread runner([&] { context.run(); });
    ::testing::internal::CaptureStderr();
    Status started = asio::co_spawn(context,
                                    start_https(t.state, "pbx.example.org", Language::english, nowhere(), "127.0.0.1:0"),
                                    asio::use_future)
                         .get();
    // Read as soon as the start has returned, so the sentence must have been written by then.
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The order matters: blocking work ends first, then the context is stopped and its thread
    // joined. A thread still joinable when destroyed would end the whole program.
    wait_for_blocking_work();
    context.stop();
    runner.join();
    EXPECT_TRUE(started);
    EXPECT_EQ(t.state->https_status.copy(), "pbx.example.org") << "the domain exactly as passed";
    // The text names the address as it was passed, with port 0, and not the port the system
    // picked.
    EXPECT_NE(err.find("https on 127.0.0.1:0, with a Let's Encrypt certificate for pbx.example.org kept in " +
                       t.state->tls_cache),
              std::string::npos)
        << err;
}

// installation.secure through the service's own starter: a held port refuses and stores nothing;
// a free one serves the name, and the name is stored.
TEST(StartHttps, TheScreensStartItThroughTheServicesStarter) {
    testing::TestState t;
    testing::TempDir dir;
    t.state->tls_cache = (dir.path() / "acme").string();
    t.state->router.fill(std::make_shared<const web::Router>());
    asio::io_context context(2);
    auto work = asio::make_work_guard(context);
    std::thread runner([&] { context.run(); });
    asio::ip::tcp::acceptor held(context, {asio::ip::make_address("127.0.0.1"), 0});
    const std::string held_address = "127.0.0.1:" + std::to_string(held.local_endpoint().port());
    // The request carries only the domain. The address to listen on comes from the starter, so
    // each call puts a new starter into the state first. The captured text is thrown away and only
    // keeps the test output quiet.
    auto secure = [&](const std::string& address) {
        t.state->https_starter = std::make_shared<ServingHttpsStarter>(t.state, nowhere(), address);
        const ActionRequest request{.request = {{"action", "installation.secure"},
                                                {"arguments", {{"https_domain", "pbx.example.org"}}}},
                                    .administrator = true,
                                    .language = Language::english};
        ::testing::internal::CaptureStderr();
        ActionOutcome outcome = asio::co_spawn(context, decide(*t.state, request), asio::use_future).get();
        ::testing::internal::GetCapturedStderr();
        return outcome;
    };

    const ActionOutcome refused = secure(held_address);
    EXPECT_TRUE(refused.refused);
    EXPECT_EQ(refused.sentence,
              "Port " + std::to_string(held.local_endpoint().port()) + " could not be opened: address in use");
    // The name may be stored only after a start that worked, so the refused attempt must leave no
    // row behind.
    EXPECT_EQ(t.database.first_text("SELECT count(*) FROM settings WHERE key = 'https_domain'"), "0");
    EXPECT_EQ(t.state->https_status.copy(), "");

    // Runs on the same state as the refused attempt, which shows that a refusal does not stand in
    // the way of a later start.
    const ActionOutcome started = secure("127.0.0.1:0");
    wait_for_blocking_work();
    context.stop();
    runner.join();
    EXPECT_FALSE(started.refused) << started.sentence;
    EXPECT_EQ(t.state->https_status.copy(), "pbx.example.org");
    EXPECT_EQ(t.database.first_text("SELECT value FROM settings WHERE key = 'https_domain'"), "pbx.example.org");
}

}  // namespace
}  // namespace quolix
