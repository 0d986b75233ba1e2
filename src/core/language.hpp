#pragma once
// English and German: the language of a text, the message catalogue lookup, and filling the
// named placeholders of a translated sentence.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace quolix {

enum class Language : std::uint8_t { english = 0, german = 1 };

// Trimmed and lower-cased: German for "de" or a tag that begins with "de-" or "de_".
Language parse_language(std::string_view tag);

// The language a tag names when it is one known here (German or English, by the same rule), and
// nothing for any other tag, which parse_language would read as English.
std::optional<Language> known_language(std::string_view tag);

// The first entry of an accept-language header, judged by parse_language; English when the
// header is absent or not plain visible ASCII.
Language read_accept_language(std::optional<std::string_view> header);

// The catalogue from English text to German text, built once on first use.
using Catalogue = std::unordered_map<std::string_view, std::string_view>;
const Catalogue& force_catalogue();

// The text in the language: the English text itself, or its German text from the catalogue
// (the English text when the catalogue has no such row).
std::string_view translate(Language language, std::string_view english);

// One named placeholder and its value: {"name", "Anna"} fills "{name}".
using Placeholder = std::pair<std::string_view, std::string_view>;

// Replaces every "{name}" of the text that has a value with that value, in one pass over the text:
// what a value holds is never taken for a placeholder. Placeholders without a value stay as
// written.
std::string fill(std::string_view text, std::initializer_list<Placeholder> values);

// translate, then fill.
std::string say(Language language, std::string_view english, std::initializer_list<Placeholder> values = {});

// The first sentence of what `say` gives: the translated text up to and including its first full
// stop followed by a blank (the whole text without one), then filled. The cut is made before the
// filling, so a value that holds ". " (a name such as "Xmas (24. dec)", a pattern such as "_0X.")
// never ends the sentence.
std::string say_opening(Language language, std::string_view english, std::initializer_list<Placeholder> values = {});

}  // namespace quolix
