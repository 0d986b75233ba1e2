#include "web/sign_in.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <mutex>
#include <regex>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include "credentials/passwords.hpp"
#include "credentials/sign_in_places.hpp"
#include "credentials/tokens.hpp"
#include "support/run_task.hpp"
#include "support/test_state.hpp"
#include "web/guards.hpp"
#include "web/sign_in_devices.hpp"
#include "web/sign_out.hpp"

namespace quolix::web {
namespace {

using namespace std::chrono_literals;
using quolix::testing::run_task;
using quolix::testing::TestState;
using Clock = std::chrono::steady_clock;

constexpr const char* wrong = "That username and password did not work.";
constexpr const char* locked = "Too many refused sign ins. Locked for the next 15 minutes.";
constexpr const char* https_on = "Https is on here, so sign in over https. A session handed out over plain http is one "
                                 "the browser throws away, which looks like a password that stopped working.";

// Refusals wait a millisecond per count, and a sign-in waits in line for a place for moments, so
// that tests of counting and of floods do not wait for seconds.
constexpr SignInTimes quick{.refusal_step = 1ms, .refusal_most = 12ms, .place_wait = 20ms, .place_look = 5ms};

struct Attempt {
    std::string username;
    std::optional<std::string> password;
    std::string peer = "192.0.2.10";
    HeaderList headers = {};
    bool over_tls = false;
};

struct Answer {
    Response response;
    Clock::duration took;
};

// The routes of signing in and out as the service has them: /api/login open, /api/logout guarded.
Router sign_in_routes(const std::shared_ptr<AppState>& state, SignInTimes times, PasswordCheck check = {},
                      std::shared_ptr<SignInPlaces> places = {}) {
    Router router;
    auto& guarded = router.group();
    guarded.guard(session_guard(state));
    guarded.post("/api/logout", sign_out(state));
    router.group().post("/api/login", sign_in(state, times, std::move(check), std::move(places)));
    return router;
}

Request login_request(const Attempt& attempt) {
    nlohmann::json body = {{"username", attempt.username}};
    if (attempt.password) body["password"] = *attempt.password;
    HeaderList headers = attempt.headers;
    headers.add("content-type", "application/json");
    if (!headers.has("accept-language")) headers.add("accept-language", "en");
    auto request = Request::make("POST", "/api/login", std::move(headers));
    EXPECT_TRUE(request);
    request->set_peer(attempt.peer, 40000);
    request->set_over_tls(attempt.over_tls);
    request->set_body(body.dump());
    return std::move(request).value();
}

// Waits until `done` holds, looking again every few milliseconds, for at most `room`.
template <class Done>
Task<bool> wait_until(Done done, Clock::duration room) {
    const auto deadline = Clock::now() + room;
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    while (!done()) {
        if (Clock::now() > deadline) co_return false;
        timer.expires_after(5ms);
        co_await timer.async_wait(boost::asio::use_awaitable);
    }
    co_return true;
}

Answer answer(const Router& router, Request request) {
    Answer got;
    const auto start = Clock::now();
    run_task([&]() -> Task<> { got.response = co_await router.answer(request); });
    got.took = Clock::now() - start;
    return got;
}

class SignIn : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string hash = hash_password("correct horse").value();
        t.database.execute("INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', '" + hash +
                           "', true), ('" + long_name + "', '" + hash + "', false)");
    }

    Answer attempt(const Attempt& a, SignInTimes times = quick) {
        return answer(sign_in_routes(t.state, times, recording_check()), login_request(a));
    }

    // The real password check, noting which stored hash each check was against.
    PasswordCheck recording_check() {
        return [this](std::string phc, std::string password) -> Task<bool> {
            checked.push_back(phc);
            co_return co_await verify_password_limited(std::move(phc), std::move(password));
        };
    }
    std::vector<std::string> checked;

    std::int64_t count(const std::string& sql) const {
        pqxx::connection connection(t.database.conninfo());
        pqxx::nontransaction work(connection);
        return work.exec1(sql)[0].as<std::int64_t>();
    }
    std::int64_t refusals() const { return count("SELECT count(*) FROM sign_in_refusals"); }

    // The device cookie a right sign-in of `username` from `peer` gives, as the browser sends it
    // back; `cookie` is what the browser sent.
    std::string known_device(const std::string& peer, const std::string& username = "anna",
                             const std::string& cookie = "") {
        Attempt right{.username = username, .password = "correct horse", .peer = peer};
        if (!cookie.empty()) right.headers.add("cookie", cookie);
        const Answer got = attempt(right);
        EXPECT_EQ(got.response.status, 200u) << got.response.body;
        const std::string device = device_cookie_of(got.response);
        if (device.empty()) ADD_FAILURE() << "no device cookie";
        return device;
    }

    // The device cookie an answer sets, as the browser sends it back; empty when it sets none.
    static std::string device_cookie_of(const Response& response) {
        for (const auto& [name, value] : response.headers) {
            if (equal_ignoring_case(name, "set-cookie") && value.starts_with("quolix_device=")) {
                return value.substr(0, value.find(';'));
            }
        }
        return "";
    }

    std::int64_t devices_of(const std::string& username) const {
        return count("SELECT count(*) FROM sign_in_devices d JOIN users u ON u.id = d.user_id WHERE u.username = '" +
                     username + "'");
    }

    // True when the device the cookie names (its only token) is still known.
    bool still_known(const std::string& cookie) const {
        const std::string token = cookie.substr(cookie.find('=') + 1);
        return count("SELECT count(*) FROM sign_in_devices WHERE fingerprint = '" + fingerprint_token(token) + "'") == 1;
    }

    // Adds people beside anna, each with the password "correct horse".
    void add_people(std::initializer_list<const char*> names) {
        const std::string hash = t.database.first_text("SELECT password_hash FROM users WHERE username = 'anna'");
        for (const char* name : names) {
            t.database.execute("INSERT INTO users (username, password_hash, is_admin) VALUES ('" + std::string(name) +
                               "', '" + hash + "', false)");
        }
    }

    void refuse_earlier(const std::string& name, const std::string& key, int times) {
        for (int i = 0; i < times; ++i) {
            t.database.execute("INSERT INTO sign_in_refusals (username, address) VALUES ('" + name + "', '" + key + "')");
        }
    }

    TestState t;
    const std::string long_name = std::string(64, 'l') + "onger";
};

// The client behind a trusted proxy is the address the proxy wrote: the rightmost of every
// x-forwarded-for line joined in order that is not one of the proxies, whatever the client wrote
// before it on lines of its own.
TEST(SignInParts, ClientAddress) {
    const auto proxies = [](std::string_view peer) { return peer == "192.0.2.1" || peer == "10.0.0.5"; };
    struct Case {
        const char* name;
        const char* peer;
        std::vector<std::string> forwarded;  // the x-forwarded-for lines, in order
        const char* want;
    } cases[] = {
        {"a peer that is no proxy: the header is ignored", "192.0.2.7", {"203.0.113.9"}, "192.0.2.7"},
        {"the last entry counts", "192.0.2.1", {"198.51.100.1, 203.0.113.9"}, "203.0.113.9"},
        {"a single entry", "192.0.2.1", {" 203.0.113.9 "}, "203.0.113.9"},
        {"an IPv6 entry in its usual form", "192.0.2.1", {"2001:DB8:0::1"}, "2001:db8::1"},
        {"a port falls back to the peer", "192.0.2.1", {"198.51.100.1, 203.0.113.9:4711"}, "192.0.2.1"},
        {"brackets fall back to the peer", "192.0.2.1", {"[2001:db8::1]"}, "192.0.2.1"},
        {"a name falls back to the peer", "192.0.2.1", {"proxy.example"}, "192.0.2.1"},
        {"an empty last entry falls back", "192.0.2.1", {"203.0.113.9,"}, "192.0.2.1"},
        {"no header", "192.0.2.1", {}, "192.0.2.1"},
        {"the proxy's own line after the client's", "192.0.2.1", {"198.51.100.77", "203.0.113.9"}, "203.0.113.9"},
        {"the proxy's entry at the end of the client's second line", "192.0.2.1",
         {"198.51.100.77", "198.51.100.78, 203.0.113.9"}, "203.0.113.9"},
        {"what the client wrote before is never read", "192.0.2.1", {"not an address", "203.0.113.9"}, "203.0.113.9"},
        {"behind two proxies, what the first one saw", "192.0.2.1", {"198.51.100.77, 203.0.113.9, 10.0.0.5"},
         "203.0.113.9"},
        {"every entry a proxy: the first of them", "192.0.2.1", {"10.0.0.5", "192.0.2.1"}, "10.0.0.5"},
    };
    for (const Case& c : cases) {
        HeaderList headers;
        for (const std::string& line : c.forwarded) headers.add("x-forwarded-for", line);
        EXPECT_EQ(client_address(c.peer, headers, proxies), c.want) << c.name;
    }
}

