#pragma once
// The word a schedule's name makes in the name of its dial-plan context.

#include <string>
#include <string_view>

namespace quolix::asterisk {

// The whole name made a sound name: letters and digits in small letters, umlauts spelled out,
// everything else one dash between words (Früh/Spät: frueh-spaet). A sound name alone keeps only
// what follows a last slash and drops a ".wav" ending, which would cut a schedule's name.
std::string schedule_word(std::string_view name);

}  // namespace quolix::asterisk
