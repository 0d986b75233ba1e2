#include "core/versions.hpp"

#include <gtest/gtest.h>

namespace quolix {
namespace {

TEST(IsNewerVersion, ComparesPiecesAsNumbers) {
    struct Case {
        const char* candidate;
        const char* own;
        bool newer;
    } cases[] = {
        {"0.0.20260917.309", "0.0.20260917.308", true},
        {"0.0.20260917.308", "0.0.20260917.308", false},
        {"0.0.20260917", "0.0.20260917.308", false},
        {"0.0.20260917.308.1", "0.0.20260917.308", true},
        {"1.2.0", "1.2", false},
        {"1.0", "0.9.9", true},
        {"0.10", "0.9", true},
        {"0.09", "0.9", false},
        {"2.0", "10.0", false},
        {"99999999999999999999999.1", "99999999999999999999999.0", true},
        {"0.0.2026091a.309", "0.0.20260917.308", false},
        {"", "0.0.1", false},
        {"1..2", "0.1", false},
        {"1.2.", "0.1", false},
        {"-1", "0", false},
        {" 1.0", "0.9", false},
        {"1.0", "", false},
        {"1.0", "beta", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_newer_version(c.candidate, c.own), c.newer) << c.candidate << " vs " << c.own;
}

}  // namespace
}  // namespace quolix