TEST(SignInParts, HostNameLockAndDelay) {
    struct HostCase {
        const char* host;
        const char* want;
    } hosts[] = {
        {"localhost:8080", "localhost"}, {"[::1]:8080", "[::1]"}, {"[::1]", "[::1]"},     {"LOCALHOST", "LOCALHOST"},
        {"::1", ""},                     {"example.org", "example.org"},                 {"", ""},
    };
    for (const HostCase& c : hosts) EXPECT_EQ(host_name(c.host), c.want) << c.host;

    EXPECT_FALSE(is_locked(9, 9));
    EXPECT_TRUE(is_locked(10, 0));
    EXPECT_TRUE(is_locked(0, 12));

    struct DelayCase {
        std::int64_t count;
        std::chrono::milliseconds want;
    } delays[] = {{-3, 0ms}, {0, 0ms}, {1, 250ms}, {10, 2500ms}, {11, 2750ms}, {12, 3000ms}, {13, 3000ms},
                  {std::numeric_limits<std::int64_t>::max(), 3000ms}};
    for (const DelayCase& c : delays) EXPECT_EQ(refusal_delay(c.count), c.want) << c.count;

    EXPECT_EQ(refusal_line("an na\nrefused   sign in for x", "2001:db8::1"),
              "refused   sign in for an?na?refused???sign?in?for?x from 2001:db8::1");
}

TEST_F(SignIn, AWrongPasswordAndAnUnknownNameAreRefusedAlike) {
    const std::string annas_hash = [&] {
        pqxx::connection connection(t.database.conninfo());
        pqxx::nontransaction work(connection);
        return work.exec1("SELECT password_hash FROM users WHERE username = 'anna'")[0].as<std::string>();
    }();
    struct Case {
        const char* name;
        Attempt attempt;
        std::string line;
        std::string checked_against;
    } cases[] = {
        {"wrong password", {.username = "anna", .password = "wrong", .peer = "192.0.2.10"},
         "refused   sign in for anna from 192.0.2.10\n", annas_hash},
        {"unknown name: the same Argon2 work, against the dummy hash",
         {.username = "nobody", .password = "wrong", .peer = "192.0.2.11"},
         "refused   sign in for nobody from 192.0.2.11\n", dummy_hash()},
        {"no password in the body", {.username = "anna", .password = std::nullopt, .peer = "192.0.2.12"},
         "refused   sign in for anna from 192.0.2.12\n", annas_hash},
    };
    for (const Case& c : cases) {
        checked.clear();
        ::testing::internal::CaptureStderr();
        const Answer got = attempt(c.attempt, SignInTimes{});
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line) << c.name;
        EXPECT_EQ(got.response.status, 401u) << c.name;
        EXPECT_EQ(got.response.body, wrong) << c.name;
        EXPECT_FALSE(got.response.headers.has("set-cookie")) << c.name;
        EXPECT_GE(got.took, 250ms) << c.name << ": the first refusal waits a quarter of a second";
        EXPECT_EQ(checked, std::vector<std::string>{c.checked_against}) << c.name;
        EXPECT_EQ(count("SELECT count(*) FROM sign_in_refusals WHERE username = '" + c.attempt.username +
                        "' AND address = '" + c.attempt.peer + "'"),
                  1)
            << c.name;
    }
    EXPECT_FALSE(dummy_hash().empty());
    EXPECT_EQ(refusals(), 3);
}

TEST_F(SignIn, TheRightPasswordStartsASessionAndClearsTheNamesRefusals) {
    refuse_earlier("anna", "192.0.2.10", 3);
    refuse_earlier("ben", "192.0.2.10", 2);
    const Answer got = attempt({.username = "anna", .password = "correct horse"});
    ASSERT_EQ(got.response.status, 200u) << got.response.body;
    EXPECT_EQ(got.response.body, R"({"signed_in":true})");

    const std::string cookie = got.response.headers.get("set-cookie").value_or("");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(cookie, match, std::regex("quolix_session=([0-9a-f]{64}); Path=/; HttpOnly; SameSite=Lax")))
        << cookie;
    const std::string token = match[1];
    EXPECT_EQ(count("SELECT count(*) FROM sessions s JOIN users u ON u.id = s.user_id WHERE u.username = 'anna' "
                    "AND s.fingerprint = '" + fingerprint_token(token) +
                    "' AND s.expires_at BETWEEN now() + interval '30 days' - interval '1 minute' "
                    "AND now() + interval '30 days'"),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE fingerprint = '" + token + "'"), 0) << "never the token itself";
    EXPECT_EQ(count("SELECT count(*) FROM sign_in_refusals WHERE username = 'anna'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM sign_in_refusals WHERE address = '192.0.2.10'"), 2) << "the address's stay";

    const Answer again = attempt({.username = "anna", .password = "correct horse"});
    EXPECT_EQ(again.response.status, 200u);
    EXPECT_EQ(count("SELECT count(*) FROM sessions"), 2) << "a new session; the older one stays";
}

// A new password given while the old one is being checked ends every session; the sign-in with
// the old one starts none after it. Beside it, the same sign-in with nothing changed starts one.
TEST_F(SignIn, APasswordChangedWhileItIsCheckedStartsNoSession) {
    const std::string old_hash = t.database.first_text("SELECT password_hash FROM users WHERE username = 'anna'");
    const std::string new_hash = hash_password("a brand new one").value();
    for (const bool changed : {true, false}) {
        const PasswordCheck changing = [&](std::string phc, std::string password) -> Task<bool> {
            const bool matched = co_await verify_password_limited(std::move(phc), std::move(password));
            if (changed) {
                t.database.execute("UPDATE users SET password_hash = '" + new_hash + "' WHERE username = 'anna'");
            }
            co_return matched;
        };
        const Answer got = answer(sign_in_routes(t.state, quick, changing),
                                  login_request({.username = "anna", .password = "correct horse"}));
        EXPECT_EQ(got.response.status, changed ? 401u : 200u) << changed;
        EXPECT_EQ(got.response.body, changed ? wrong : R"({"signed_in":true})") << changed;
        EXPECT_EQ(got.response.headers.has("set-cookie"), !changed) << changed;
        EXPECT_EQ(count("SELECT count(*) FROM sessions"), changed ? 0 : 1) << changed;
        if (changed) t.database.execute("UPDATE users SET password_hash = '" + old_hash + "' WHERE username = 'anna'");
    }
}

