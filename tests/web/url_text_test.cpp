/*
 * Checks percent decoding, name=value parsing and percent encoding by running small tables of
 * inputs through a loop. Decoding and parsing are compared with exact results, while encoding is
 * checked by its output alphabet and by a round trip through percent_decode. The cases share no
 * state, so rows can be added or reordered freely.
 */
#include "web/url_text.hpp"

#include <gtest/gtest.h>

#include "core/text.hpp"

namespace quolix::web {
namespace {

TEST(UrlText, PercentDecodeKeepsWhatIsNotAnEscape) {
    struct Case {
        const char* name;
        std::string_view input;
        // Applies to raw plus signs only: with blank, "a+b%2B" gives "a b+", so a plus that comes
        // from an escape must survive.
        PlusSign plus;
        std::string want;
    };
    const Case cases[] = {
        {.name = "escapes of both letter cases", .input = "a%2Fb%2fc", .plus = PlusSign::literal, .want = "a/b/c"},
        {.name = "plus stays in a path", .input = "a+b", .plus = PlusSign::literal, .want = "a+b"},
        {.name = "plus is a blank in a query", .input = "a+b%2B", .plus = PlusSign::blank, .want = "a b+"},
        {.name = "percent without digits stays", .input = "100%", .plus = PlusSign::literal, .want = "100%"},
        {.name = "one digit only stays", .input = "%4", .plus = PlusSign::literal, .want = "%4"},
        {.name = "not hexadecimal stays", .input = "%zz%4g", .plus = PlusSign::literal, .want = "%zz%4g"},
        {.name = "an escape at the very end", .input = "x%41", .plus = PlusSign::literal, .want = "xA"},
        {.name = "zero byte", .input = "a%00b", .plus = PlusSign::literal, .want = std::string("a\0b", 3)},
        {.name = "UTF-8 bytes", .input = "%C3%BC", .plus = PlusSign::literal, .want = "\xC3\xBC"},
    };
    for (const Case& c : cases) EXPECT_EQ(percent_decode(c.input, c.plus), c.want) << c.name;
}

TEST(UrlText, NameValuesAreDecodedInOrder) {
    struct Case {
        const char* name;
        std::string_view input;
        NameValues want;
    };
    // Splitting has to come before decoding: "q=a%26b%3Dc" is one pair with value "a&b=c", whereas
    // decoding first would yield q=a and b=c.
    const Case cases[] = {
        {.name = "empty", .input = "", .want = {}},
        {.name = "two pairs", .input = "a=1&b=2", .want = {{"a", "1"}, {"b", "2"}}},
        {.name = "repeated names are all kept", .input = "a=1&a=2", .want = {{"a", "1"}, {"a", "2"}}},
        {.name = "no equals sign", .input = "flag&x=", .want = {{"flag", ""}, {"x", ""}}},
        {.name = "empty pieces skipped", .input = "&&a=1&", .want = {{"a", "1"}}},
        {.name = "only the first equals splits", .input = "k=a=b", .want = {{"k", "a=b"}}},
        {.name = "escapes and blanks", .input = "na%20me=J%C3%BCrgen+M", .want = {{"na me", "J\xC3\xBCrgen M"}}},
        {.name = "encoded separators stay in the value", .input = "q=a%26b%3Dc", .want = {{"q", "a&b=c"}}},
        {.name = "bytes that are not UTF-8 become U+FFFD", .input = "x=%FF", .want = {{"x", "\xEF\xBF\xBD"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_name_values(c.input), c.want) << c.name;
}

TEST(UrlText, EncodeThenDecodeGivesTheTextBack) {
    // The explicit length 3 keeps the leading zero byte, which would otherwise end the string at
    // once. The byte FF must return unchanged, so percent_decode may not substitute U+FFFD as
    // parse_name_values does.
    const std::string texts[] = {"", "plain", "a b+c&d=e/f?g#h%", "J\xC3\xBCrgen", std::string("\0\x01\xFF", 3)};
    for (const std::string& text : texts) {
        const std::string encoded = percent_encode(text);
        EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%"),
                  std::string::npos)
            << encoded;
        // Decoding with blank also demands that the encoder escapes plus, since a raw one would
        // return as a space.
        EXPECT_EQ(percent_decode(encoded, PlusSign::blank), text);
    }
}

}  // namespace
}  // namespace quolix::web
