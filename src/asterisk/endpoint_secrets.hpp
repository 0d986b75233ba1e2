#pragma once
// The one rule for a password that is brought along for an extension rather than made here: what
// adding the extension accepts, and so what a move's readers may carry without having it refused.

#include <cstddef>
#include <string_view>

namespace quolix::asterisk {

inline constexpr std::size_t least_secret_characters = 8;

// True when the secret, already trimmed, has at least eight characters (counted as Unicode
// characters, not bytes).
bool is_long_enough_secret(std::string_view trimmed_secret);

}  // namespace quolix::asterisk
