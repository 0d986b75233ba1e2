#include "snapshot/move.hpp"

namespace quolix {

std::optional<Move> NoMoveReaderYet::load_move(const std::string&) { return std::nullopt; }

}  // namespace quolix
