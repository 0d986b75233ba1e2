#pragma once
// What callers hear: the announcement outside the standard hours, uploaded recordings, the music
// while they wait in a queue, and the sound after asking for a call back.

#include <string_view>
#include <vector>

#include "actions/decide.hpp"
#include "asterisk/sounds.hpp"

namespace quolix {

// The largest upload that is taken as an announcement: 20 MiB.
inline constexpr std::size_t largest_sound_upload = 20 * 1024 * 1024;

// Adds announcement.set, announcement.upload, announcement.remove, hold.set and
// callback.announcement.
void add_announcement_actions(ActionTable& table);

// True when a sound of the listing has exactly this name.
bool has_sound(const std::vector<asterisk::Sound>& sounds, std::string_view name);

}  // namespace quolix
