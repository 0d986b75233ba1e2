#include "core/language.hpp"

#include <mutex>

#include "core/catalogue_table.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

Catalogue build_catalogue() {
    auto rows = catalogue_table();
    Catalogue catalogue;
    catalogue.reserve(rows.size());
    for (const auto& row : rows) catalogue.insert_or_assign(row.english, row.german);
    return catalogue;
}

}  // namespace

Language parse_language(std::string_view tag) {
    std::string lower = to_lower_ascii(trim(tag));
    if (lower == "de" || starts_with(lower, "de-") || starts_with(lower, "de_")) return Language::german;
    return Language::english;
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
    std::string out(text);
    for (const auto& [name, value] : values) {
        std::string marker;
        marker.reserve(name.size() + 2);
        marker += '{';
        marker += name;
        marker += '}';
        out = replace_all(std::move(out), marker, value);
    }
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
