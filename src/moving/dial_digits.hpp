#pragma once
// Numbers as another telephone system writes them (caller IDs, DIDs), made into what is dialled
// here.

#include <string>
#include <string_view>

namespace quolix::moving {

// The part after the last "<" (the whole text without one), trimmed; "+" in front becomes "00",
// and of the rest only the ASCII digits stay. «Front desk <+49 (30) 1234>» gives «0049301234».
std::string dial_digits(std::string_view text);

}  // namespace quolix::moving
