#pragma once
// The two small conversions every area writes its texts with.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/language.hpp"

namespace quolix {

// The English text in the language, as a text of its own.
inline std::string translated(Language language, std::string_view english) {
    return std::string(translate(language, english));
}

// A whole number in decimal digits.
inline std::string decimal(std::int64_t n) { return std::to_string(n); }

}  // namespace quolix
