#pragma once
// The two languages under the short names the tests write them with.

#include "core/language.hpp"

namespace quolix::testing {

inline constexpr Language en = Language::english;
inline constexpr Language de = Language::german;

}  // namespace quolix::testing
