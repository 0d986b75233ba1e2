#pragma once
// What callers hear: the announcement outside the standard hours, uploaded recordings, the music
// while they wait in a queue, and the sound after asking for a call back.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pqxx/pqxx>

#include "actions/decide.hpp"
#include "asterisk/sounds.hpp"
#include "core/runtime.hpp"

namespace quolix {

// The largest upload that is taken as an announcement: 20 MiB.
inline constexpr std::size_t largest_sound_upload = 20 * 1024 * 1024;

// Adds announcement.set, announcement.upload, announcement.remove, hold.set and
// callback.announcement.
void add_announcement_actions(ActionTable& table);

// The settings key of the music queues play while a caller waits.
inline constexpr std::string_view hold_music_key = "hold_music";

// The refusal of a music class Asterisk would not play: a name of other characters, too long, or
// one Asterisk does not know; none for one it plays, or the empty text (silence).
Task<std::optional<ActionOutcome>> check_hold_music(ActionContext& c, const std::string& music);

// What the hold music says once it is set ({music} to be filled), in English.
std::string_view hold_music_now(std::string_view music);

// Sets the announcement outside the hours of the schedule "Standard" to `sound` in the caller's
// transaction; `changed` tells whether it played another. The refusal when there is no such
// schedule any more.
std::optional<ActionOutcome> store_standard_announcement(const ActionContext& c, pqxx::transaction_base& work,
                                                         const std::string& sound, bool& changed);

// True when a sound of the listing has exactly this name.
bool has_sound(const std::vector<asterisk::Sound>& sounds, std::string_view name);

}  // namespace quolix
