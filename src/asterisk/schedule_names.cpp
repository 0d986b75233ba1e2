#include "asterisk/schedule_names.hpp"

#include <algorithm>

#include "asterisk/sounds.hpp"

namespace quolix::asterisk {

std::string schedule_word(std::string_view name) {
    // A slash and a full stop separate words in a sound name as a blank does.
    std::string words(name);
    std::replace_if(words.begin(), words.end(), [](char c) { return c == '/' || c == '.'; }, ' ');
    return make_sound_name(words);
}

}  // namespace quolix::asterisk
