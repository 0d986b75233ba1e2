#pragma once
// Inside the manager folder: cutting a reply stream into blocks, and opening a short session.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "manager/ami_session.hpp"
#include "manager/ami_socket.hpp"

namespace quolix::manager {

// The lines of one reply message, untrimmed, without the blank line that ended it.
using AmiBlock = std::vector<std::string>;

// Reads lines (blank ones included) until `judge` returns true for a block, the stream ends, or
// `line_limit` lines have been read. True when the judge stopped the reading, false at the end
// of the stream or the limit; an error carries the read failure's text (a time-out included).
// A partial block at the end is never judged.
Result<bool> read_blocks(AmiLineReader& reader, std::size_t line_limit, const std::function<bool(const AmiBlock&)>& judge);

// The first line of the block that begins with `prefix`, whole and untrimmed.
std::optional<std::string_view> first_line_with_prefix(const AmiBlock& block, std::string_view prefix);

// True when some line of the block contains `text`.
bool block_contains(const AmiBlock& block, std::string_view text);

// Connects to the login's address, each resolved address in turn with the system's own connect
// time, and sets the read time limit. Resolution and connect failures read "connecting to {}: {}".
Result<AmiSocket> open_short_session(const AmiLogin& login, const AmiTimes& times);

}  // namespace quolix::manager
