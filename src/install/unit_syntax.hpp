#pragma once
// Values of a systemd unit written so that systemd reads them back as they are, and read back the
// way systemd reads them (systemd.syntax(7), systemd.exec(5), systemd.service(5)), so that what
// install writes can be checked against what it meant.
//
// - A line ending in a backslash goes on over the next one; blanks around the "=" and at the ends
//   of a value are dropped; lines beginning with "#" or ";" are comments.
// - "%" begins a specifier everywhere: a "%" of the value itself is written "%%".
// - The settings that take a list (Environment=, ExecStart=, ReadWritePaths=) split it into words
//   at blanks; double or single quotes keep one word together, and a backslash keeps the
//   character after it, inside quotes as well.
// - ExecStart= takes its program as its first word, and refuses a program whose path holds a quote
//   or a backslash ("Executable name contains special characters"); "$" in it is no variable.
// - The settings that take one path or name (EnvironmentFile=, User=) take the whole value as it
//   stands: no quotes, no escapes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quolix {

// One setting of a unit's section.
struct UnitSetting {
    std::string key;
    std::string value;  // as it stands after the "=", lines joined, trimmed of blanks
    bool operator==(const UnitSetting&) const = default;
};

// The settings of the section `[name]` of a unit's text, in their order.
std::vector<UnitSetting> read_unit_section(std::string_view text, std::string_view name);

// The words of a list setting's value, unquoted and unescaped, each with its "%%" turned "%".
std::vector<std::string> read_unit_words(std::string_view value);

// A value as one word of a list setting: as it stands where it holds nothing systemd reads
// otherwise, else in double quotes with "\" and "\"" escaped; "%" written "%%". None for a value
// systemd cannot be given back: empty, or holding a control character (a line end among them).
std::optional<std::string> unit_word(std::string_view value);

// The program as the first word of ExecStart=, as unit_word writes a word; none also for a path
// holding a quote or a backslash, which systemd refuses to start.
std::optional<std::string> unit_program_word(std::string_view path);

// A value taken whole (EnvironmentFile=, User=): as it stands, with "%" written "%%". None where
// systemd would read it otherwise: empty, holding a control character, beginning or ending with a
// blank (which the reader drops) or ending with a backslash (which joins the next line).
std::optional<std::string> unit_whole_value(std::string_view value);

// A whole value as systemd takes it: its "%%" turned "%".
std::string read_unit_whole_value(std::string_view value);

}  // namespace quolix
