#pragma once
// The environment file read the way systemd's EnvironmentFile= reads it for the service, so that
// every verb run by hand sees the values the running service was started with.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quolix {

// One assignment of the file, in the file's order: a later one of the same name wins.
struct EnvAssignment {
    std::string name;
    std::string value;
    std::size_t line = 0;  // the line the name stands on, counted from 1 at line feeds
    // The bytes of the text the assignment takes, from its name's first character up to the line
    // end that closes it (continued and quoted lines included): what a rewrite replaces whole.
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const EnvAssignment&) const = default;
};

// The assignments of an environment file's text, by systemd's rules (systemd.exec(5)):
// - blanks and line ends before a name are skipped; a line whose first character is "#" or ";" is
//   a comment (as systemd 252 of Debian 12 reads it, a comment ending in a backslash goes on over
//   the next line);
// - the name runs to the first "=", blanks before the "=" dropped; a line without "=" and a name
//   that is not letters, digits and "_" (not starting with a digit) set nothing;
// - an unquoted value loses its leading and trailing blanks, keeps those inside; a backslash keeps
//   the character after it, and before a line end joins the next line;
// - a value in single quotes is taken verbatim, over line ends too; one in double quotes takes a
//   backslash only before one of "\\`$ (and joins lines before a line end), keeping it before any
//   other character; what follows a closing quote is joined to the value, while a quote after the
//   value's first character is an ordinary character;
// - a carriage return ends a line as a line feed does.
std::vector<EnvAssignment> parse_env_file(std::string_view text);

// Whether the text ends inside something that would take in a line written after it: a last line
// without its line end, a value in an open quote, a value or a comment continued by a backslash.
bool env_file_ends_open(std::string_view text);

// The value as it is written after "NAME=" so that parse_env_file gives it back byte for byte: as it
// stands where that reads it unchanged, else in single quotes where it holds none, else in double
// quotes with \\, \", \` and \$ escaped. What the program's trimming of blanks and double quotes at
// the ends would change still changes: env_file_value_reads_back (core/env.hpp) tells.
std::string env_file_value_text(std::string_view value);

// One assignment as the file holds it: the name, "=", the value written by env_file_value_text,
// and a line end.
std::string env_file_line(std::string_view name, std::string_view value);

}  // namespace quolix
