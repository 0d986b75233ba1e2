// The address a paired phone is handed: where it falls back to, and when it reaches no phone.

#include "core/public_url.hpp"

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace quolix {
namespace {

TEST(PublicUrl, ReachesNoPhoneOnThisMachineAloneOrWithoutAHost) {
    struct Case {
        const char* url;
        bool reaches_none;
    } cases[] = {
        {"http://127.0.0.1:8080", true},     {"http://127.3.4.5", true},
        {"http://localhost:8081/", true},    {"https://LOCALHOST", true},
        {"http://pbx.localhost", true},      {"http://[::1]:8080", true},
        {"http://0.0.0.0:8081", true},       {"http://[::]:80", true},
        {"", true},                          {"pbx.example.com", true},
        {"ftp://pbx.example.com", true},     {"https://", true},
        {"http://user@127.0.0.1/", true},    {"https://pbx.example.com", false},
        {"http://192.168.1.10:8080", false}, {"HTTP://[2001:db8::5]:8080/", false},
        {"https://127-0-0-1.example", false}, {"https://127.example", false},
    };
    for (const auto& c : cases) EXPECT_EQ(reaches_no_phone(c.url), c.reaches_none) << c.url;
}

TEST(PublicUrl, FollowsTheListenAddressWhenNotSetAndWarnsWhereNoPhoneReachesIt) {
    testing::ScopedEnv env;
    env.set("QUOLIX_ENV_FILE", "/nonexistent/quolix.env").unset("QUOLIX_PUBLIC_URL");
    EXPECT_EQ(read_public_url("127.0.0.1:8081"), "http://127.0.0.1:8081");
    const std::optional<std::string> unset = public_url_warning("127.0.0.1:8081", "/etc/quolix/quolix.env");
    ASSERT_TRUE(unset);
    EXPECT_TRUE(unset->starts_with("QUOLIX_PUBLIC_URL is not set, so the public address is http://127.0.0.1:8081, "
                                   "which no phone reaches"))
        << *unset;
    EXPECT_TRUE(unset->ends_with("as QUOLIX_PUBLIC_URL in /etc/quolix/quolix.env")) << *unset;

    env.set("QUOLIX_PUBLIC_URL", "http://localhost:8080");
    EXPECT_EQ(read_public_url("0.0.0.0:8081"), "http://localhost:8080");
    const std::optional<std::string> loopback = public_url_warning("0.0.0.0:8081", "/e");
    ASSERT_TRUE(loopback);
    EXPECT_TRUE(loopback->starts_with("QUOLIX_PUBLIC_URL is \"http://localhost:8080\", which no phone reaches"))
        << *loopback;

    env.set("QUOLIX_PUBLIC_URL", "https://pbx.example.com");
    EXPECT_FALSE(public_url_warning("127.0.0.1:8081", "/e"));

    // The machine's address on the port of a listener only this machine reaches.
    env.set("QUOLIX_PUBLIC_URL", "http://192.0.2.10:8081");
    EXPECT_EQ(public_url_warning("127.0.0.1:8081", "/e"),
              "QUOLIX_PUBLIC_URL is \"http://192.0.2.10:8081\", but HTTP listens on 127.0.0.1:8081 (QUOLIX_HTTP_ADDR), "
              "which only this machine reaches: a phone paired now is handed the public address and finds nothing "
              "there. Write QUOLIX_HTTP_ADDR=0.0.0.0:8081 (or this machine's own address and port) in /e");
}

TEST(PublicUrl, ALoopbackListenerBehindAPublicAddressIsTold) {
    struct Case {
        const char* url;
        const char* http_addr;
        bool told;
    } cases[] = {
        {"http://192.0.2.10:8080", "127.0.0.1:8080", true},
        {"HTTP://pbx.example:8080/", "[::1]:8080", true},
        {"http://pbx.example", "127.0.0.1:80", true},
        {"http://[2001:db8::1]:8080", "127.0.0.1:8080", true},
        {"http://192.0.2.10:8080", "0.0.0.0:8080", false},
        {"http://192.0.2.10:8080", "192.0.2.10:8080", false},
        {"http://pbx.example", "127.0.0.1:8080", false},   // a proxy on port 80 in front
        {"https://pbx.example:8080", "127.0.0.1:8080", false},  // HTTPS listens elsewhere
        {"http://127.0.0.1:8080", "127.0.0.1:8080", false},  // told as reaching no phone instead
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loopback_listener_problem(c.url, c.http_addr).has_value(), c.told) << c.url << " / " << c.http_addr;
    }
}

}  // namespace
}  // namespace quolix
