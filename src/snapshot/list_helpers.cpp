/*
 * Turns query rows, maps, JSON objects and plain text into small lists and maps that are returned
 * by value. The functions keep no state between calls and can be called in any order. Input that
 * is empty or does not fit mostly yields an empty result or is skipped. Only the schedule lookup
 * builds on another function here, reading the rows' names first and then comparing them.
 */
#include "snapshot/list_helpers.hpp"

#include <algorithm>

#include "asterisk/schedule_names.hpp"
#include "core/text.hpp"

namespace quolix {

std::vector<std::string> collect_names(const pqxx::result& rows) {
    std::vector<std::string> names;
    names.reserve(rows.size());
    // A null name makes the conversion throw, so no partial list is returned.
    for (const auto& row : rows) names.push_back(row["name"].as<std::string>());
    return names;
}

std::optional<std::string> find_schedule_clash(const std::vector<std::string>& names, std::string_view wanted) {
    const std::string wanted_form = asterisk::schedule_word(wanted);
    for (const auto& name : names) {
        // Both sides are compared in their reduced form, but the name is returned as it was
        // stored. A schedule's own name in the list counts as a clash too.
        if (asterisk::schedule_word(name) == wanted_form) return name;
    }
    return std::nullopt;
}

std::optional<std::string> find_schedule_clash(const pqxx::result& rows, std::string_view wanted) {
    return find_schedule_clash(collect_names(rows), wanted);
}

std::vector<std::string> values_of_keys(const std::map<std::string, std::string>& map,
                                        const std::vector<std::string>& keys) {
    std::vector<std::string> values;
    for (const auto& key : keys) {
        auto found = map.find(key);
        if (found == map.end()) continue;
        auto value = trim(found->second);
        if (!value.empty()) values.emplace_back(value);
    }
    return values;
}

std::vector<std::string> missing_from(const std::vector<std::string>& first, const std::vector<std::string>& second) {
    std::vector<std::string> missing;
    for (const auto& text : first) {
        // The comparison is exact, so a difference in case or spacing makes a text missing.
        if (std::find(second.begin(), second.end(), text) == second.end()) missing.push_back(text);
    }
    return missing;
}

std::vector<std::string> list_new_passwords(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<std::string> lines;
    for (const auto& [extension, password] : pairs) lines.push_back(extension + " " + password);
    return lines;
}

std::vector<std::string> key_value_lines(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<std::string> lines;
    for (const auto& [name, value] : pairs) lines.push_back(name + "=" + (value.empty() ? "(none)" : value));
    return lines;
}

std::vector<std::string> split_nonempty(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    // An empty separator would be found at start every time without moving it on, so the loop
    // below would never end; the whole text is the one piece instead.
    if (separator.empty()) {
        if (!text.empty()) pieces.emplace_back(text);
        return pieces;
    }
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        std::string_view piece = text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        if (!piece.empty()) pieces.emplace_back(piece);
        if (at == std::string_view::npos) break;
        // With "a,,b" and ",", start goes 0, 2, 3 and the pieces are "a" and "b". After a trailing
        // separator start equals the text's size, which substr still accepts, giving an empty
        // piece.
        start = at + separator.size();
    }
    return pieces;
}

std::map<std::string, std::string> text_entries(const nlohmann::json& object) {
    std::map<std::string, std::string> entries;
    if (!object.is_object()) return entries;
    for (const auto& [key, value] : object.items()) {
        // Checked first because get_ref throws when the value is not a string.
        if (!value.is_string()) continue;
        const auto& text = value.get_ref<const std::string&>();
        if (text.size() <= longest_text_entry) entries.emplace(key, text);
    }
    return entries;
}

std::vector<std::string> acme_contacts(const std::optional<std::string>& mail) {
    if (!mail || mail->empty()) return {};
    return {"mailto:" + *mail};
}

}  // namespace quolix
