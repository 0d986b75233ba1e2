#pragma once
// Numbers as another telephone system writes them (caller IDs, DIDs), made into what is dialled
// here.

#include <optional>
#include <string>
#include <string_view>

#include "snapshot/move.hpp"

namespace quolix::moving {

// The part after the last "<" (the whole text without one) up to a closing ">", trimmed; "+" in
// front becomes "00", and of the rest only the ASCII digits stay. «Front desk <+49 (30) 1234>»
// gives «0049301234». None when that part is more than a number written with blanks, dashes,
// slashes, dots and brackets: «+49 30 5&PJSIP/666» is no caller id to turn into 0049305666.
std::optional<std::string> dial_digits(std::string_view text);

// The caller id a thing showed, as dial_digits makes it; the empty text and a note naming the
// original, which `whose` showed, when that is no number.
std::string caller_digits(std::string_view text, std::string_view whose, Plan& plan);

}  // namespace quolix::moving
