#include "core/phone_numbers.hpp"

#include <gtest/gtest.h>

namespace quolix {
namespace {

TEST(PhoneNumbers, NationalDiallingForm) {
    struct Case {
        const char* name;
        const char* input;
        const char* want;
    } cases[] = {
        {"plus, country code, trunk zero in brackets", "+49 (0)30 1234-5", "03012345"},
        {"0049 prefix", "0049 171 2345678", "01712345678"},
        {"foreign with plus keeps 00", "+41 44 123 45 67", "0041441234567"},
        {"national with slash and blanks", "0171 / 234 56 78", "01712345678"},
        {"49 without plus is just digits", "4930123", "4930123"},
        {"only one zero of the national part goes", "+4900301", "00301"},
        {"empty", "", ""},
        {"no digits and no plus", "anonymous", ""},
        {"a plus and no digit", "+", "00"},
        {"a plus among letters and no digit", "call +me", "00"},
        {"exactly 0049", "0049", "0"},
        {"exactly +49", "+49", "0"},
        {"+490 loses its zero", "+490", "0"},
        {"004900123 loses only the first zero", "004900123", "00123"},
        {"plus after the first digit does not count (0049 rule)", "0049+1", "01"},
        {"plus after the first digit does not count", "49 +1", "491"},
        {"plus before the first digit counts past other characters", "(+49) 30", "030"},
        {"0049 rule comes before the plus rule", "+0049 30", "030"},
        {"plus and 00 of another country", "+00 41 1", "0000411"},
        {"other scripts' digits are dropped", "+49 \xD9\xA3\xD9\xA0 30", "030"},
        {"only other scripts' digits", "\xD9\xA1\xD9\xA2\xD9\xA3", ""},
        {"full-width plus is no plus", "\xEF\xBC\x8B" "41 1", "411"},
        {"internal extension", "201", "201"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_number(c.input), c.want) << c.name;
}

TEST(PhoneNumbers, KeepDigitsDropsEverythingElse) {
    EXPECT_EQ(keep_digits("+49 (0)30/12-3 x\xD9\xA3"), "49030123");
    EXPECT_EQ(keep_digits(""), "");
}

TEST(CallerNames, CleanedToShow) {
    const std::string letters100(100, 'a');
    std::string letters79_with_line_feed(40, 'b');
    letters79_with_line_feed += '\n';
    letters79_with_line_feed += std::string(39, 'b');
    struct Case {
        const char* name;
        std::string input;
        std::string want;
    } cases[] = {
        {"100 letters give the first 80", letters100, std::string(80, 'a')},
        {"a line feed among 79 letters is skipped", letters79_with_line_feed, std::string(79, 'b')},
        {"two blanks on each side are trimmed", "  Anna Berg  ", "Anna Berg"},
        {"only control characters and blanks", "\t \x01 \x7f\r\n", ""},
        {"leading blanks count, then go", std::string(10, ' ') + std::string(80, 'c'), std::string(70, 'c')},
        {"skipped controls do not count", std::string(20, '\x1b') + std::string(80, 'd'), std::string(80, 'd')},
        {"C1 controls are skipped, letters beyond ASCII kept",
         "J\xC2\x85\xC3\xBCrgen \xC2\x9B" "M\xC3\xBCller", "J\xC3\xBCrgen M\xC3\xBCller"},
        {"characters, not bytes, are counted", [] {
             std::string s;
             for (int i = 0; i < 90; ++i) s += "\xC3\xA4";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 80; ++i) s += "\xC3\xA4";
             return s;
         }()},
        {"Unicode blanks are trimmed", "\xC2\xA0\xE3\x80\x80" "Eva\xE2\x80\x83", "Eva"},
        {"bytes that are not UTF-8 are replaced", "Bo\xFF" "b", "Bo\xEF\xBF\xBD" "b"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_caller_name(c.input), c.want) << c.name;
}

TEST(CallerNames, TakeCleanCharsKeepsLeadingBlanksAndStopsAtTheCount) {
    EXPECT_EQ(take_clean_chars("  a\tbc", 3), "  a");
    EXPECT_EQ(take_clean_chars("\x01\x02xyz", 2), "xy");
    EXPECT_EQ(take_clean_chars("abc", 0), "");
}

}  // namespace
}  // namespace quolix
