#pragma once
// Checks of the dial patterns that become extensions in the dial plan: the numbers arriving from
// outside and the outbound routes' patterns. Asterisk reads a pattern in its own way: it ignores
// a dash outside brackets, reads X as [0-9], and cannot read a bracket block that is not closed
// or holds a broken range, so two texts can be one pattern to it and a broken one spills its
// steps into its neighbours. These checks refuse what Asterisk would misread.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "actions/checks_stored.hpp"
#include "actions/transaction.hpp"
#include "core/language.hpp"
#include "core/result.hpp"

namespace quolix {

// An extension is at most 79 characters to Asterisk.
inline constexpr TextField did_field{"A number arriving from outside", longest_dial_pattern};
inline constexpr TextField pattern_field{"A dial pattern", longest_dial_pattern};

// The codes the phones dial for their own features (the mailbox, stepping out of the queues);
// the handsets' context answers them before any route.
inline constexpr std::array<std::string_view, 2> feature_codes = {"*97", "*46"};

// The pattern as Asterisk compares it, for a text of dial-pattern characters: a literal as it is;
// after "_" every place as the set of characters it takes ("[0123456789]" for X) or "." or "!".
// None when a bracket block is broken. Two texts with one key are one extension to Asterisk.
std::optional<std::string> pattern_key(std::string_view pattern);

// True for the patterns Asterisk reads as "_.", "_!", "_X." or "_X!", which match every number:
// "_[0-9]." and "_X-." among them.
bool is_catch_all_pattern(std::string_view pattern);

// The form Asterisk reads as written, for a text of dial-pattern characters: at most the field's
// length, no dash outside brackets, and bracket blocks only after "_", each closed, not empty,
// of digits, "+", "*", "#" and ranges a-b with a not after b.
Status check_pattern_form(Language language, const TextField& field, std::string_view pattern);

// A number arriving from outside (not the empty catch-all): check_pattern_form, and not one of
// the patterns that take every number, which the catch-all "Any other number" is for.
Status check_inbound_did(Language language, std::string_view did);

// An outbound pattern: check_pattern_form, and no feature code among the numbers it takes.
Status check_outbound_pattern(Language language, std::string_view pattern);

// The first stored key of `column` in `table` (a did or a route's pattern) that is another text
// but the same pattern to Asterisk; none when there is none. The table and column are
// constants of the callers. Holds a lock of the table's keys until the transaction ends, which
// every caller of this check takes too.
std::optional<std::string> same_pattern_stored(Reader& reader, std::string_view table, std::string_view column,
                                               std::string_view pattern);

}  // namespace quolix
