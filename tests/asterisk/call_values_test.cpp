// The call-time half of the seam: what a value from outside becomes in the dial plan.

#include "asterisk/call_values.hpp"

#include <gtest/gtest.h>

namespace quolix::asterisk {
namespace {

TEST(CallValues, ReadAValueOnlyThroughAFilterALengthOrAnEncoding) {
    // The plus is looked for in the first character alone, the digits, * and # in the whole value,
    // so a plus further in is dropped.
    EXPECT_EQ(number_in("CALLERID(num)"), "${FILTER(+,${CALLERID(num):0:1})}${FILTER(0-9*#,${CALLERID(num)})}");
    // The length tested is that of the filtered text, so a value with nothing left in it gives i,
    // just as an empty one does.
    EXPECT_EQ(number_or_invalid("EXTEN"),
              "${IF(${LEN(${FILTER(+,${EXTEN:0:1})}${FILTER(0-9*#,${EXTEN})})}?"
              "${FILTER(+,${EXTEN:0:1})}${FILTER(0-9*#,${EXTEN})}:i)}");
    EXPECT_EQ(word_in("WAS"), "${FILTER(a-z-,${WAS})}");
    EXPECT_EQ(length_of("NAME"), "${LEN(${NAME})}");
    // Takes an expression already in ${}, where the calls above take a bare variable name.
    EXPECT_EQ(uri_encoded("${TO}"), "${URIENCODE(${TO})}");
}

TEST(CallValues, StoredTextInAnExpressionKeepsOnlyWhatCannotLeaveAString) {
    struct Case {
        const char* name;
        const char* stored;
        const char* number;
        // Letters and digits stay, but plus, * and # go: "*46#" leaves 46 here and stays whole as
        // a number.
        const char* word;
    } cases[] = {
        {"an extension", "201", "201", "201"},
        {"a number with its plus", "+4930555", "+4930555", "4930555"},
        {"a plus inside", "49+30", "4930", "4930"},
        {"codes", "*46#", "*46#", "46"},
        {"a setting", "all", "", "all"},
        {"a quote and a function", "1\" | SHELL(\"id\") | \"1", "11", "1SHELLid1"},
        {"a variable", "${EXTEN}", "", "EXTEN"},
        {"empty", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(expression_number(c.stored), c.number) << c.name;
        EXPECT_EQ(expression_word(c.stored), c.word) << c.name;
    }
}

// One bad character refuses the whole target instead of being dropped: "49+30" gives i here, but
// 4930 from expression_number.
TEST(CallValues, AStoredTargetIsJumpedToOnlyWhenItIsANumber) {
    struct Case {
        const char* stored;
        const char* target;
    } cases[] = {
        {"201", "201"},     {"+4930555", "+4930555"}, {"*46", "*46"},   {"", "i"},
        {"20,s", "i"},      {"20)", "i"},             {"2 0", "i"},     {"20&PJSIP/1@t", "i"},
        {"49+30", "i"},     {"$\\{EXTEN}", "i"},
    };
    for (const auto& c : cases) EXPECT_EQ(stored_target(c.stored), c.target) << c.stored;
}

}  // namespace
}  // namespace quolix::asterisk
