#include "web/same_origin.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quolix::web
