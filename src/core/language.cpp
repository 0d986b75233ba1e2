#include "core/language.hpp"

#include <mutex>

#include "core/catalogue_table.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

Catalogue build_catalogue() {
    auto rows = catalogue_table();
    auto verb_rows = verb_catalogue_table();
    Catalogue catalogue;
    catalogue.reserve(rows.size() + verb_rows.size());
    for (const auto& row : rows) catalogue.insert_or_assign(row.english, row.german);
    for (const auto& row : verb_rows) catalogue.insert_or_assign(row.english, row.german);
    return catalogue;
}

// Whether a trimmed, lower-cased tag names the language `code`: the code alone, or the code and
// a region after "-" or "_".
bool names_language(std::string_view lower, std::string_view code) {
    if (!starts_with(lower, code)) return false;
    return lower.size() == code.size() || lower[code.size()] == '-' || lower[code.size()] == '_';
}

}  // namespace

Language parse_language(std::string_view tag) {
    return names_language(to_lower_ascii(trim(tag)), "de") ? Language::german : Language::english;
}

std::optional<Language> known_language(std::string_view tag) {
    const std::string lower = to_lower_ascii(trim(tag));
    if (names_language(lower, "de")) return Language::german;
    if (names_language(lower, "en")) return Language::english;
    return std::nullopt;
}

Language read_accept_language(std::optional<std::string_view> header) {
    if (!header || !is_visible_ascii(*header)) return Language::english;
    std::string_view first = header->substr(0, header->find(','));
    return parse_language(trim(first));
}

const Catalogue& force_catalogue() {
    static const Catalogue catalogue = build_catalogue();
    return catalogue;
}

std::string_view translate(Language language, std::string_view english) {
    if (language != Language::german) return english;
    const auto& catalogue = force_catalogue();
    auto found = catalogue.find(english);
    return found == catalogue.end() ? english : found->second;
}

std::string fill(std::string_view text, std::initializer_list<Placeholder> values) {
    // One pass over the text alone: a value goes in as it is and is never searched for
    // placeholders, so the result is at most the text with each placeholder's value once.
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('{', at);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find_first_of("{}", open + 1);
        if (close == std::string_view::npos) break;
        out.append(text, at, open - at);
        if (text[close] == '{') {  // "{" then another "{": the first is plain text
            out += '{';
            at = open + 1;
            continue;
        }
        const std::string_view name = text.substr(open + 1, close - open - 1);
        const Placeholder* found = nullptr;
        for (const Placeholder& value : values) {
            if (value.first == name) {
                found = &value;
                break;
            }
        }
        if (found != nullptr) {
            out += found->second;
        } else {
            out.append(text, open, close - open + 1);
        }
        at = close + 1;
    }
    out.append(text, at);
    return out;
}

std::string say(Language language, std::string_view english, std::initializer_list<Placeholder> values) {
    return fill(translate(language, english), values);
}

std::string say_opening(Language language, std::string_view english, std::initializer_list<Placeholder> values) {
    std::string_view text = translate(language, english);
    if (const std::size_t stop = text.find(". "); stop != std::string_view::npos) text = text.substr(0, stop + 1);
    return fill(text, values);
}

}  // namespace quolix