TEST_F(SignIn, TheTenthRefusalFromOneNetworkLocksEvenTheRightPasswordThere) {
    refuse_earlier("anna", "192.0.2.99", 9);
    const Attempt tenth{.username = "anna", .password = "wrong", .peer = "192.0.2.99"};
    EXPECT_EQ(attempt(tenth).response.body, wrong) << "the tenth is still looked at";
    EXPECT_EQ(count("SELECT count(*) FROM sign_in_refusals WHERE username = 'anna'"), 10);

    checked.clear();
    ::testing::internal::CaptureStderr();
    const Answer got = attempt({.username = "anna", .password = "correct horse", .peer = "192.0.2.99"});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "refused   sign in for anna from 192.0.2.99: locked, 10 for the name from this network and 10 for the "
              "network\n"
              "refused   sign in for anna from 192.0.2.99\n");
    EXPECT_EQ(got.response.status, 401u);
    EXPECT_EQ(got.response.body, locked);
    EXPECT_EQ(refusals(), 10) << "attempts while locked are not recorded";
    EXPECT_TRUE(checked.empty()) << "the password is not looked at";
    EXPECT_EQ(count("SELECT count(*) FROM sessions"), 0);

    // Refusals older than the window neither count nor stay: the next recorded refusal prunes them.
    t.database.execute("UPDATE sign_in_refusals SET refused_at = now() - interval '16 minutes'");
    EXPECT_EQ(attempt({.username = "anna", .password = "wrong", .peer = "192.0.2.99"}).response.body, wrong);
    EXPECT_EQ(refusals(), 1);
    EXPECT_EQ(attempt({.username = "anna", .password = "correct horse"}).response.status, 200u);
}

// Nobody can keep a person out from a network that is not theirs: the name's refusals from
// elsewhere lock it only there, and slow down every refusal of it.
TEST_F(SignIn, RefusalsFromAnotherNetworkSlowTheNameButDoNotLockItOut) {
    refuse_earlier("anna", "198.51.100.1", 25);
    EXPECT_EQ(attempt({.username = "anna", .password = "correct horse", .peer = "198.51.100.1"}).response.body, locked)
        << "the guessing network stays locked";

    const SignInTimes steps{.refusal_step = 20ms, .refusal_most = 1000ms};
    const Answer guess = attempt({.username = "anna", .password = "wrong", .peer = "192.0.2.77"}, steps);
    EXPECT_EQ(guess.response.body, wrong) << "a network without refusals is looked at";
    EXPECT_GE(guess.took, 520ms) << "after the name's 26 refusals";

    const Answer right = attempt({.username = "anna", .password = "correct horse", .peer = "192.0.2.10"});
    EXPECT_EQ(right.response.status, 200u) << right.response.body;
}

// A right sign-in makes the browser a known device of its person: its cookie goes only to the
// sign-in, lasts a year and is kept by its fingerprint alone.
TEST_F(SignIn, ARightSignInMakesTheBrowserAKnownDevice) {
    const Answer got = attempt({.username = "anna", .password = "correct horse"});
    ASSERT_EQ(got.response.status, 200u);
    std::vector<std::string> cookies;
    for (const auto& [name, value] : got.response.headers) {
        if (equal_ignoring_case(name, "set-cookie")) cookies.push_back(value);
    }
    ASSERT_EQ(cookies.size(), 2u) << "the session's and the device's";
    std::smatch match;
    ASSERT_TRUE(std::regex_match(
        cookies[1], match,
        std::regex("quolix_device=([0-9a-f]{64}); Path=/api/login; Max-Age=31536000; HttpOnly; SameSite=Strict")))
        << cookies[1];
    EXPECT_EQ(count("SELECT count(*) FROM sign_in_devices d JOIN users u ON u.id = d.user_id WHERE u.username = 'anna' "
                    "AND d.fingerprint = '" + fingerprint_token(match[1].str()) + "'"),
              1);

    const std::string device = "quolix_device=" + match[1].str();
    const Answer again = attempt({.username = "anna", .password = "correct horse", .headers = {{"cookie", device}}});
    EXPECT_EQ(again.response.status, 200u);
    EXPECT_EQ(again.response.headers.get("set-cookie").value_or("").rfind("quolix_session=", 0), 0u)
        << "a known device is not made again";
    EXPECT_EQ(count("SELECT count(*) FROM sign_in_devices"), 1);

}

// A person's other sign-ins (scripts without a cookie jar, other browsers, whoever has the
// password) never push out a known device that is in use: with all of the person's places taken,
// a new browser is signed in but not remembered.
TEST_F(SignIn, SignInsFromElsewhereNeverPushOutAKnownDeviceInUse) {
    const std::string device = known_device("192.0.2.10");
    t.database.execute(
        "INSERT INTO sign_in_devices (fingerprint, user_id, created_at, used_at, expires_at) SELECT 'other' || n, id, "
        "now() - n * interval '1 day', now() - n * interval '1 hour', now() + interval '300 days' FROM users, "
        "generate_series(1, 19) AS n WHERE username = 'anna'");
    // Older than every other, but used a day ago.
    t.database.execute("UPDATE sign_in_devices SET created_at = now() - interval '300 days', used_at = now() - "
                       "interval '1 day' WHERE user_id = (SELECT id FROM users WHERE username = 'anna') AND "
                       "fingerprint NOT LIKE 'other%'");
    for (int i = 0; i < 3; ++i) {
        const Answer elsewhere = attempt({.username = "anna", .password = "correct horse",
                                          .peer = "198.51.100." + std::to_string(i + 1)});
        EXPECT_EQ(elsewhere.response.status, 200u) << "signed in all the same";
        EXPECT_EQ(device_cookie_of(elsewhere.response), "") << i << ": not remembered";
    }
    EXPECT_EQ(devices_of("anna"), devices_per_person);
    EXPECT_TRUE(still_known(device));

    // The device is still counted by itself: guesses that lock its network do not keep it out.
    for (int i = 0; i < 10; ++i) attempt({.username = "guess" + std::to_string(i), .password = "x"});
    const Answer from_device =
        attempt({.username = "anna", .password = "correct horse", .headers = {{"cookie", device}}});
    EXPECT_EQ(from_device.response.status, 200u) << from_device.response.body;
}

// Beside it, the places still turn over: a new browser takes the place of the device unused
// longest once that one has been unused for longer than a session lasts, expired devices go, and
// signing in from a known device notes its use.
TEST_F(SignIn, ANewBrowserTakesThePlaceOfADeviceLongUnused) {
    const std::string device = known_device("192.0.2.10");
    t.database.execute(
        "INSERT INTO sign_in_devices (fingerprint, user_id, used_at, expires_at) SELECT 'other' || n, id, "
        "now() - n * interval '2 days', now() + interval '300 days' FROM users, generate_series(1, 19) AS n "
        "WHERE username = 'anna';"
        "INSERT INTO sign_in_devices (fingerprint, user_id, used_at, expires_at) SELECT 'expired', id, now() - "
        "interval '1 day', now() - interval '1 second' FROM users WHERE username = 'anna';"
        "UPDATE sign_in_devices SET used_at = now() - interval '40 days' WHERE fingerprint NOT LIKE 'other%' "
        "AND fingerprint <> 'expired'");
    // The first device is used again: no longer idle, while other16 to other19 are (32 days and more).
    const Answer used = attempt({.username = "anna", .password = "correct horse", .headers = {{"cookie", device}}});
    EXPECT_EQ(used.response.status, 200u);
    EXPECT_EQ(device_cookie_of(used.response), "") << "a known device is not made again";
    EXPECT_EQ(count("SELECT count(*) FROM sign_in_devices WHERE used_at > now() - interval '1 minute'"), 1);

    const Answer new_browser = attempt({.username = "anna", .password = "correct horse", .peer = "198.51.100.1"});
    EXPECT_NE(device_cookie_of(new_browser.response), "") << "remembered";
    EXPECT_EQ(devices_of("anna"), devices_per_person);
    EXPECT_EQ(count("SELECT count(*) FROM sign_in_devices WHERE fingerprint IN ('expired', 'other19')"), 0)
        << "the expired one and the one unused longest";
    EXPECT_TRUE(still_known(device));
    EXPECT_EQ(count("SELECT count(*) FROM sign_in_devices WHERE fingerprint = 'other18'"), 1);
}

