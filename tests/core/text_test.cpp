/*
 * Checks the text helpers one by one, mostly with tables of input and expected output: character
 * classes, replacing, white space, cutting, escaping and UTF-8. The rows lean on the edges: empty
 * texts, bytes that are not valid UTF-8, and characters of several bytes. The helpers keep no
 * state, so the tests can run in any order.
 */
#include "core/text.hpp"

#include <gtest/gtest.h>

namespace quolix {
namespace {

// The empty text differs between the two: it is not a number, so digits is false, but it holds
// nothing invisible, so visible is true. Blanks and tabs pass as visible; other control characters
// and bytes beyond ASCII do not.
TEST(Text, CharacterClasses) {
    struct Case {
        std::string_view text;
        bool digits;
        bool visible;
    } cases[] = {
        {"0123", true, true},       {"", false, true},         {"12 3", false, true},  {"+49", false, true},
        {"Bearer\tabc", false, true}, {"a\x01", false, false}, {"\x7f", false, false}, {"\xc3\xa4", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_ascii_digits(c.text), c.digits) << c.text;
        EXPECT_EQ(is_visible_ascii(c.text), c.visible) << c.text;
    }
}

// Matches are taken from the left and do not overlap: "aaa" with "aa" to "b" gives "ba". What was
// put in is not searched again, so "ab" to "abab" comes to an end, and an empty search text
// changes nothing.
TEST(Text, ReplaceAll) {
    struct Case {
        std::string text;
        std::string from;
        std::string to;
        std::string replaced;
    } cases[] = {
        {"a'b''c", "'", "''", "a''b''''c"},
        {"aaa", "aa", "b", "ba"},
        {"xyz", "", "q", "xyz"},
        {"no match", "zz", "q", "no match"},
        {"ab", "ab", "", ""},
        {"abab", "ab", "abab", "abababab"},
    };
    for (const Case& c : cases) EXPECT_EQ(replace_all(c.text, c.from, c.to), c.replaced) << c.text;

    // Two million replacements in one text: every one of them made, the rest left as it was.
    std::string many;
    for (int i = 0; i < 2'000'000; ++i) many += "'.";
    const std::string quoted = replace_all(many, "'", "''");
    // Four million characters go in, and each of the two million quotes adds one.
    EXPECT_EQ(quoted.size(), 6'000'000u);
    EXPECT_TRUE(quoted.starts_with("''.''.")) << quoted.substr(0, 10);
}

// White space at the ends goes, and a run of it inside becomes one ASCII blank, whatever
// characters it was made of.
TEST(Text, CollapseWhitespace) {
    struct Case {
        std::string_view text;
        std::string_view want;
    } cases[] = {
        {"Anna   Berg ", "Anna Berg"},
        {" \t\r\nAnna\nBerg\r\n", "Anna Berg"},
        {"", ""},
        {" \t ", ""},
        {"Carl\u00a0\u2003Dorn", "Carl Dorn"},  // no-break and em space are white space too
        {"J\xfcrgen  M", "J\xfcrgen M"},        // a byte that is not UTF-8 stays part of its word
    };
    for (const auto& c : cases) EXPECT_EQ(collapse_whitespace(c.text), c.want) << c.text;
}

// The count is in code points, not bytes, so a cut never splits a character: two characters of
// "äöx" are four bytes. A byte that starts no valid sequence counts as one character and is kept.
TEST(Text, FirstCharactersCountsCodePoints) {
    struct Case {
        const char* name;
        std::string_view text;
        std::size_t count;
        std::string_view want;
    } cases[] = {
        {"shorter text stays whole", "abc", 5, "abc"},
        {"ASCII is cut by bytes", "abcdef", 3, "abc"},
        {"a two-byte letter is one character", "\xc3\xa4\xc3\xb6x", 2, "\xc3\xa4\xc3\xb6"},
        {"a four-byte letter is one character", "\xf0\x9f\x93\x9e" "ab", 2, "\xf0\x9f\x93\x9e" "a"},
        {"a stray byte counts as one", "\xff" "ab", 2, "\xff" "a"},
        {"none", "abc", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(first_characters(c.text, c.count), c.want) << c.name;
}

// The row with the NUL byte gives its length, 6, because a string_view made from a plain literal
// would end at the NUL. Backslashes are not doubled, so the result cannot be turned back into the
// input without doubt.
TEST(Text, EscapeControlCharactersKeepsOneLine) {
    struct Case {
        const char* name;
        std::string_view text;
        std::string_view want;
    } cases[] = {
        {"plain text stays", "<html lang=\"de\">", "<html lang=\"de\">"},
        {"line breaks and tabs by letter", "a\r\nb\tc", "a\\r\\nb\\tc"},
        {"other controls in hexadecimal", std::string_view("\x00\x1b[2J\x7f", 6), "\\x00\\x1b[2J\\x7f"},
        {"UTF-8 and backslashes stay", "\xc3\xa4\\n", "\xc3\xa4\\n"},
        {"NEL and the other C1 controls by code point", "a\xc2\x85" "b\xc2\x9b", "a\\u0085b\\u009b"},
        {"the line and paragraph separators by code point", "a\xe2\x80\xa8" "b\xe2\x80\xa9" "c\xe2\x80\xa6",
         "a\\u2028b\\u2029c\xe2\x80\xa6"},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_control_characters(c.text), c.want) << c.name;
}

// What a refusal names shows what was sent: a text that shows itself stands as it is; an empty
// one, one with a blank at an end, or one with a control character stands in quotes, written out.
TEST(Text, ShownTextMakesWhatWasSentVisible) {
    struct Case {
        const char* name;
        std::string_view text;
        std::string_view want;
    } cases[] = {
        {"a key as typed", "10", "10"},
        {"a blank inside and a quote stay", "it's \"a b\"", "it's \"a b\""},
        {"the empty text", "", "\"\""},
        {"a blank at an end", "7 ", "\"7 \""},
        {"a control character", "\x01", "\"\\x01\""},
        {"a line separator", "a\xe2\x80\xa8", "\"a\\u2028\""},
    };
    for (const auto& c : cases) EXPECT_EQ(shown_text(c.text), c.want) << c.name;
}

// White space at the end goes first, so the stop in "it stopped. \n" is found.
TEST(Text, WithoutClosingStopLeavesOneForTheSentenceAround) {
    EXPECT_EQ(without_closing_stop("restart quolix."), "restart quolix");
    EXPECT_EQ(without_closing_stop("no route to host"), "no route to host");
    EXPECT_EQ(without_closing_stop("it stopped. \n"), "it stopped");
    EXPECT_EQ(without_closing_stop("wait..."), "wait...") << "an ellipsis is no full stop";
}

TEST(Text, AppendUtf8WritesWhatDecodeReads) {
    // The last of each length and the first of the next: U+007F, U+0080, U+07FF, U+0800, U+FFFF,
    // U+10000, U+10FFFF.
    for (char32_t code_point : {U'\x7f', U'\x80', U'\x7ff', U'\x800', U'\xffff', U'\x10000', U'\x10ffff', U'ß'}) {
        std::string text;
        append_utf8(text, code_point);
        char32_t read = 0;
        // Decoding from offset 0 must use up the whole text, which shows that no byte too many was
        // written.
        EXPECT_EQ(decode_utf8(text, 0, read), text.size()) << static_cast<unsigned>(code_point);
        EXPECT_EQ(read, code_point);
    }
    std::string sharp_s;
    append_utf8(sharp_s, U'ß');
    EXPECT_EQ(sharp_s, "\xc3\x9f");
}

// White space is judged by decoded character, not by byte. U+00A0 is the two bytes C2 A0, so a
// lone A0 stays, and so does E3 80, the first two of the three bytes of U+3000.
TEST(Text, TrimTakesUnicodeWhiteSpaceFromTheEnds) {
    struct Case {
        const char* name;
        std::string_view text;
        std::string_view start, end, both;
    } cases[] = {
        {"ASCII blanks", " \t a b \r\n", "a b \r\n", " \t a b", "a b"},
        {"no-break and ideographic spaces", "\u00a0x\u3000", "x\u3000", "\u00a0x", "x"},
        {"only white space", " \u2003 ", "", "", ""},
        {"empty", "", "", "", ""},
        {"a stray byte is not white space", "\xa0x\xa0", "\xa0x\xa0", "\xa0x\xa0", "\xa0x\xa0"},
        {"a cut sequence at the end stays", "x\xe3\x80", "x\xe3\x80", "x\xe3\x80", "x\xe3\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_start(c.text), c.start) << c.name;
        EXPECT_EQ(trim_end(c.text), c.end) << c.name;
        // Trimming both ends must agree with the one-sided trims: a text of only white space ends
        // up empty in all three.
        EXPECT_EQ(trim(c.text), c.both) << c.name;
    }
}

}  // namespace
}  // namespace quolix
