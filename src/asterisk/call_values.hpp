#pragma once
// Text that arrives while a call runs (a dialled string, a caller's number, a lookup's or the
// server's answer), as the dial plan may use it. Stored text passes render_values; this is the
// other half of that seam.
//
// Asterisk puts a variable's value into a step once and does not read it again, with two
// exceptions that matter here: inside $[ ] the expression parser reads the value, so a double
// quote in it ends the string and whatever follows runs (SHELL() included); and an application
// splits its arguments at "," (Dial also at "&", GoSub at "(" and ")"). So a value from outside
// reaches $[ ] only as its length or filtered to characters that cannot leave a string, an
// argument list only as a number, and a URL only URI-encoded.
//
// Each function takes the name of a variable or function as the dial plan writes it inside
// "${…}" ("EXTEN", "CALLERID(num)", "ARG1") and gives dial-plan text that reads it at call time.

#include <string>
#include <string_view>

namespace quolix::asterisk {

// The number in the value: its digits, "*" and "#", with a "+" in front when the value began
// with one. Empty when the value holds none of them.
std::string number_in(std::string_view name);

// number_in, or "i" when that is empty: the extension to jump to in a context that dials the
// number, where "i" is the one for a number that is not there. A jump to an empty extension
// would keep the one the call came with, unfiltered.
std::string number_or_invalid(std::string_view name);

// The value reduced to lower-case letters and "-", the words the server answers the dial plan
// with: a comparison in $[ ] that cannot be broken.
std::string word_in(std::string_view name);

// The value's length, a number: whether it is empty, asked in $[ ] without its text.
std::string length_of(std::string_view name);

// Dial-plan text (such as number_in's) URI-encoded for a URL: a path cannot gain a segment, a
// query cannot gain a parameter.
std::string uri_encoded(std::string_view text);

// A stored number written into a comparison inside $[ ]: its digits, "*" and "#", with a
// leading "+" kept. Numbers are checked when they are stored; this keeps a row that was not
// from breaking the expression.
std::string expression_number(std::string_view stored);

// A stored number as the extension a jump into [quolix-dial] names: the number when it holds only
// what a number may (digits, "*", "#", a leading "+"), else "i", the extension there for a number
// that is not there. Targets are checked when they are stored; this keeps a row that was not
// from ending Goto's arguments early or reaching another context.
std::string stored_target(std::string_view stored);

// A stored word written into a comparison inside $[ ] (a setting such as "all"): its ASCII
// letters, digits, "-" and "_".
std::string expression_word(std::string_view stored);

}  // namespace quolix::asterisk
