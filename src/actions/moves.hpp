#pragma once
// Moving over from another system: reading an upload into the pending move's plan, adding the
// recordings it needs, carrying it over and discarding it. The move lives in the moves directory.

#include <cstddef>

#include "actions/decide.hpp"

namespace quolix {

// The largest upload a move is planned from: 200 MiB.
inline constexpr std::size_t largest_move_upload = std::size_t{200} * 1024 * 1024;

// Adds move.plan, move.sound, move.apply and move.drop.
void add_move_actions(ActionTable& table);

}  // namespace quolix