// A browser two people sign in on stays known to both: the second one's sign-in adds a token to
// the browser's cookie instead of taking the first one's.
TEST_F(SignIn, ABrowserSharedByTwoPeopleStaysKnownToBoth) {
    add_people({"bert", "carla"});
    const std::string annas = known_device("192.0.2.10");
    const std::string shared = known_device("192.0.2.10", "bert", annas);
    ASSERT_EQ(shared.rfind(annas + ".", 0), 0u) << shared << ": anna's token first, bert's after it";
    for (int i = 0; i < 10; ++i) attempt({.username = "guess" + std::to_string(i), .password = "x"});
    const std::string unknown_then_annas = "quolix_device=" + std::string(64, 'a') + "." + annas.substr(annas.find('=') + 1);
    const struct {
        const char* name;
        const char* username;
        std::string cookie;
        unsigned status;
    } cases[] = {
        {"anna on the shared browser", "anna", shared, 200},
        {"bert on the shared browser", "bert", shared, 200},
        {"anna with her cookie as it was", "anna", annas, 200},
        {"a token nobody gave beside anna's", "anna", unknown_then_annas, 200},
        {"carla, for whom the browser is known to nobody", "carla", shared, 401},
    };
    for (const auto& c : cases) {
        const Answer got =
            attempt({.username = c.username, .password = "correct horse", .headers = {{"cookie", c.cookie}}});
        EXPECT_EQ(got.response.status, c.status) << c.name << ": " << got.response.body;
    }
    EXPECT_EQ(devices_of("anna"), 1);
    EXPECT_EQ(devices_of("bert"), 1);
}

// A person's sessions are bounded, the oldest going first; another person's sign-ins never end
// them.
TEST_F(SignIn, APersonsSessionsAreBoundedTheOldestGoingFirst) {
    add_people({"bert"});
    Router router;
    router.group().guard(session_guard(t.state)).get("/behind", [](Request&) -> Task<Response> {
        co_return Response::text(200, "in");
    });
    auto session_of = [](const Answer& got) {
        const std::string cookie = got.response.headers.get("set-cookie").value_or("");
        return cookie.substr(0, cookie.find(';'));
    };
    auto signed_in = [&](const std::string& session) {
        auto request = Request::make("GET", "/behind", {{"cookie", session}});
        return answer(router, std::move(*request)).response.status == 200;
    };
    const std::string annas = session_of(attempt({.username = "anna", .password = "correct horse"}));
    t.database.execute(
        "INSERT INTO sessions (fingerprint, user_id, created_at, expires_at) SELECT 'bert' || n, id, now() - n * "
        "interval '1 hour', now() + interval '29 days' FROM users, generate_series(1, 24) AS n WHERE username = 'bert'");
    const std::string berts_first = session_of(attempt({.username = "bert", .password = "correct horse"}));
    const std::string berts_second = session_of(attempt({.username = "bert", .password = "correct horse"}));
    EXPECT_EQ(count("SELECT count(*) FROM sessions s JOIN users u ON u.id = s.user_id WHERE u.username = 'bert'"),
              sessions_per_person);
    EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE fingerprint IN ('bert1', 'bert18')"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE fingerprint IN ('bert19', 'bert24')"), 0) << "the oldest";
    EXPECT_TRUE(signed_in(berts_first));
    EXPECT_TRUE(signed_in(berts_second));
    EXPECT_TRUE(signed_in(annas)) << "bert's sign-ins end none of anna's sessions";
}

// Ten guesses from the person's own network lock that network, for every name, and for the
// person without a known device too. From a known device under its own person's name, the
// network's refusals do not count; a cookie of another name, or one nobody gave, counts as none.
TEST_F(SignIn, GuessesFromItsNetworkDoNotLockAKnownDevice) {
    const std::string office = "192.0.2.10";
    const std::string device = known_device(office);
    for (int i = 0; i < 10; ++i) attempt({.username = "guess" + std::to_string(i), .password = "x", .peer = office});
    const std::string made_up = "quolix_device=" + std::string(64, 'a');
    struct Case {
        const char* name;
        Attempt attempt;
        unsigned status;
        const char* body;
    } cases[] = {
        {"the person on the known device", {.username = "anna", .password = "correct horse", .peer = office,
                                            .headers = {{"cookie", device}}}, 200, R"({"signed_in":true})"},
        {"the person without it", {.username = "anna", .password = "correct horse", .peer = office}, 401, locked},
        {"another name with the device", {.username = long_name, .password = "correct horse", .peer = office,
                                          .headers = {{"cookie", device}}}, 401, locked},
        {"a name nobody has with the device", {.username = "nobody", .password = "x", .peer = office,
                                               .headers = {{"cookie", device}}}, 401, locked},
        {"a device cookie nobody gave", {.username = "anna", .password = "correct horse", .peer = office,
                                         .headers = {{"cookie", made_up}}}, 401, locked},
    };
    for (const Case& c : cases) {
        const Answer got = attempt(c.attempt);
        EXPECT_EQ(got.response.status, c.status) << c.name;
        EXPECT_EQ(got.response.body, c.body) << c.name;
    }
    EXPECT_EQ(count("SELECT count(*) FROM sign_in_refusals WHERE address = '" + office + "'"), 10)
        << "the network's lock stays";
}

// A known device's own refusals are counted apart from its network's, and lock the device alone.
TEST_F(SignIn, AKnownDevicesOwnRefusalsLockIt) {
    const std::string device = known_device("192.0.2.10");
    const Attempt wrong_there{.username = "anna", .password = "wrong", .peer = "192.0.2.10", .headers = {{"cookie", device}}};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(attempt(wrong_there).response.body, wrong) << i;
    EXPECT_EQ(count("SELECT count(*) FROM sign_in_refusals WHERE address = '192.0.2.10'"), 0);
    checked.clear();
    const Answer right = attempt({.username = "anna", .password = "correct horse", .peer = "192.0.2.10",
                                  .headers = {{"cookie", device}}});
    EXPECT_EQ(right.response.body, locked) << "the device is locked";
    EXPECT_TRUE(checked.empty());
    EXPECT_EQ(attempt({.username = "anna", .password = "correct horse", .peer = "192.0.2.10"}).response.status, 200u)
        << "its network is not";
}

TEST_F(SignIn, OneNetworkCountsTogether) {
    for (int i = 0; i < 10; ++i) {
        const Attempt guess{.username = "guess" + std::to_string(i), .password = "x", .peer = "2001:db8:1:2::" + std::to_string(i + 1)};
        EXPECT_EQ(attempt(guess).response.body, wrong) << i;
    }
    EXPECT_EQ(count("SELECT count(*) FROM sign_in_refusals WHERE address = '2001:db8:1:2::/64'"), 10);
    EXPECT_EQ(attempt({.username = "anna", .password = "correct horse", .peer = "2001:db8:1:2:ffff::1"}).response.body,
              locked)
        << "a name never refused is locked from that network";
    EXPECT_EQ(attempt({.username = "anna", .password = "correct horse", .peer = "2001:db8:1:3::1"}).response.status, 200u)
        << "the next network is not";

    // An IPv4 client and an IPv4-mapped peer of the same address share one count.
    attempt({.username = "x", .password = "x", .peer = "192.0.2.50"});
    attempt({.username = "y", .password = "x", .peer = "::ffff:192.0.2.50"});
    EXPECT_EQ(count("SELECT count(*) FROM sign_in_refusals WHERE address = '192.0.2.50'"), 2);
}

