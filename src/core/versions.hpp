#pragma once
// Version texts of the program: dot-separated whole numbers, such as "0.0.20260917.308".

#include <string_view>

namespace quolix {

// True when `candidate` names a later version than `own`: the pieces are compared as numbers
// from the left, a missing piece counting as 0 (so "1.2" and "1.2.0" are the same version). A
// text that is not dot-separated whole numbers (an empty one, an empty piece, a letter, a sign)
// is never newer, and nothing is newer than such an own text.
bool is_newer_version(std::string_view candidate, std::string_view own);

}  // namespace quolix
