#pragma once
// Sound names as the dial plan plays them. Asterisk plays any file it is given a path to, so a
// stored announcement reaches Playback or Background only when it is a name inside the sounds
// folder. Names are checked when they are stored; this keeps one stored before that check (an
// absolute path, "a//b", a part that begins with a dash) from being played.

#include <string_view>

#include "asterisk/routing_data.hpp"

namespace quolix::asterisk {

// The announcement every sound falls back to when nothing else is set: Asterisk's own goodbye.
inline constexpr std::string_view fallback_sound = "vm-goodbye";

// Whether a sound reference is a name inside the sounds folder: not empty, of ASCII letters,
// digits, "-", "_" and "/" only, with no part empty (no slash at its start or end, no two
// together) and none beginning with a dash, which a program handed the name would take for an
// option. Dots are not allowed, so no part climbs out either.
bool is_sound_name_inside_folder(std::string_view reference);

// The plan with every stored sound that is no such name replaced by what plays when it is not
// set: a schedule's closed announcement and a menu's announcement by the default closed
// announcement (the first schedule's, else vm-goodbye), a day off's or an inbound number's own
// announcement by none (the schedule's plays), the call-back announcement by vm-goodbye. Each
// replacement of a sound that was set is logged as a WARNING naming the setting.
DialPlan playable_sounds_plan(DialPlan plan);

}  // namespace quolix::asterisk