TEST_F(SignIn, TheProxyHeaderCountsOnlyWhenTrustedAndFromTheProxy) {
    const HeaderList forwarded = {{"x-forwarded-for", "198.51.100.1, 203.0.113.9"}};
    attempt({.username = "a", .password = "x", .peer = "127.0.0.1", .headers = forwarded});
    t.state->trust_proxy = true;
    attempt({.username = "b", .password = "x", .peer = "127.0.0.1", .headers = forwarded});
    attempt({.username = "c", .password = "x", .peer = "127.0.0.1", .headers = {{"x-forwarded-for", "203.0.113.9:80"}}});
    attempt({.username = "d", .password = "x", .peer = "192.0.2.1", .headers = forwarded});
    t.state->proxies = ProxyAddresses::read("192.0.2.0/24").value();
    attempt({.username = "e", .password = "x", .peer = "192.0.2.1", .headers = forwarded});
    attempt({.username = "f", .password = "x", .peer = "127.0.0.1", .headers = forwarded});
    EXPECT_EQ(count("SELECT count(*) FROM sign_in_refusals WHERE username = 'a' AND address = '127.0.0.1'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM sign_in_refusals WHERE username = 'b' AND address = '203.0.113.9'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM sign_in_refusals WHERE username = 'c' AND address = '127.0.0.1'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM sign_in_refusals WHERE username = 'd' AND address = '192.0.2.1'"), 1)
        << "a peer that is not the proxy names itself, whatever it writes";
    EXPECT_EQ(count("SELECT count(*) FROM sign_in_refusals WHERE username = 'e' AND address = '203.0.113.9'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM sign_in_refusals WHERE username = 'f' AND address = '127.0.0.1'"), 1)
        << "named proxies leave this machine out";
}

// Behind the trusted proxy, a client that writes an x-forwarded-for line of its own before the
// proxy's cannot choose the address it is counted under: its guesses lock the address the proxy
// saw, however many addresses it makes up.
TEST_F(SignIn, AClientBehindTheProxyIsCountedWhereTheProxySawIt) {
    t.state->trust_proxy = true;
    for (int i = 0; i < 10; ++i) {
        const HeaderList lines = {{"x-forwarded-for", fmt::format("198.51.100.{}", i + 1)},
                                  {"x-forwarded-for", "203.0.113.9"}};
        EXPECT_EQ(attempt({.username = "anna", .password = "guess", .peer = "127.0.0.1", .headers = lines}).response.body,
                  wrong)
            << i;
    }
    const HeaderList made_up = {{"x-forwarded-for", "198.51.100.99"}, {"x-forwarded-for", "203.0.113.9"}};
    EXPECT_EQ(attempt({.username = "anna", .password = "correct horse", .peer = "127.0.0.1", .headers = made_up})
                  .response.body,
              locked);
    EXPECT_EQ(count("SELECT count(*) FROM sign_in_refusals WHERE address = '203.0.113.9'"), 10);
}

TEST_F(SignIn, ALongNameIsCountedByItsFirst64Characters) {
    EXPECT_EQ(attempt({.username = long_name, .password = "wrong"}).response.body, wrong);
    EXPECT_EQ(count("SELECT count(*) FROM sign_in_refusals WHERE username = '" + long_name.substr(0, 64) + "'"), 1);
    EXPECT_EQ(attempt({.username = long_name, .password = "correct horse"}).response.status, 200u)
        << "the password is checked for the whole name";
    EXPECT_EQ(refusals(), 0) << "and the refusals of its first 64 characters are cleared";
    EXPECT_EQ(attempt({.username = long_name.substr(0, 64), .password = "correct horse"}).response.body, wrong);
}

TEST_F(SignIn, TheHttpsRule) {
    const std::string here = "127.0.0.1";
    const std::string far = "192.0.2.10";
    struct Case {
        const char* name;
        std::string host;
        std::string peer;
        bool over_tls;
        std::optional<bool> cookie_secure;
        bool https_started;
        unsigned status;
        bool secure_cookie;
    } cases[] = {
        {"HTTPS off: any host over plain HTTP", "example.org", far, false, std::nullopt, false, 200, false},
        {"HTTPS on: localhost with a port", "localhost:8080", here, false, std::nullopt, true, 200, true},
        {"HTTPS on: IPv6 loopback in brackets", "[::1]:8080", "::1", false, std::nullopt, true, 200, true},
        {"HTTPS on: IPv4 loopback", "127.0.0.1:8080", "::ffff:127.0.0.1", false, std::nullopt, true, 200, true},
        {"HTTPS on: localhost named from elsewhere", "localhost", far, false, std::nullopt, true, 403, false},
        {"HTTPS on: loopback named from elsewhere", "127.0.0.1:8080", "::ffff:192.0.2.10", false, std::nullopt, true,
         403, false},
        {"HTTPS on: upper-case LOCALHOST is another name", "LOCALHOST", here, false, std::nullopt, true, 403, false},
        {"HTTPS on: ::1 without brackets", "::1", "::1", false, std::nullopt, true, 403, false},
        {"HTTPS on: the machine's name", "pbx.example.org", here, false, std::nullopt, true, 403, false},
        {"HTTPS on: no host", "", here, false, std::nullopt, true, 403, false},
        {"HTTPS on: over HTTPS", "pbx.example.org", far, true, std::nullopt, true, 200, true},
        {"HTTPS off: over HTTPS", "pbx.example.org", far, true, std::nullopt, false, 200, true},
        {"cookie-secure true: plain HTTP from anywhere", "pbx.example.org", far, false, true, true, 200, true},
        {"cookie-secure false behaves as automatic", "pbx.example.org", far, false, false, true, 403, false},
    };
    for (const Case& c : cases) {
        t.state->https_status.set(c.https_started ? "serving HTTPS on :443" : "");
        t.state->cookie_secure = c.cookie_secure;
        HeaderList headers;
        if (!c.host.empty()) headers.add("host", c.host);
        const Answer got = attempt(
            {.username = "anna", .password = "correct horse", .peer = c.peer, .headers = headers, .over_tls = c.over_tls});
        EXPECT_EQ(got.response.status, c.status) << c.name;
        if (c.status == 403) EXPECT_EQ(got.response.body, https_on) << c.name;
        const std::string cookie = got.response.headers.get("set-cookie").value_or("");
        EXPECT_EQ(cookie.ends_with("; Secure"), c.secure_cookie) << c.name << ": " << cookie;
    }
    EXPECT_EQ(refusals(), 0) << "the HTTPS rule counts nothing";

    // A wrong password to another host over plain HTTP is refused at once by the rule, not counted.
    t.state->https_status.set("serving HTTPS on :443");
    t.state->cookie_secure.reset();
    checked.clear();
    EXPECT_EQ(attempt({.username = "anna", .password = "wrong", .headers = {{"host", "pbx.example.org"}}}).response.status,
              403u);
    EXPECT_EQ(refusals(), 0);
    EXPECT_TRUE(checked.empty());
}

TEST_F(SignIn, SentencesFollowTheBrowsersLanguage) {
    const Answer german = attempt({.username = "anna", .password = "wrong", .headers = {{"accept-language", "de-DE,de"}}});
    EXPECT_EQ(german.response.body, "Benutzername oder Passwort stimmt nicht.");
    const Answer english = attempt({.username = "anna", .password = "wrong", .headers = {{"accept-language", "en-GB"}}});
    EXPECT_EQ(english.response.body, wrong);
}

TEST_F(SignIn, BodiesThatAreNoSignIn) {
    auto request = Request::make("POST", "/api/login", {{"content-type", "application/json"}});
    request->set_peer("192.0.2.1", 1);
    request->set_body("[1, 2]");
    EXPECT_EQ(answer(sign_in_routes(t.state, quick), std::move(*request)).response.status, 400u);
    auto not_json = Request::make("POST", "/api/login", {{"content-type", "text/plain"}});
    not_json->set_body("username=anna");
    EXPECT_EQ(answer(sign_in_routes(t.state, quick), std::move(*not_json)).response.status, 415u);
    EXPECT_EQ(refusals(), 0);
}

// A body that two readers could read as two different sign ins is no sign in: a name given twice,
// or a NUL that the database would cut the name at.
TEST_F(SignIn, AmbiguousBodiesAreRefusedUncounted) {
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"the name twice", R"({"username": "nobody", "password": "correct horse", "username": "anna"})"},
        {"the password twice", R"({"username": "anna", "password": "x", "password": "correct horse"})"},
        {"a NUL in the name", R"({"username": "anna\u0000x", "password": "correct horse"})"},
        {"a NUL in the password", R"({"username": "anna", "password": "correct horse\u0000"})"},
    };
    for (const auto& c : cases) {
        auto request = Request::make("POST", "/api/login", {{"content-type", "application/json"}});
        request->set_peer("192.0.2.1", 1);
        request->set_body(c.body);
        const Response got = answer(sign_in_routes(t.state, quick), std::move(*request)).response;
        EXPECT_EQ(got.status, 400u) << c.name << ": " << got.body;
        EXPECT_FALSE(got.headers.has("set-cookie")) << c.name;
    }
    EXPECT_EQ(count("SELECT count(*) FROM sessions"), 0);
    EXPECT_EQ(refusals(), 0);
}

