#pragma once
// FreePBX plays an announcement and then sends the call on. Here a number's own announcement
// plays only while it is closed, and a schedule's closed path plays an announcement or rings a
// target, never both; but a menu plays its announcement first and rings its fallback when no key
// is pressed. So an announcement in front of a target comes over as a menu of its own.

#include <string>
#include <string_view>

#include "moving/freepbx_context.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

// The number of the menu that plays the sound and then rings the target: after the menu's wait
// without a key, and at once on any key. The first call for a sound and target adds the menu's
// steps, under the next number from 9001 up that nothing of the dump has; later calls give the
// same number.
std::string greeting_menu(const DumpContext& context, std::string_view sound, std::string_view target, Plan& plan);

}  // namespace quolix::moving
