#pragma once
// The actions that open a recording or a voicemail message: they change nothing and only tell
// where the audio is. Opening areas and finding calls or extensions is the frame's own business.

#include "actions/decide.hpp"

namespace quolix {

// Adds recording.open and message.open.
void add_opening_actions(ActionTable& table);

}  // namespace quolix