// A field the sign-in does not know, or a name or password that is no JSON text, is refused by
// name before anything is counted or checked; the same body without it signs in.
TEST_F(SignIn, FieldsItDoesNotKnowAreRefusedByName) {
    const struct {
        const char* name;
        std::string body;
        std::string answer;
    } cases[] = {
        {"a field beside the two", R"({"username": "anna", "password": "correct horse", "remember": true})",
         "a sign-in holds username and password, not remember"},
        {"a misspelt password", R"({"username": "anna", "pasword": "correct horse"})",
         "a sign-in holds username and password, not pasword"},
        {"a name that is a number", R"({"username": 7, "password": "correct horse"})", "username is a text"},
        {"a password that is a list", R"({"username": "anna", "password": ["correct horse"]})", "password is a text"},
    };
    for (const auto& c : cases) {
        auto request = Request::make("POST", "/api/login", {{"content-type", "application/json"}});
        request->set_peer("192.0.2.1", 1);
        request->set_body(c.body);
        const Response got = answer(sign_in_routes(t.state, quick), std::move(*request)).response;
        EXPECT_EQ(got.status, 400u) << c.name;
        EXPECT_EQ(got.body, c.answer) << c.name;
        EXPECT_FALSE(got.headers.has("set-cookie")) << c.name;
    }
    EXPECT_EQ(count("SELECT count(*) FROM sessions"), 0);
    EXPECT_EQ(refusals(), 0);
}

TEST_F(SignIn, AttemptsAtOnceCannotGetPastTheLock) {
    // Eight refusals in, a round of checks' worth of guesses fired together: each is counted and
    // recorded before the next one counts, so two are looked at and the rest meet the lock, of the
    // name from this network and of the network alike.
    constexpr int guesses = static_cast<int>(hash_permit_count);
    struct Case {
        const char* name;
        std::string earlier_name;
        std::function<std::string(int)> guessed_name;
    } cases[] = {
        {"one name", "anna", [](int) { return std::string("anna"); }},
        {"many names from one network", "someone", [](int i) { return "guess" + std::to_string(i); }},
    };
    const Router router = sign_in_routes(t.state, quick);
    for (const Case& c : cases) {
        t.database.execute("DELETE FROM sign_in_refusals");
        refuse_earlier(c.earlier_name, "192.0.2.10", 8);
        std::mutex mutex;
        std::vector<std::string> bodies;
        run_task(
            [&]() -> Task<> {
                auto executor = co_await boost::asio::this_coro::executor;
                for (int i = 0; i < guesses; ++i) {
                    boost::asio::co_spawn(
                        executor,
                        [&, i]() -> Task<> {
                            Request request = login_request(
                                {.username = c.guessed_name(i), .password = "guess" + std::to_string(i)});
                            const Response response = co_await router.answer(request);
                            std::lock_guard lock(mutex);
                            bodies.push_back(response.body);
                        },
                        boost::asio::detached);
                }
            },
            4);
        ASSERT_EQ(bodies.size(), std::size_t{guesses}) << c.name;
        EXPECT_EQ(std::count(bodies.begin(), bodies.end(), wrong), 2) << c.name;
        EXPECT_EQ(std::count(bodies.begin(), bodies.end(), locked), guesses - 2) << c.name;
        EXPECT_EQ(refusals(), 10) << c.name;
    }
}

// A flood of sign-ins from as many addresses as attempts: the ones beyond the check places are
// told at once to come back, uncounted and unchecked, instead of lining up in front of a right
// sign-in; a right sign-in from a known device, or from a network the person signed in from, has
// places of the person's own. The flood's checks hold at a gate until the turned-away ones are
// answered.
TEST_F(SignIn, AFloodBeyondTheCheckPlacesIsToldToComeBackAtOnce) {
    constexpr int flood = 150;
    using Gate = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;
    std::optional<Gate> gate;
    std::atomic<int> checks{0};
    const PasswordCheck gated = [&](std::string phc, std::string password) -> Task<bool> {
        ++checks;
        // The flood's checks hold at the gate; a closed gate lets every waiter through.
        if (password == "wrong") co_await gate->async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
        co_return co_await verify_password_limited(std::move(phc), std::move(password));
    };
    const Router router = sign_in_routes(t.state, quick, gated);
    std::mutex mutex;
    std::vector<Response> answers;
    auto answered = [&] {
        std::lock_guard lock(mutex);
        return answers.size();
    };
    const std::string device = known_device("192.0.2.10");
    checked.clear();
    Response right_while_full;
    Response right_from_device_while_full;
    Response right_from_network_while_full;
    Response right_after;
    run_task(
        [&]() -> Task<> {
            auto executor = co_await boost::asio::this_coro::executor;
            gate.emplace(executor, 0);
            for (int i = 0; i < flood; ++i) {
                boost::asio::co_spawn(
                    executor,
                    [&, i]() -> Task<> {
                        Request request = login_request({.username = "guess" + std::to_string(i),
                                                         .password = "wrong",
                                                         .peer = fmt::format("127.0.{}.{}", i / 200, i % 200 + 1)});
                        Response response = co_await router.answer(request);
                        std::lock_guard lock(mutex);
                        answers.push_back(std::move(response));
                    },
                    boost::asio::detached);
            }
            const bool turned_away = co_await wait_until([&] { return answered() >= flood - check_place_count; }, 30s);
            EXPECT_TRUE(turned_away) << answered() << " of the flood answered while the checks hold";
            if (!turned_away) gate->close();  // a flood that lined up would hold the right one too
            Request right = login_request({.username = "anna", .password = "correct horse", .peer = "203.0.113.5"});
            right_while_full = co_await router.answer(right);
            Request from_device =
                login_request({.username = "anna", .password = "correct horse", .headers = {{"cookie", device}}});
            right_from_device_while_full = co_await router.answer(from_device);
            Request from_network = login_request({.username = "anna", .password = "correct horse"});
            right_from_network_while_full = co_await router.answer(from_network);
            gate->close();
            EXPECT_TRUE(co_await wait_until([&] { return answered() == flood; }, 60s)) << answered();
            Request again = login_request({.username = "anna", .password = "correct horse"});
            right_after = co_await router.answer(again);
            // The gate belongs to this task's io_context, which is gone once the task has run.
            gate.reset();
        },
        4);

    const auto busy = std::count_if(answers.begin(), answers.end(), [](const Response& r) {
        return r.status == 503 && r.headers.get("retry-after") == std::optional<std::string>("1") &&
               r.body == "Too many sign ins at once. Try again in a moment.";
    });
    EXPECT_EQ(busy, flood - static_cast<int>(check_place_count)) << "every one beyond the places, told when to come back";
    EXPECT_EQ(std::count_if(answers.begin(), answers.end(), [](const Response& r) { return r.body == wrong; }),
              static_cast<int>(check_place_count));
    EXPECT_EQ(checks.load(), static_cast<int>(check_place_count) + 3)
        << "the flood's places, the known device's, the known network's and the right one's after";
    EXPECT_EQ(refusals(), static_cast<std::int64_t>(check_place_count)) << "a turned-away attempt is not counted";

    EXPECT_EQ(right_while_full.status, 503u) << "from elsewhere, while the places are taken, answered at once";
    EXPECT_TRUE(right_while_full.headers.has("retry-after"));
    EXPECT_EQ(right_from_device_while_full.status, 200u) << "a known device has places of its own";
    EXPECT_EQ(right_from_network_while_full.status, 200u) << "so has a network the person signed in from";
    EXPECT_EQ(right_after.status, 200u) << right_after.body;
}

