#pragma once
// Checks that a text is one Asterisk reads back as it was stored: no control characters, and no
// longer than the place Asterisk keeps it in. The fields are named in the refusal by a catalogue
// text, so one sentence serves every field in both languages.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "actions/action.hpp"
#include "core/language.hpp"
#include "core/result.hpp"
#include "core/value_limits.hpp"

namespace quolix {

// A stored text field: its name in the refusals (an English catalogue text such as "The display
// name") and the most it may hold.
struct TextField {
    std::string_view label;
    std::size_t most = 0;
    // Counted in UTF-8 bytes, where Asterisk keeps the value in a buffer of bytes (a caller id
    // name, a mailbox's full name, a pause reason); otherwise in characters.
    bool bytes = false;
    // Read by people on a screen or a phone's display, so it holds no character that reorders or
    // hides the text around it.
    bool shown = false;
};

// Asterisk keeps a caller id name, a mailbox's full name and a pause reason in 80 bytes, the
// last of them the terminating zero.
inline constexpr TextField display_name_field{
    .label = "The display name", .most = longest_display_name, .bytes = true, .shown = true};
inline constexpr TextField pause_reason_field{
    .label = "The pause reason", .most = longest_pause_reason, .bytes = true, .shown = true};
// A schedule's name becomes the name of its dial-plan context after "quolix-schedule-"; a
// context name is at most 79 characters, and a letter such as ä is written with two.
inline constexpr TextField schedule_name_field{
    .label = "A schedule's name", .most = longest_schedule_name, .shown = true};
// An extension, ring group, queue or menu is an extension of the dial plan.
inline constexpr TextField internal_number_field{.label = "An internal number",
                                                 .most = longest_dial_pattern};
// Labels and names that only the screens show.
inline constexpr TextField label_field{.label = "The label", .most = longest_label, .shown = true};
inline constexpr TextField day_off_name_field{
    .label = "The name of a day off", .most = longest_day_off_name, .shown = true};

// True for the characters no stored text carries: ASCII control characters (NUL, escape, tab,
// line breaks ...), DEL, the C1 controls U+0080 to U+009F, and the line and paragraph separators
// U+2028 and U+2029, which break a line as the C1 control NEL does.
bool has_control_character(std::string_view text);

// The name of the first argument (in byte order of the names) whose text holds a control
// character, or none.
std::optional<std::string> first_argument_with_control_character(const Arguments& args);

// True for the invisible characters that reorder or hide text where it is shown: the bidirectional
// embeddings, overrides, isolates and marks (a right-to-left override makes "gpj.exe" read
// "exe.jpg"), zero-width spaces and joiners of words, the byte order mark and the tag characters.
// The zero-width joiner and non-joiner stay, which some scripts and emoji need.
bool has_hiding_character(std::string_view text);

// Accepts a text people read on a screen or a display: empty, or one that shows something and
// holds no hiding character. Refuses, with the field's label, one with a hiding character and one
// made only of characters that are not seen (blanks and separators of every kind, a soft hyphen,
// Hangul fillers, the blank braille pattern ...), which would show as nothing.
Status check_shown_text(Language language, std::string_view label, std::string_view text);

// Accepts a text no longer than the field holds, and for a shown field one check_shown_text
// accepts; refuses the others with the field's name.
Status check_length(Language language, const TextField& field, std::string_view text);

// The length as the field counts it: UTF-8 bytes or characters.
std::size_t counted_length(const TextField& field, std::string_view text);

}  // namespace quolix
