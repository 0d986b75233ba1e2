#pragma once
// The names of Asterisk's English core sounds: they stand in for Asterisk's sounds folder where
// that cannot be read on this machine.

#include <string_view>

namespace quolix::asterisk {

// Whether the name (as the dial plan plays it, "digits/1", without a format's ending) is one of
// Asterisk's core sounds.
bool is_core_sound(std::string_view name);

}  // namespace quolix::asterisk