// Nobody's sign-ins keep the others out: a person's known devices and the networks they signed in
// from have places of the person's own, and of the places of everybody else one client or one
// name alone takes them all, while one who comes beside finds a spare place. Each flood's checks
// hold at a gate until the rest of it is answered; meanwhile a colleague and the administrator
// sign in beside it, and once the gate opens the flood's own held sign-ins end too.
TEST_F(SignIn, NoOnesSignInsTakeEverybodysPlaces) {
    add_people({"bert", "carla"});
    const std::string annas_device = known_device("192.0.2.10");
    const std::string berts_device = known_device("192.0.2.20", "bert");
    // A password of his own, whose checks the gate holds.
    t.database.execute("UPDATE users SET password_hash = '" + hash_password("bert's own").value() +
                       "' WHERE username = 'bert'");
    t.database.execute("DELETE FROM sign_in_refusals");
    // Tried while the flood holds its places: right passwords, which pass the gate.
    const Attempt anna_on_her_device{.username = "anna", .password = "correct horse", .peer = "192.0.2.10",
                                     .headers = {{"cookie", annas_device}}};
    const Attempt anna_elsewhere{.username = "anna", .password = "correct horse", .peer = "203.0.113.5"};
    // A new laptop of hers, in the office she signed in from before; and one where she never was.
    const Attempt anna_on_a_new_laptop{.username = "anna", .password = "correct horse", .peer = "192.0.2.10"};
    const Attempt anna_somewhere_new{.username = "anna", .password = "correct horse", .peer = "203.0.113.77"};
    const Attempt carla_at_her_desk{.username = "carla", .password = "correct horse", .peer = "192.0.2.30"};
    auto many = [](int n, auto make) {
        std::vector<Attempt> attempts;
        for (int i = 0; i < n; ++i) attempts.push_back(make(i));
        return attempts;
    };
    struct Beside {
        Attempt attempt;
        unsigned status;
        std::string says = "";  // the start of the answer's sentence, when it matters
    };
    struct Case {
        const char* name;
        std::vector<Attempt> flood;
        std::size_t places;  // how many of the flood hold a place
        std::vector<Beside> beside;
    } cases[] = {
        {"an ordinary user on their own known browser, twelve at once",
         many(12, [&](int) { return Attempt{.username = "bert", .password = "bert's own", .peer = "192.0.2.20",
                                            .headers = {{"cookie", berts_device}}}; }),
         device_places_per_person,
         {{anna_on_her_device, 200}, {carla_at_her_desk, 200}, {anna_elsewhere, 200}}},
        {"one address trying many names, as an office signing in at once does",
         many(40, [](int i) { return Attempt{.username = "guess" + std::to_string(i), .password = "wrong",
                                             .peer = "198.51.100.7"}; }),
         check_places_most,
         {{carla_at_her_desk, 200}, {anna_on_her_device, 200},
          {{.username = "anna", .password = "correct horse", .peer = "198.51.100.7"}, 503,
           "Too many sign ins at once."}}},
        {"one name from many addresses",
         many(40, [](int i) { return Attempt{.username = "anna", .password = "wrong",
                                             .peer = fmt::format("198.51.100.{}", i + 1)}; }),
         check_places_most,
         {{carla_at_her_desk, 200}, {anna_on_her_device, 200}, {anna_on_a_new_laptop, 200},
          {anna_somewhere_new, 503, "Too many sign ins under this name at once, from elsewhere too."}}},
    };

    for (const Case& c : cases) {
        using Gate = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;
        std::optional<Gate> gate;
        std::atomic<std::size_t> held{0};
        const PasswordCheck gated = [&](std::string phc, std::string password) -> Task<bool> {
            if (password != "correct horse") {
                ++held;
                co_await gate->async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
            }
            co_return co_await verify_password_limited(std::move(phc), std::move(password));
        };
        const auto places = std::make_shared<SignInPlaces>();
        const Router router = sign_in_routes(t.state, quick, gated, places);
        std::mutex mutex;
        std::vector<Response> flooded;
        auto answered = [&] {
            std::lock_guard lock(mutex);
            return flooded.size();
        };
        std::vector<Response> beside;
        run_task(
            [&]() -> Task<> {
                auto executor = co_await boost::asio::this_coro::executor;
                gate.emplace(executor, 0);
                for (const Attempt& a : c.flood) {
                    boost::asio::co_spawn(
                        executor,
                        [&, a]() -> Task<> {
                            Request request = login_request(a);
                            Response response = co_await router.answer(request);
                            std::lock_guard lock(mutex);
                            flooded.push_back(std::move(response));
                        },
                        boost::asio::detached);
                }
                const bool settled =
                    co_await wait_until([&] { return answered() + held.load() == c.flood.size(); }, 30s);
                EXPECT_TRUE(settled) << c.name << ": " << answered() << " answered, " << held.load() << " held";
                for (const Beside& b : c.beside) {
                    Request request = login_request(b.attempt);
                    beside.push_back(co_await router.answer(request));
                }
                gate->close();
                EXPECT_TRUE(co_await wait_until([&] { return answered() == c.flood.size(); }, 60s)) << c.name;
                gate.reset();
            },
            4);

        EXPECT_EQ(held.load(), c.places) << c.name;
        const auto busy = std::count_if(flooded.begin(), flooded.end(), [](const Response& r) { return r.status == 503; });
        EXPECT_EQ(static_cast<std::size_t>(busy), c.flood.size() - c.places) << c.name << ": the rest told to come back";
        for (std::size_t i = 0; i < beside.size(); ++i) {
            const Beside& b = c.beside[i];
            EXPECT_EQ(beside[i].status, b.status)
                << c.name << ", beside it: " << b.attempt.username << " from " << b.attempt.peer << ": " << beside[i].body;
            EXPECT_TRUE(beside[i].body.starts_with(b.says)) << c.name << ": " << beside[i].body;
        }
        EXPECT_EQ(places->checks.held() + places->devices.taken() + places->networks.taken(), 0u)
            << c.name << ": every place given back";
        t.database.execute("DELETE FROM sign_in_refusals");
    }
    // The ordinary user's own held sign-ins went through once the gate opened.
    EXPECT_GE(count("SELECT count(*) FROM sessions s JOIN users u ON u.id = s.user_id WHERE u.username = 'bert'"),
              static_cast<std::int64_t>(device_places_per_person) + 1);
}

