#pragma once
// The password a verb reads from standard input when it asks no questions.

#include <string>

#include "core/result.hpp"

namespace quolix {

// The first line of standard input with every trailing line feed and carriage return taken off;
// blanks stay part of it, and an empty input gives the empty password. Nothing after the line is
// read. An io Error when reading fails or the line is not UTF-8. Blocking.
Result<std::string> read_password_line();

}  // namespace quolix
