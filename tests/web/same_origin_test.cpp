#include "web/same_origin.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "core/app_state.hpp"
#include "support/run_task.hpp"
#include "web/router.hpp"

namespace quolix::web {
namespace {

TEST(SameOrigin, TheOriginMustNameTheHostAskedFor) {
    const struct {
        const char* origin;
        const char* host;
        bool same;
    } cases[] = {
        {"https://pbx.example.org", "pbx.example.org", true},
        {"https://PBX.Example.org", "pbx.example.org", true},
        {"https://pbx.example.org", "pbx.example.org:443", true},
        {"http://pbx.example.org:80", "pbx.example.org", true},
        {"http://127.0.0.1:8080", "127.0.0.1:8080", true},
        {"http://[::1]:8080", "[::1]:8080", true},
        {"https://pbx.example.org", "pbx.example.org:8443", false},
        {"http://pbx.example.org:443", "pbx.example.org", false},
        {"https://pbx.example.org.evil.example", "pbx.example.org", false},
        {"https://evil.example", "pbx.example.org", false},
        {"null", "pbx.example.org", false},
        {"https://pbx.example.org/", "pbx.example.org", false},
        {"https://", "", false},
        {"pbx.example.org", "pbx.example.org", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_same_origin(c.origin, c.host), c.same) << c.origin << " for " << c.host;
}

// Behind a proxy the browser's Origin names the proxy's host, which the proxy hands on in
// X-Forwarded-Host: believed only from the proxy's own addresses, never from any peer.
TEST(SameOrigin, AForwardedHostCountsOnlyFromTheProxysAddresses) {
    const struct {
        const char* name;
        bool trust;
        const char* proxies;
        const char* peer;
        unsigned status;
    } cases[] = {
        {"not trusted", false, "", "127.0.0.1", 403},
        {"trusted, from the proxy on this machine", true, "", "127.0.0.1", 200},
        {"trusted, from IPv6 loopback", true, "", "::1", 200},
        {"trusted, from IPv4 loopback written as IPv6", true, "", "::ffff:127.0.0.1", 200},
        {"trusted, from any other peer", true, "", "192.0.2.7", 403},
        {"trusted, from a named network", true, "10.0.0.0/8, 192.0.2.9", "10.1.2.3", 200},
        {"trusted, from a named address", true, "10.0.0.0/8, 192.0.2.9", "192.0.2.9", 200},
        {"trusted, named networks leave loopback out", true, "10.0.0.0/8", "127.0.0.1", 403},
    };
    for (const auto& c : cases) {
        auto state = std::make_shared<AppState>();
        state->trust_proxy = c.trust;
        state->proxies = ProxyAddresses::read(c.proxies).value();
        Router router;
        auto& group = router.group();
        group.guard(same_origin_guard(state));
        group.post("/probe", [](Request&) -> Task<Response> { co_return Response::text(200, "taken"); });
        auto request = Request::make("POST", "/probe",
                                     {{"host", "127.0.0.1:8080"},
                                      {"origin", "https://pbx.example.org"},
                                      {"x-forwarded-host", "pbx.example.org"}});
        ASSERT_TRUE(request);
        request->set_peer(c.peer, 40000);
        Response response;
        quolix::testing::run_task([&]() -> Task<> { response = co_await router.answer(*request); });
        EXPECT_EQ(response.status, c.status) << c.name;
    }
}

}  // namespace
}  // namespace quolix::web