// Forty people of one office sign in at once from its one address, as they do at nine: more than
// the places one client takes, so most of them wait in line for a place, and each is in at the
// first try; none of their attempts on the way locks the office's network. Each attempt is under
// way from the moment it is counted until its check has ended: as many under way as a lock's
// count, a database slow to clear them (as a loaded machine's is), or a few mistyped passwords of
// the office beside them are no refusals that lock it.
TEST_F(SignIn, AnOfficeSigningInAtOnceFromOneAddressIsServedInTurn) {
    constexpr int people = 40;
    const std::string office = "192.0.2.50";
    t.database.execute("INSERT INTO users (username, password_hash, is_admin) SELECT 'office' || n, password_hash, "
                       "false FROM users, generate_series(1, " + std::to_string(people) +
                       ") AS n WHERE username = 'anna'");
    t.database.execute("CREATE FUNCTION slow_to_delete() RETURNS trigger LANGUAGE plpgsql AS "
                       "$$ BEGIN PERFORM pg_sleep(0.2); RETURN NULL; END $$");
    const std::string slow_clearing = "CREATE TRIGGER slow_clearing BEFORE DELETE ON sign_in_refusals FOR EACH "
                                      "STATEMENT EXECUTE FUNCTION slow_to_delete()";
    struct Case {
        const char* name;
        std::vector<std::string> before;  // what is done to the database before the office signs in
        std::int64_t mistyped = 0;        // refusals of the office counted before, which stay
        // How many sign in first, by themselves; the rest come at once when they are answered.
        int first = 0;
    } cases[] = {
        {"on their first day, each new to the office's network", {"DELETE FROM sign_in_networks"}},
        // The first nine fill everybody's places of the office and make the door read whose
        // networks it is; after them, each of the rest has a place of their own beside
        // everybody's, so that more of them are under way at once than a lock's count.
        {"on new browsers in the office they signed in from", {}, 0, static_cast<int>(check_places_most) + 1},
        {"from a database slow to clear each right sign-in's record",
         {"DELETE FROM sign_in_networks", slow_clearing}},
        {"with a colleague's two mistyped passwords counted", {"DELETE FROM sign_in_networks"}, 2},
    };
    for (const Case& c : cases) {
        t.database.execute("DELETE FROM sessions");
        t.database.execute("DELETE FROM sign_in_refusals");
        t.database.execute("DROP TRIGGER IF EXISTS slow_clearing ON sign_in_refusals");
        for (const std::string& sql : c.before) t.database.execute(sql);
        refuse_earlier("anna", office, static_cast<int>(c.mistyped));
        // The line is waited in with room: a loaded machine's checks may take seconds.
        SignInTimes times = quick;
        times.place_wait = 120s;
        times.settle_wait = 120s;
        const auto places = std::make_shared<SignInPlaces>();
        const Router router = sign_in_routes(t.state, times, {}, places);
        std::mutex mutex;
        std::vector<Response> answers;
        run_task(
            [&]() -> Task<> {
                auto executor = co_await boost::asio::this_coro::executor;
                for (int i = 1; i <= people; ++i) {
                    if (i == c.first + 1 && c.first > 0) {
                        EXPECT_TRUE(co_await wait_until(
                            [&] {
                                std::lock_guard lock(mutex);
                                return answers.size() == static_cast<std::size_t>(c.first);
                            },
                            180s))
                            << c.name << ": the first ones answered";
                    }
                    boost::asio::co_spawn(
                        executor,
                        [&, i]() -> Task<> {
                            Request request = login_request(
                                {.username = fmt::format("office{}", i), .password = "correct horse", .peer = office});
                            Response response = co_await router.answer(request);
                            std::lock_guard lock(mutex);
                            answers.push_back(std::move(response));
                        },
                        boost::asio::detached);
                }
                const bool all = co_await wait_until(
                    [&] {
                        std::lock_guard lock(mutex);
                        return answers.size() == people;
                    },
                    180s);
                EXPECT_TRUE(all) << c.name << ": " << answers.size() << " of " << people << " answered";
            },
            4);
        ASSERT_GT(static_cast<std::size_t>(people), check_places_most) << "most of them wait in line";
        for (const Response& answer : answers) EXPECT_EQ(answer.status, 200u) << c.name << ": " << answer.body;
        EXPECT_EQ(count("SELECT count(*) FROM sessions"), people) << c.name;
        EXPECT_EQ(refusals(), c.mistyped) << c.name << ": each one's attempt is cleared by its right password";
        EXPECT_EQ(places->checks.held() + places->line.held() + places->networks.taken(), 0u)
            << c.name << ": every place given back";
    }
}

// A person's lookup that fails tells nothing of the password: the attempt is answered 503, to be
// tried again, and is not counted, so that a database failing under load never locks an office
// whose people give their right passwords. Wrong passwords beside it are counted as ever.
TEST_F(SignIn, ALookupThatFailsIsNoRefusal) {
    const std::string office = "192.0.2.60";
    t.database.execute("ALTER TABLE users RENAME COLUMN password_hash TO password_hash_away");
    for (int i = 0; i < static_cast<int>(lock_threshold) + 2; ++i) {
        ::testing::internal::CaptureStderr();
        const Answer got = attempt({.username = "anna", .password = "correct horse", .peer = office});
        const std::string logged = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(got.response.status, 503u) << i << ": " << got.response.body;
        EXPECT_EQ(got.response.body, "Could not check the sign in just now. Try again in a moment.") << i;
        EXPECT_EQ(got.response.headers.get("retry-after"), std::optional<std::string>("1")) << i;
        EXPECT_TRUE(logged.starts_with("could not look up the sign in for anna from 192.0.2.60: ")) << logged;
        EXPECT_EQ(logged.find("correct horse"), std::string::npos) << "no password in a log line";
    }
    EXPECT_TRUE(checked.empty()) << "no password is checked without its person";
    EXPECT_EQ(refusals(), 0) << "each failed lookup's attempt is taken back";
    t.database.execute("ALTER TABLE users RENAME COLUMN password_hash_away TO password_hash");

    const Answer right = attempt({.username = "anna", .password = "correct horse", .peer = office});
    EXPECT_EQ(right.response.status, 200u) << "the office is not locked: " << right.response.body;

    // Wrong passwords are counted from the same network, and the tenth locks it.
    for (int i = 0; i < static_cast<int>(lock_threshold); ++i) {
        EXPECT_EQ(attempt({.username = "anna", .password = "wrong", .peer = office}).response.body, wrong) << i;
    }
    EXPECT_EQ(attempt({.username = "anna", .password = "correct horse", .peer = office}).response.body, locked);
}

TEST_F(SignIn, SigningOutEndsTheSession) {
    const Answer signed_in = attempt({.username = "anna", .password = "correct horse"});
    const std::string cookie = signed_in.response.headers.get("set-cookie").value_or("");
    const std::string pair = cookie.substr(0, cookie.find(';'));
    const Router router = sign_in_routes(t.state, quick);

    auto out = [&] {
        auto request = Request::make("POST", "/api/logout", {{"cookie", "theme=dark; " + pair}});
        return answer(router, std::move(*request)).response;
    };
    const Response first = out();
    EXPECT_EQ(first.status, 200u);
    EXPECT_EQ(first.body, R"({"signed_in":false})");
    const std::string removal = first.headers.get("set-cookie").value_or("");
    EXPECT_TRUE(removal.starts_with("quolix_session=; Path=/;")) << removal;
    EXPECT_NE(removal.find("Max-Age=0"), std::string::npos) << removal;
    EXPECT_EQ(count("SELECT count(*) FROM sessions"), 0);

    const Response second = out();
    EXPECT_EQ(second.status, 401u);
    EXPECT_EQ(second.body, "sign in first");
}

// Signing out takes no field: a body that names one is refused by name, and the session stays.
// No body, a JSON null or an empty object signs out.
TEST_F(SignIn, SigningOutTakesNoField) {
    std::string pair;
    auto sign_in_again = [&] {
        const Answer signed_in = attempt({.username = "anna", .password = "correct horse"});
        const std::string cookie = signed_in.response.headers.get("set-cookie").value_or("");
        pair = cookie.substr(0, cookie.find(';'));
    };
    sign_in_again();
    const Router router = sign_in_routes(t.state, quick);
    auto out = [&](const std::string& body) {
        auto request = Request::make("POST", "/api/logout", {{"cookie", pair}, {"content-type", "application/json"}});
        request->set_body(body);
        return answer(router, std::move(*request)).response;
    };
    const struct {
        const char* body;
        unsigned status;
        std::string answer;
    } refused[] = {
        {R"({"everywhere": true})", 400, "signing out takes no field, not everywhere"},
        {"[1]", 400, "signing out takes no field, and no body but an empty object"},
        {"{", 400, "Failed to parse the request body as JSON: "},
    };
    for (const auto& c : refused) {
        const Response got = out(c.body);
        EXPECT_EQ(got.status, c.status) << c.body;
        EXPECT_TRUE(got.body.starts_with(c.answer)) << c.body << ": " << got.body;
        EXPECT_FALSE(got.headers.has("set-cookie")) << c.body;
    }
    EXPECT_EQ(count("SELECT count(*) FROM sessions"), 1) << "a refused sign-out ends nothing";
    for (const char* body : {"null", "{}"}) {
        const Response out_now = out(body);
        EXPECT_EQ(out_now.status, 200u) << body << ": " << out_now.body;
        EXPECT_EQ(count("SELECT count(*) FROM sessions"), 0) << body;
        sign_in_again();
    }
}

}  // namespace
}  // namespace quolix::web
