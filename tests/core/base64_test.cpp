#include "core/base64.hpp"

#include <gtest/gtest.h>

namespace quolix {
namespace {

TEST(Base64, EncodesTheStandardTestVectors) {
    struct Case {
        std::string_view bytes;
        std::string_view want;
    } cases[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {std::string_view("\xfb\xff\xbf", 3), "+/+/"},
    };
    for (const auto& c : cases) EXPECT_EQ(encode_base64(c.bytes), c.want) << c.want;

    // No line breaks however long the bytes are.
    EXPECT_EQ(encode_base64(std::string(300, 'a')).find('\n'), std::string::npos);
}

TEST(Base64, DecodesOnlyCanonicalStandardBase64) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> want;
    } cases[] = {
        {"nothing", "", ""},
        {"one byte", "Zg==", "f"},
        {"two bytes", "Zm8=", "fo"},
        {"three bytes", "Zm9v", "foo"},
        {"six bytes", "Zm9vYmFy", "foobar"},
        {"every byte value of the alphabet's ends", "+/+/", std::string("\xfb\xff\xbf", 3)},
        {"missing padding", "Zg", std::nullopt},
        {"half the padding", "Zg=", std::nullopt},
        {"a line break inside", "Zm9v\nYmFy", std::nullopt},
        {"a blank inside", "Zm9v YmFy", std::nullopt},
        {"the URL alphabet", "-_-_", std::nullopt},
        {"padding in the middle", "Zg==Zm9v", std::nullopt},
        {"padding alone", "====", std::nullopt},
        {"unused bits that are not zero", "Zh==", std::nullopt},
        {"unused bits of two bytes that are not zero", "Zm9=", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_base64(c.text), c.want) << c.name;
}

TEST(Base64, EveryByteComesBackWhole) {
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
    for (std::size_t length = 0; length < 5; ++length) {
        auto piece = every_byte.substr(250, length);
        EXPECT_EQ(decode_base64(encode_base64(piece)), piece) << length;
    }
    EXPECT_EQ(decode_base64(encode_base64(every_byte)), every_byte);
}

}  // namespace
}  // namespace quolix
