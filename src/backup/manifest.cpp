/*
 * Three separate, stateless readers of small texts: one looks up a field in a manifest, one ranks
 * two versions by the number lists that version_numbers makes, and one picks the database's name
 * out of a connection text for display. None of them reports malformed input as an error; it ends
 * as no value, a 0, an empty text or a fallback text.
 */
#include "backup/manifest.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include "core/text.hpp"

namespace quolix {
namespace {

std::vector<std::uint64_t> version_numbers(std::string_view version) {
    std::vector<std::uint64_t> numbers;
    for (const std::string& part : split(version, '.')) {
        unsigned long long number = 0;
        // Set back to 0 on refusal, so that the result does not hang on what parse_unsigned left
        // in the variable.
        if (!parse_unsigned(trim(part), std::numeric_limits<std::uint64_t>::max(), number)) number = 0;
        numbers.push_back(number);
    }
    return numbers;
}

}  // namespace

std::optional<std::string> manifest_field(std::string_view manifest, std::string_view key) {
    for (std::string line : split(manifest, '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The size test comes first because line[key.size()] must exist; the blank after the key
        // keeps the key "db" from matching a line "db_size 5".
        if (line.size() <= key.size() || !starts_with(line, key) || line[key.size()] != ' ') continue;
        std::string_view value = trim(std::string_view(line).substr(key.size() + 1));
        // The first matching line decides: a blank value there ends the search, even if a later
        // line has the same key.
        if (value.empty()) return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

bool is_newer_archive_version(std::string_view a, std::string_view b) {
    const std::vector<std::uint64_t> first = version_numbers(a), second = version_numbers(b);
    for (std::size_t i = 0; i < first.size() && i < second.size(); ++i) {
        if (first[i] != second[i]) return first[i] > second[i];
    }
    // All shared parts are equal here. "1.2.0" against "1.2" gives 3 > 2, so true; two equal
    // versions give false.
    return first.size() > second.size();
}

std::string database_name(std::string_view conninfo) {
    for (std::string_view scheme : {"postgres://", "postgresql://"}) {
        if (!starts_with(conninfo, scheme)) continue;
        std::string_view rest = conninfo.substr(scheme.size());
        std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return {};
        rest = rest.substr(slash + 1);
        return std::string(rest.substr(0, rest.find('?')));
    }
    // libpq takes the last of several dbname words, and so the load goes into that one.
    std::optional<std::string> named;
    for (const std::string& word : split(collapse_whitespace(conninfo), ' ')) {
        if (starts_with(word, "dbname=")) named = word.substr(7);
    }
    return named.value_or("QUOLIX_DB points at");
}

}  // namespace quolix
