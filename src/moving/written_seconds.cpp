#include "moving/written_seconds.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "core/text.hpp"

namespace quolix::moving {
namespace {

struct Unit {
    std::string_view word;
    unsigned long long seconds;
};

// The units a number of seconds is written with, in small letters, English and German.
constexpr std::array<Unit, 14> units = {{
    {"s", 1},          {"sec", 1},      {"secs", 1},    {"second", 1},   {"seconds", 1},
    {"sek", 1},        {"sekunde", 1},  {"sekunden", 1}, {"m", 60},       {"min", 60},
    {"mins", 60},      {"minute", 60},  {"minutes", 60}, {"minuten", 60},
}};

// The most seconds read; more than any action takes, so the fitting cuts it to its own most.
constexpr unsigned long long most_read = std::numeric_limits<std::uint32_t>::max();

}  // namespace

std::string seconds_as_written(std::string_view text) {
    const std::string_view written = trim(text);
    std::string_view rest = written;
    if (starts_with(rest, "+")) rest.remove_prefix(1);
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0) return std::string(written);
    const std::string_view number = rest.substr(0, digits);
    const std::string unit = to_lower_ascii(trim(rest.substr(digits)));
    unsigned long long factor = 1;
    if (!unit.empty()) {
        const auto found = std::find_if(units.begin(), units.end(), [&](const Unit& u) { return u.word == unit; });
        if (found == units.end()) return std::string(written);
        factor = found->seconds;
    }
    unsigned long long value = 0;
    if (!parse_unsigned(number, most_read, value)) return std::string(number);  // all digits: too many to fit
    return std::to_string(std::min(value * factor, most_read));
}

}  // namespace quolix::moving
