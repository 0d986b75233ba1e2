#include "credentials/tokens.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace quolix {
namespace {

bool is_lower_hex(const std::string& text) {
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(Tokens, EveryTokenIsNewAndSixtyFourLowerCaseHexCharacters) {
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        const std::string token = generate_token();
        EXPECT_EQ(token.size(), token_length) << token;
        EXPECT_TRUE(is_lower_hex(token)) << token;
        EXPECT_TRUE(seen.insert(token).second) << "repeated " << token;
    }
}

TEST(Tokens, PushHexAppendsTwoLowerCaseCharactersPerByteHighNibbleFirst) {
    struct Case {
        const char* name;
        std::string before;
        std::vector<unsigned char> bytes;
        std::string want;
    } cases[] = {
        {"no bytes", "", {}, ""},
        {"nibble order and letter case", "", {0x00, 0x0f, 0xf0, 0xff, 0xa5}, "000ff0ffa5"},
        {"appends after what is there", "ab:", {0x01, 0x23}, "ab:0123"},
    };
    for (auto& c : cases) {
        std::string out = c.before;
        push_hex(c.bytes, out);
        EXPECT_EQ(out, c.want) << c.name;
    }
}

TEST(Tokens, FingerprintIsTheSha256OfTheExactBytes) {
    struct Case {
        const char* name;
        std::string token;
        std::string want;
    } cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& c : cases) EXPECT_EQ(fingerprint_token(c.token), c.want) << c.name;

    const std::string token = generate_token();
    std::string upper = token;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    ASSERT_NE(upper, token) << "a token of digits only; run again";
    const std::string fingerprint = fingerprint_token(token);
    EXPECT_NE(fingerprint_token(upper), fingerprint) << "no case folding";
    EXPECT_NE(fingerprint_token(token + " "), fingerprint) << "no trimming";
    EXPECT_NE(fingerprint, token);
}

}  // namespace
}  // namespace quolix

namespace quolix {
namespace {

TEST(Tokens, ConstantTimeEqualityRefusesAnEmptyExpectedText) {
    struct Case {
        const char* given;
        const char* expected;
        bool want;
    } cases[] = {
        {"secret", "secret", true}, {"", "", false},        {"x", "", false},
        {"", "secret", false},      {"secreT", "secret", false}, {"secret ", "secret", false},
    };
    for (const auto& c : cases) EXPECT_EQ(constant_time_eq(c.given, c.expected), c.want) << c.given << "/" << c.expected;
}

TEST(Tokens, BearerTokenTakesTheRestAfterBearerInAnyCaseAndOneBlank) {
    EXPECT_EQ(bearer_token(std::string("Bearer abc")), "abc");
    EXPECT_EQ(bearer_token(std::string("Bearer  abc")), " abc");
    EXPECT_EQ(bearer_token(std::string("bearer abc")), "abc") << "the scheme's name in any case";
    EXPECT_EQ(bearer_token(std::string("BEARER abc")), "abc");
    EXPECT_EQ(bearer_token(std::string("Bearerabc")), std::nullopt);
    EXPECT_EQ(bearer_token(std::string("Basic abc")), std::nullopt);
    EXPECT_EQ(bearer_token(std::string("Bearer")), std::nullopt);
    EXPECT_EQ(bearer_token(std::string("Bearer ")), "");
    EXPECT_EQ(bearer_token(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace quolix
