#pragma once
// The numbers of a 3CX line and the forms they are carried in. 3CX writes a number for people
// ("+49 (611) 4470-99") and takes it however the provider sends it; Asterisk matches the digits
// only as they arrive. The file does not say how the provider sends them, but the line's other
// numbers show the form its numbers are written in: a number is carried in that form, and in the
// form it was written in as well where the two differ, so that whichever arrives rings.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quolix::moving {

// The digits that tell a number apart, whatever way it is written: no "+", blanks, star or
// leading zeros, so that 030 84711099, +49 30 84711099 and *1099 all end the same.
std::string telling_digits(std::string_view number);

// Whether two numbers are one, however each is written: their telling digits are the same, or
// one's end the other's (with and without the country code).
bool same_number(std::string_view one, std::string_view other);

// Whether two whole numbers are one, however each is written (with the country code, in groups);
// a number of fewer than six telling digits may be the end of any number, and is none.
bool same_whole_number(std::string_view one, std::string_view other);

// The number as Asterisk matches it: "+49 8821 92875" is "+49882192875". A leading "+" stays,
// blanks and the other grouping characters go; none when anything else is left that is no digit.
std::optional<std::string> matchable_number(std::string_view written);

// The forms a number of a line is carried in, the line's own form first, and the note that says
// so; an empty note where the number comes over as it was written.
struct CarriedForms {
    std::vector<std::string> forms;
    std::string note;
};

// The forms of `written`, a number matchable_number takes, judged by `listed`, the numbers the
// line lists; the note names the number with `line`, the line's number, and `target`, what it
// rings.
CarriedForms carried_forms(std::string_view written, const std::vector<std::string_view>& listed, std::string_view line,
                           std::string_view target);

}  // namespace quolix::moving
