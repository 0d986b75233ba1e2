#pragma once
// One line per event: what went as it should on standard output, everything else on standard
// error. Each line is written with one system call so that lines of different threads never mix.

#include <string_view>

namespace quolix {

void print_out(std::string_view line);
void print_err(std::string_view line);

// Writes the text to standard output exactly as it is, adding nothing; false when it could not
// be written whole.
bool write_out(std::string_view text);

}  // namespace quolix
