#pragma once
// The budget that the downloads of recordings and messages share (web/file_body.hpp,
// web/audio_downloads.hpp). A download holds the room of one piece of its file (or of the whole
// file, when that is smaller) from before its answer's header until its end, and reads one piece
// at a time into it, so that a download that has begun never waits for room. The budget is
// shared as FairShares share room: by the clients the downloads go to, and by whoever asks for
// them (a person signed in, or a plugin), each measured against its own kind.

#include <cstddef>
#include <cstdint>

#include "core/fair_shares.hpp"

namespace quolix {

// The room of one download: the most one piece carries.
inline constexpr std::size_t download_piece_room = 65'536;
// What the downloads under way hold together: 256 downloads of a piece each at once.
inline constexpr std::size_t downloads_budget = 16 * 1'048'576;
// Beyond it, for a client, person or plugin under its fair part while others hold it all.
inline constexpr std::size_t downloads_spare = downloads_budget / 8;

// The kinds of holders of the downloads' budget.
inline constexpr std::uint8_t download_client = 0;  // the client the download goes to
inline constexpr std::uint8_t download_asker = 1;   // the person or plugin that asked for it

inline ShareRules download_share_rules() {
    return ShareRules{.whole = downloads_budget, .spare = downloads_spare, .least_part = download_piece_room};
}

}  // namespace quolix
