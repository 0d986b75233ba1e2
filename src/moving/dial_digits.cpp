#include "moving/dial_digits.hpp"

#include "core/phone_numbers.hpp"
#include "core/text.hpp"

namespace quolix::moving {

std::string dial_digits(std::string_view text) {
    if (std::size_t open = text.rfind('<'); open != std::string_view::npos) text.remove_prefix(open + 1);
    text = trim(text);
    if (starts_with(text, "+")) return "00" + keep_digits(text.substr(1));
    return keep_digits(text);
}

}  // namespace quolix::moving
