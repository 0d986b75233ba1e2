#pragma once
// Version texts of the program: dot-separated whole numbers, such as "0.0.20260917.308".

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quolix {

// The numbers of a version text, trimmed of white space at both ends and cut at every ".": each
// piece one optional "+" and decimal digits, at most 2^64 - 1. None when any piece is not such a
// number (an empty piece included, so "1..2", "1." and the empty text are none).
std::optional<std::vector<std::uint64_t>> parse_version(std::string_view text);

// True when both texts parse and `candidate` is the later version: the shorter list counts as
// filled up with zeros (so "1.2" and "1.2.0" are the same version) and the first number that
// differs decides. A text that does not parse (a suffix such as "-beta") is never newer, and
// nothing is newer than such an own text.
bool is_newer_version(std::string_view candidate, std::string_view own);

}  // namespace quolix
