// The checks that keep a stored value one Asterisk reads back as it was stored: control
// characters, lengths, the trunk's host and user names, and the dial patterns.

#include <string>

#include <gtest/gtest.h>

#include "actions/checks.hpp"
#include "actions/checks_patterns.hpp"
#include "actions/checks_sip.hpp"
#include "actions/checks_stored.hpp"
#include "actions/expect_checked.hpp"
#include "support/languages.hpp"

namespace quolix {
namespace {

using testing::accepts;
using testing::Values;
using testing::expect_checked;
using testing::refuses;
using testing::Want;

using quolix::testing::en;
using quolix::testing::de;

// For limits that are met by counting characters. {most} is filled in as text, so the rows below
// write their numbers as strings.
const char* const too_long =
    "{field} is at most {most} characters long: Asterisk does not read a longer one as it was stored.";
// For limits that are met by counting bytes, where a UTF-8 letter such as ä takes up two. The
// wording must differ from the one above, or a person with 40 umlauts would be told that 79
// characters are allowed and not see why the name was refused.
const char* const too_many_bytes =
    "{field} is at most {most} characters long, and a letter such as ä counts as two: Asterisk does not read a longer "
    "one as it was stored.";

// The count is the number of copies, not the length of the result: times(40, "ä") holds 40
// characters in 80 bytes. A count of 0 gives an empty text.
std::string times(std::size_t count, std::string_view piece) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
}

// Characters must be judged, not single bytes. The second byte of Ä in UTF-8 is 0x84, which lies
// in the range of the C1 control codes, yet the letter is ordinary text. In the same way \xc2\x85
// is a control character while \xc2\xa0, with the same first byte, is not.
TEST(ControlCharacters, NoneInAStoredText) {
    struct Case {
        // This has to be a std::string: the row with the zero byte passes its length of 7, since a
        // plain C string would end after "Ann" and the control character would not reach the
        // check.
        std::string text;
        bool control;
    } cases[] = {
        {"Anna Berg", false},
        {"Jürgen ÄÖÜ ß €", false},
        {"quote \" semicolon ; backslash \\ caret ^", false},
        {std::string("Ann\0Bob", 7), true},
        {"\x1b[31mred", true},
        {"tab\there", true},
        {"del\x7f", true},
        {"c1 \xc2\x85 next line", true},
        {"\xc2\xa0 no-break space", false},
    };
    for (const auto& c : cases) EXPECT_EQ(has_control_character(c.text), c.control) << c.text;
}

// The two fields measure differently. A display name has 79 bytes, so 39 umlauts and one letter
// (78 + 1) just fit and 40 umlauts do not. A schedule's name has 30 characters, so 30 times ü fits
// although it takes 60 bytes.
TEST(TextLength, CharactersOrBytesAsTheFieldCounts) {
    // The field's label is translated before it goes into the message, so a German refusal has to
    // name the field in German too. The row must pass its own language here.
    auto display = [](Language language) {
        return Values{{"field", std::string(translate(language, "The display name"))}, {"most", "79"}};
    };
    auto schedule = [](Language language) {
        return Values{{"field", std::string(translate(language, "A schedule's name"))}, {"most", "30"}};
    };
    struct Case {
        const char* name;
        // The limit, the way of counting and the label come with the field. The row refers to the
        // shared field object instead of copying it, so these tests follow a change to the field
        // itself.
        const TextField& field;
        Language language;
        std::string text;
        Want want;
    } cases[] = {
        {"79 letters fit a display name", display_name_field, en, times(79, "a"), accepts()},
        {"80 letters do not", display_name_field, en, times(80, "a"), refuses(too_many_bytes, display(en))},
        {"39 umlauts fit", display_name_field, en, times(39, "ä") + "a", accepts()},
        {"40 umlauts are 80 bytes, in German too", display_name_field, de, times(40, "ä"),
         refuses(too_many_bytes, display(de))},
        {"30 characters name a schedule, umlauts counted once", schedule_name_field, en, times(30, "ü"), accepts()},
        {"31 do not", schedule_name_field, de, times(31, "x"), refuses(too_long, schedule(de))},
    };
    for (const auto& c : cases) {
        expect_checked(check_length(c.language, c.field, c.text), c.language, c.want, c.name);
    }
}

// A right-to-left override and its kin turn or hide the text they sit in on every screen and
// display that shows it; a name people read holds none of them. A name made only of characters
// nobody sees would show as an empty place; an empty one is the field's to judge.
TEST(ShownNames, NoCharacterThatTurnsOrHidesTextAndNoNameThatShowsAsNothing) {
    const char* const hiding =
        "{field} holds an invisible character that turns or hides the text around it, such as a right-to-left "
        "override; a name people read does not hold one.";
    const char* const unseen =
        "{field} shows as nothing: it holds only characters that are not seen, such as blanks, fillers or a soft "
        "hyphen. Write a name people can read.";
    struct Case {
        const char* name;
        // The field decides whether the rule applies. The same override and the same filler that
        // are refused in a display name pass in internal_number_field, which is held to its length
        // alone.
        const TextField& field;
        std::string text;
        const char* refusal;  // none where the text is taken
    } cases[] = {
        {"a right-to-left override", display_name_field, "Anna \u202Egpj.exe", hiding},
        {"a right-to-left isolate", label_field, "Support \u2067x", hiding},
        {"a left-to-right mark", schedule_name_field, "Büro\u200E", hiding},
        {"a zero-width space", day_off_name_field, "Ostern\u200B", hiding},
        {"a byte order mark", pause_reason_field, "\uFEFFLunch", hiding},
        {"a tag character", display_name_field, "Anna\U000E0041", hiding},
        {"Arabic and Hebrew letters", display_name_field, "\u0639\u0644\u064A \u05D3\u05E0\u05D4", nullptr},
        {"a zero-width non-joiner in a Persian name", display_name_field, "\u0645\u06CC\u200C\u0631\u0648\u062F",
         nullptr},
        {"an emoji joined with a zero-width joiner", label_field, "Team \U0001F469\u200D\U0001F4BB", nullptr},
        {"an internal number is not shown text and counts only its length", internal_number_field, "20\u202E", nullptr},
        {"a Hangul filler", display_name_field, "\u3164", unseen},
        {"a Hangul choseong filler", label_field, "\u115F", unseen},
        {"a soft hyphen", schedule_name_field, "\u00AD", unseen},
        {"a line separator", day_off_name_field, "\u2028", unseen},
        {"the blank braille pattern", pause_reason_field, "\u2800", unseen},
        {"fillers, blanks and a variation selector together", display_name_field, "\u3164 \u00A0\uFE0F\uFFA0",
         unseen},
        {"an ideographic space and a paragraph separator", label_field, "\u3000\u2029", unseen},
        {"empty is for the field to judge", display_name_field, "", nullptr},
        {"a soft hyphen inside a word", display_name_field, "Donau\u00ADdampf", nullptr},
        {"a letter beside a filler", label_field, "\u3164A", nullptr},
        {"a Hangul syllable", display_name_field, "\uD55C", nullptr},
        {"braille that shows dots", label_field, "\u2801", nullptr},
        {"an internal number shows nothing without refusal", internal_number_field, "\u3164", nullptr},
    };
    for (const auto& c : cases) {
        // A row without a refusal text expects acceptance; otherwise the placeholder is filled
        // with the field's own label. The values are built here and not in the table because they
        // depend on nothing but the row's field.
        const Want want = c.refusal != nullptr
                              ? refuses(c.refusal, Values{{"field", std::string(translate(en, c.field.label))}})
                              : accepts();
        expect_checked(check_length(en, c.field, c.text), en, want, c.name);
    }
    // The rule can also be called without a TextField, with a label given as plain text. The
    // result converts to false when the text is refused.
    EXPECT_FALSE(check_shown_text(en, "The name for the number", "\u2800\u2800"));
}

// An accepted host comes back unchanged, port included. A port runs from 1 to 65535, so 0, 65536
// and a colon with nothing after it are refused. An IPv6 address stands in brackets, which tell
// its own colons from the one before the port. The longest host is 253 characters: the row adds
// labels of 63, 63, 63 and 61 and three dots.
TEST(TrunkHost, ANameOrAnAddressWithAnOptionalPort) {
    // One message covers the faults of form. A comma, an at sign or a semicolon would add a second
    // contact, a user part or a parameter to the address, so the text must be a host from its
    // first character to its last.
    const char* const refusal =
        "The provider's host is a name or an address, with a port after a colon if it needs one, and nothing else: for "
        "example sip.example.com or 192.0.2.10:5060.";
    struct Case {
        const char* name;
        Language language;
        std::string host;
        Want want;
    } cases[] = {
        {"a name", en, "sip.example.com", accepts("sip.example.com")},
        {"an address and a port", en, "127.0.0.1:5060", accepts("127.0.0.1:5060")},
        {"a name with dashes", en, "sip-1.provider-x.de", accepts("sip-1.provider-x.de")},
        {"an IPv6 address with a port", en, "[2001:db8::1]:5060", accepts("[2001:db8::1]:5060")},
        {"a second contact after a comma", en, "127.0.0.1:5060,sip:127.0.0.1:5061", refuses(refusal)},
        {"a user part", en, "evil@host", refuses(refusal)},
        {"a scheme", de, "sip:host", refuses(refusal)},
        {"a blank before the port", en, "host :5060", refuses(refusal)},
        {"a port of 0", en, "host:0", refuses(refusal)},
        {"a port past 65535", en, "host:65536", refuses(refusal)},
        {"an empty port", en, "host:", refuses(refusal)},
        {"a dash at a label's end", en, "host-.example", refuses(refusal)},
        {"two dots", en, "host..example", refuses(refusal)},
        {"a semicolon parameter", en, "host;transport=tcp", refuses(refusal)},
        {"an umlaut", en, "büro.example", refuses(refusal)},
        {"an open bracket", en, "[2001:db8::1", refuses(refusal)},
        {"253 characters", en, times(63, "a") + "." + times(63, "b") + "." + times(63, "c") + "." + times(61, "d"),
         accepts(times(63, "a") + "." + times(63, "b") + "." + times(63, "c") + "." + times(61, "d"))},
        {"10,000 characters", en, times(10000, "a"),
         refuses(too_long, {{"field", "The provider's host"}, {"most", "253"}})},
    };
    for (const auto& c : cases) expect_checked(check_trunk_host(c.language, c.host), c.language, c.want, c.name);
}

// These characters are the ones that can stand in the user part of a SIP address as they are.
// Others carry a meaning there: a colon starts a password, a semicolon a parameter, and %41 is an
// escape for the letter A, so "a%41b" would be read as "aAb". An empty from-user is accepted, and
// a username may have up to 128 characters.
TEST(SipUser, WhatAsteriskTakesInAUserPart) {
    const char* const refusal =
        "{field} may hold only the letters A to Z, digits and - _ . ! ~ * ' ( ) + & = $: Asterisk reads nothing else "
        "in a SIP address as it was stored.";
    auto user = [](Language language) {
        return Values{{"field", std::string(translate(language, "The username at the provider"))}};
    };
    // A second label for the same refusal. Both fields go through check_sip_user, and the message
    // must name the one that was passed in.
    auto from = [](Language language) {
        return Values{{"field", std::string(translate(language, "The from-user"))}};
    };
    struct Case {
        const char* name;
        const TextField& field;
        Language language;
        std::string text;
        Want want;
    } cases[] = {
        {"digits and letters", username_field, en, "buero-4711", accepts("buero-4711")},
        {"every mark", username_field, en, "a-_.!~*'()+&=$z", accepts("a-_.!~*'()+&=$z")},
        {"an empty from-user", from_user_field, en, "", accepts("")},
        {"an at sign", username_field, en, "a@b", refuses(refusal, user(en))},
        {"a blank", from_user_field, de, "Office Main", refuses(refusal, from(de))},
        {"a colon, read as a password", username_field, en, "a:b", refuses(refusal, user(en))},
        {"a percent escape", username_field, en, "a%41b", refuses(refusal, user(en))},
        {"a parameter", username_field, en, "ab;transport=tcp", refuses(refusal, user(en))},
        {"a quote", from_user_field, en, "a\"b", refuses(refusal, from(en))},
        {"angle brackets", from_user_field, en, "<ab>", refuses(refusal, from(en))},
        {"a question mark", from_user_field, en, "a?b", refuses(refusal, from(en))},
        {"a backslash", from_user_field, en, "a\\b", refuses(refusal, from(en))},
        {"a caret", from_user_field, en, "a^b", refuses(refusal, from(en))},
        {"an umlaut", from_user_field, en, "Müller", refuses(refusal, from(en))},
        {"128 characters", username_field, en, times(128, "u"), accepts(times(128, "u"))},
        {"129 characters", username_field, en, times(129, "u"),
         refuses(too_long, {{"field", "The username at the provider"}, {"most", "128"}})},
    };
    for (const auto& c : cases) {
        expect_checked(check_sip_user(c.language, c.field, c.text), c.language, c.want, c.name);
    }
}

// {plain} is the pattern with its outside dashes taken out, so the message offers text that can be
// typed as it stands: "_030-X." is answered with "_030X.". A dash inside brackets is a range and
// stays.
const char* const dash = "{pattern} is {plain} to Asterisk, which ignores a dash outside brackets. Write {plain}.";
// Covers an unclosed block, a closing bracket alone, an empty block, a range without its end and a
// range that runs backwards. A correct block is refused as well when the underscore is missing, as
// in "0[12]", since brackets mean something in patterns alone.
const char* const bracket =
    "{pattern} has a block in brackets that Asterisk cannot read: a block comes after the underscore that starts a "
    "pattern and holds digits and ranges such as [1-5] between [ and ].";

// Plain numbers and patterns are both taken as long as they narrow down what arrives: "_030X." is
// bound to its first digits. Patterns that would take whatever number comes in are sent back,
// since leaving the field empty is the way to say that.
TEST(InboundDid, OneAsteriskReadsAsWrittenAndNotEveryNumber) {
    // This goes further than is_catch_all_pattern, which answers false for "_+X.". For an inbound
    // number that spelling is refused too, as the plus adds no limit on which number it is. A
    // block that stands for X, as in "_[0-9].", is recognised as well.
    const char* const every =
        "{did} takes every number from outside, which is what Any other number does: leave the number empty for that.";
    struct Case {
        const char* name;
        Language language;
        std::string did;
        Want want;
    } cases[] = {
        {"digits", en, "4930555001", accepts()},
        {"a pattern", en, "_030X.", accepts()},
        {"a plus and a range", en, "_+49[1-5]X.", accepts()},
        {"a dash in a range", en, "_0[1-35]X", accepts()},
        {"79 digits", en, times(79, "1"), accepts()},
        {"a dash in a number", en, "030-123", refuses(dash, {{"pattern", "030-123"}, {"plain", "030123"}})},
        {"a dash in a pattern, in German", de, "_030-X.", refuses(dash, {{"pattern", "_030-X."}, {"plain", "_030X."}})},
        {"an open bracket alone", en, "[", refuses(bracket, {{"pattern", "["}})},
        {"an open block", en, "_X[", refuses(bracket, {{"pattern", "_X["}})},
        {"an open block after a digit", en, "_5[", refuses(bracket, {{"pattern", "_5["}})},
        {"a closing bracket alone", en, "_5]", refuses(bracket, {{"pattern", "_5]"}})},
        {"an empty block", en, "_5[]", refuses(bracket, {{"pattern", "_5[]"}})},
        {"a range without its end", en, "_0[1-]X", refuses(bracket, {{"pattern", "_0[1-]X"}})},
        {"a range backwards", en, "_0[5-1]X", refuses(bracket, {{"pattern", "_0[5-1]X"}})},
        {"a block in a number without underscore", en, "0[12]", refuses(bracket, {{"pattern", "0[12]"}})},
        {"any digits", en, "_X.", refuses(every, {{"did", "_X."}})},
        {"any digits after a plus", en, "_+X.", refuses(every, {{"did", "_+X."}})},
        {"anything", de, "_.", refuses(every, {{"did", "_."}})},
        {"anything or nothing", en, "_!", refuses(every, {{"did", "_!"}})},
        {"any digits written as a block", en, "_[0-9].", refuses(every, {{"did", "_[0-9]."}})},
        {"10,000 digits", en, times(10000, "1"),
         refuses(too_long, {{"field", "A number arriving from outside"}, {"most", "79"}})},
    };
    for (const auto& c : cases) expect_checked(check_inbound_did(c.language, c.did), c.language, c.want, c.name);
}

// The 80-character row is an underscore with 79 zeros, so the underscore counts towards the limit
// of 79. The dash and bracket rules give the same messages as for inbound numbers.
TEST(OutboundPattern, OneAsteriskReadsAsWrittenAndNoFeatureCode) {
    // The test is whether the pattern matches a code, not whether the two texts are equal. "_*9X"
    // is refused because X takes the 7 of *97, and {code} then names *97 while {pattern} keeps
    // what was written. Other star codes, such as "*31#", stay free for the provider.
    const char* const code =
        "{pattern} takes {code}, which the phones here dial for their mailbox or to step out of the queues, so this "
        "route could never carry it.";
    struct Case {
        const char* name;
        Language language;
        std::string pattern;
        Want want;
    } cases[] = {
        {"outside", en, "_0X.", accepts()},
        {"emergency", en, "_11[02]", accepts()},
        {"a star code of the provider's", en, "*31#", accepts()},
        {"the mailbox code", en, "*97", refuses(code, {{"pattern", "*97"}, {"code", "*97"}})},
        {"the queue code", de, "*46", refuses(code, {{"pattern", "*46"}, {"code", "*46"}})},
        {"a pattern over the mailbox code", en, "_*9X", refuses(code, {{"pattern", "_*9X"}, {"code", "*97"}})},
        {"a dash Asterisk ignores", en, "_0-X.", refuses(dash, {{"pattern", "_0-X."}, {"plain", "_0X."}})},
        {"a broken block", en, "_0[1-]X", refuses(bracket, {{"pattern", "_0[1-]X"}})},
        {"80 characters", en, "_" + times(79, "0"), refuses(too_long, {{"field", "A dial pattern"}, {"most", "79"}})},
    };
    for (const auto& c : cases) {
        expect_checked(check_outbound_pattern(c.language, c.pattern), c.language, c.want, c.name);
    }
}

// Keys are equal when two patterns differ just in spelling: X is [0-9], Z is [1-9], N is [2-9],
// and the digits in a block may come in another order. What Asterisk treats differently stays
// apart, such as the endings . and !, or X and Z, which differ by the 0. "030123" and "_030123"
// also keep separate keys, although they match the same digits.
TEST(PatternKey, OnePatternToAsterisk) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"_0X.", "_0[0-9].", true},   {"_0X.", "_0[0123456789].", true}, {"_NXX", "_[2-9]XX", true},
        {"_ZX", "_[1-9][0-9]", true}, {"_0X.", "_0X!", false},           {"_0X.", "_00X.", false},
        {"030123", "_030123", false}, {"_11[02]", "_11[20]", true},      {"_X.", "_Z.", false},
    };
    // The keys are optionals, and two empty ones compare equal. Code that looks for duplicates
    // this way has to make sure first that both patterns could be read, or two unrelated broken
    // ones would pass as the same.
    for (const auto& c : cases) EXPECT_EQ(pattern_key(c.a) == pattern_key(c.b), c.same) << c.a << " " << c.b;
    // A block that is not closed has no key at all, so the caller gets an empty optional and not a
    // key for part of the pattern.
    EXPECT_EQ(pattern_key("_5["), std::nullopt);
}

}  // namespace
}  // namespace quolix
