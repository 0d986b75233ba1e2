#pragma once
// Reading what the person at the console types: one line of standard input at a time.

#include <optional>
#include <string>

#include "core/result.hpp"

namespace quolix {

// One line of standard input without its line feed, read byte by byte so that nothing after the
// line is taken from the stream (a verb may read the next line later, or leave it to the shell).
// A last line without a line feed is a line too; nothing when the input ended before any byte.
// An io Error with the operating system's description when reading fails. Blocking.
Result<std::optional<std::string>> read_console_line();

}  // namespace quolix
