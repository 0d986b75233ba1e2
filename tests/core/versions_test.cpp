#include "core/versions.hpp"

#include <gtest/gtest.h>

namespace quolix {
namespace {

using Numbers = std::vector<std::uint64_t>;

TEST(ParseVersion, ReadsDotSeparatedUnsignedNumbers) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<Numbers> want;
    } cases[] = {
        {"the own version", "0.0.20260917.308", Numbers{0, 0, 20260917, 308}},
        {"white space around it", " \t1.2\r\n", Numbers{1, 2}},
        {"one leading plus per piece", "+1.+2", Numbers{1, 2}},
        {"leading zeros", "007.0", Numbers{7, 0}},
        {"the largest number", "18446744073709551615", Numbers{18446744073709551615ull}},
        {"2^64 is too large", "18446744073709551616", std::nullopt},
        {"two dots in a row", "1..2", std::nullopt},
        {"a trailing dot", "1.", std::nullopt},
        {"a leading dot", ".1", std::nullopt},
        {"empty", "", std::nullopt},
        {"blank", "  ", std::nullopt},
        {"a suffix", "1.2-beta", std::nullopt},
        {"a minus sign", "-1", std::nullopt},
        {"two plus signs", "++1", std::nullopt},
        {"a plus alone", "+", std::nullopt},
        {"a blank inside", "1. 2", std::nullopt},
        {"a letter", "0.0.2026091a.309", std::nullopt},
        {"an HTML page", "<html><body>1.0</body></html>", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.want) << c.name;
}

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
        {"0.0.20260917.308.0", "0.0.20260917.308", false},
        {"0.0.20260918.1", "0.0.20260917.308", true},
        {"1.2.0", "1.2", false},
        {"1.2", "1.2.0", false},
        {"1.0", "0.9.9", true},
        {"1.10", "1.9", true},
        {"0.10", "0.9", true},
        {"0.09", "0.9", false},
        {"2.0", "10.0", false},
        {"+2.0", "1.9", true},
        {"18446744073709551615.1", "18446744073709551615.0", true},
        {"18446744073709551616.1", "0.1", false},
        {"1.1-beta", "1.0", false},
        {"0.0.2026091a.309", "0.0.20260917.308", false},
        {"", "0.0.1", false},
        {"1..2", "0.1", false},
        {"1.2.", "0.1", false},
        {"-1", "0", false},
        {" 1.0\n", "0.9", true},
        {"1.0", "", false},
        {"1.0", "beta", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_newer_version(c.candidate, c.own), c.newer) << c.candidate << " vs " << c.own;
}

}  // namespace
}  // namespace quolix
