/*
 * Compares a weekday name, a day number and a month name with holiday specs. match_day_spec asks
 * spec_covers about one spec at a time and stops at the first that covers the day; within a spec
 * the weekday, day and month fields must all agree. A field is split into items, each a single
 * value or a range, and an item that cannot be read matches nothing instead of raising an error.
 */
#include "watch/day_off.hpp"

#include "core/text.hpp"

namespace quolix {
namespace {

constexpr std::string_view spec_separator = ",,";

bool covers_every_day(std::string_view field) {
    field = trim(field);
    return field.empty() || field == "*";
}

// first..last with both included, wrapping past the end when last comes before first.
template <class T>
bool in_range(T value, T first, T last) {
    // With fri-mon the ends are 5 and 1: 6 and 0 are inside, 3 is not.
    if (first <= last) return first <= value && value <= last;
    return value >= first || value <= last;
}

// A field of names (weekdays or months): some item names today's position, or is a range of two
// known names that holds it.
bool names_match(std::string_view field, std::span<const std::string_view> table, std::size_t today) {
    for (const auto& item : split(trim(field), '&')) {
        const std::string_view trimmed = trim(item);
        const std::size_t dash = trimmed.find('-');
        if (dash == std::string_view::npos) {
            // An unknown name gives an empty optional, which equals no position, so the next item
            // is tried.
            if (day_name_index(table, trimmed) == today) return true;
            continue;
        }
        const auto first = day_name_index(table, trimmed.substr(0, dash));
        const auto last = day_name_index(table, trimmed.substr(dash + 1));
        if (first && last && in_range(today, *first, *last)) return true;
    }
    return false;
}

std::optional<std::int64_t> read_day(std::string_view text) {
    unsigned long long value = 0;
    // The bound keeps the cast below from overflowing; a larger number is no day.
    if (!parse_unsigned(trim(text), INT64_MAX, value)) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

bool days_match(std::string_view field, std::int64_t today) {
    for (const auto& item : split(trim(field), '&')) {
        const std::string_view trimmed = trim(item);
        const std::size_t dash = trimmed.find('-');
        if (dash == std::string_view::npos) {
            if (read_day(trimmed) == today) return true;
            continue;
        }
        const auto first = read_day(trimmed.substr(0, dash));
        const auto last = read_day(trimmed.substr(dash + 1));
        if (first && last && in_range(today, *first, *last)) return true;
    }
    return false;
}

// A field of names that does not cover every day needs today's name to be known at all.
bool name_field_matches(std::string_view field, std::span<const std::string_view> table, std::string_view today) {
    // Asked first, so an open field matches even when today's name is not in the table.
    if (covers_every_day(field)) return true;
    const auto position = day_name_index(table, today);
    return position && names_match(field, table, *position);
}

bool spec_covers(std::string_view spec, std::string_view weekday, std::int64_t today, std::string_view month) {
    const auto fields = split(spec, ',');
    // Field 0 holds the times and is not asked for. A spec cut short gives empty fields, which
    // cover every day: "*,sat" means each Saturday.
    auto field = [&](std::size_t index) -> std::string_view {
        return index < fields.size() ? std::string_view(fields[index]) : std::string_view();
    };
    if (!name_field_matches(field(1), weekday_names, weekday)) return false;
    if (!covers_every_day(field(2)) && !days_match(field(2), today)) return false;
    return name_field_matches(field(3), month_names, month);
}

}  // namespace

std::optional<std::size_t> day_name_index(std::span<const std::string_view> table, std::string_view text) {
    const std::string name = to_lower_ascii(trim(text));
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Only the text is lowered, so the table's own entries must be in small letters.
        if (table[i] == name) return i;
    }
    return std::nullopt;
}

bool match_day_spec(const std::vector<std::string>& specs, std::string_view weekday, std::int64_t today,
                    std::string_view month) {
    for (const auto& spec : specs) {
        if (spec_covers(spec, weekday, today, month)) return true;
    }
    return false;
}

std::vector<std::string> split_day_specs(std::string_view text) {
    std::vector<std::string> specs;
    std::size_t start = 0;
    // For "a,,b" the pieces are 0 to 1 and 3 to 4, then start is 6 and the loop ends. Two commas
    // in a row part two specs, so a spec in such a list needs "*" where a field stays open.
    while (start <= text.size()) {
        std::size_t end = text.find(spec_separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) specs.emplace_back(text.substr(start, end - start));
        start = end + spec_separator.size();
    }
    return specs;
}

}  // namespace quolix
