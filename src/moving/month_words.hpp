#pragma once
// The months as Asterisk's time grammar names them, January first: the words of a FreePBX time
// entry and of the notes that name a date.

#include <array>
#include <string_view>

namespace quolix::moving {

inline constexpr std::array<std::string_view, 12> month_words = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                 "jul", "aug", "sep", "oct", "nov", "dec"};

}  // namespace quolix::moving
