#pragma once
// The words the call lists take for `since` and `only`: the API refuses any other, and its
// description lists them.

#include <string_view>

namespace quolix::openapi {

inline constexpr std::string_view calls_since_words[] = {"today", "7", "30", "all"};
inline constexpr std::string_view calls_only_words[] = {"all", "answered", "missed", "abandoned", "recorded"};

}  // namespace quolix::openapi
