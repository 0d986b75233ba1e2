#pragma once
// What every rendered Asterisk file shares: its first line, stored values that can never add a
// line of their own, and values written so that Asterisk's parsers read them back unchanged. Asterisk's configuration parser reads one setting or dial-plan step per
// line, so a line break inside a stored value (a route's note, an announcement, a caller number)
// would become a step of its own, such as a System() line that Asterisk runs as a shell command.

#include <string>
#include <string_view>

#include "asterisk/routing_data.hpp"

namespace quolix::asterisk {

inline constexpr std::string_view written_by_line = "; Written by quolix. Changes here are overwritten.\n";

// The text with every carriage return and line feed replaced by one blank.
std::string single_line(std::string_view text);

// The plan with every text value in it (tables, lists, settings and environment values alike)
// made single_line. Clean values are left byte for byte as they are.
DialPlan single_line_plan(DialPlan plan);

// A value as Asterisk's configuration parser must read it to give the value back: ";" starts a
// comment anywhere on a line, "\;" is a semicolon. For every file Asterisk itself reads (not
// odbc.ini, which unixODBC reads and where ";" is no comment).
std::string conf_value(std::string_view text);

// A value written into the dial plan: conf_value, and "${" and "$[" written "$\{" and "$\[", so that
// a stored text is never evaluated as a variable, a function or an expression when its step runs.
std::string dialplan_value(std::string_view text);

// The plan with every text value made dialplan_value.
DialPlan dialplan_values_plan(DialPlan plan);

// A display name as the name field of a voicemail.conf mailbox: "," and "|" separate that line's
// fields, so each becomes a blank; white space collapsed, then conf_value.
std::string mailbox_name(std::string_view text);

}  // namespace quolix::asterisk
