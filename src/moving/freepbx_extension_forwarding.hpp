#pragma once
// Where a FreePBX extension sent the calls it did not take. Here an extension rings its phone for
// a fixed time and then its own mailbox, whatever happened; anything else the old box did (a
// mobile when nobody answered, the dispatcher when the line was busy) is named in a note, so that
// nobody learns of it from a caller.

#include <string_view>

#include "moving/dump_rows.hpp"
#include "moving/freepbx_context.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

// How long an extension rings here before its mailbox takes the call.
inline constexpr std::string_view extension_ring_seconds = "30";

// Notes the `users` row's forwarding (`noanswer_dest`, `busy_dest`, `chanunavail_dest`) where it
// went elsewhere than the extension's own mailbox, and a ring time (`ringtimer`, or for 0 the
// installation's RINGTIMER setting) other than the one here.
void note_extension_forwarding(const DumpContext& context, const RowMap& row, std::string_view number, Plan& plan);

}  // namespace quolix::moving
