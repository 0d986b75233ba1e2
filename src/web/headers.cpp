#include "web/headers.hpp"

#include <algorithm>

namespace quolix::web {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

void HeaderList::add(std::string name, std::string value) { lines_.emplace_back(std::move(name), std::move(value)); }

void HeaderList::set(std::string name, std::string value) {
    remove(name);
    add(std::move(name), std::move(value));
}

void HeaderList::remove(std::string_view name) {
    std::erase_if(lines_, [name](const Line& line) { return equal_ignoring_case(line.first, name); });
}

std::optional<std::string> HeaderList::get(std::string_view name) const {
    for (const auto& [key, value] : lines_)
        if (equal_ignoring_case(key, name)) return value;
    return std::nullopt;
}

std::vector<std::string> HeaderList::get_all(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : lines_)
        if (equal_ignoring_case(key, name)) values.push_back(value);
    return values;
}

bool HeaderList::has(std::string_view name) const { return get(name).has_value(); }

}  // namespace quolix::web
