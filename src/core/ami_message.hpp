#pragma once
// One message of the Asterisk Manager Interface as the rest of the server reads it: a map from
// lower-case field names to trimmed values. Pure text handling, no I/O, so that the live queue
// state in this folder can read messages without depending on the manager connection.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quolix {

// Field names are lower case ("Event" is stored as "event"); a name given twice keeps the later
// value. The order of the fields is not kept: read them by name only.
using AmiMessage = std::unordered_map<std::string, std::string>;

// One message text (several lines, LF or CR LF) into its fields. Lines without a colon are
// skipped; a value keeps everything after the first colon, trimmed.
AmiMessage parse_ami_message(std::string_view text);

// The value under `name` (which the caller gives in lower case), or the empty text.
const std::string& get_ami_field(const AmiMessage& message, std::string_view name);

// The message's "event" field, or the empty text.
const std::string& get_ami_event(const AmiMessage& message);

// The endpoint part of a channel name: after the first "/" up to the last "-" that follows it
// (PJSIP/101-0000001a gives 101); the whole rest when there is no "-" after the "/". Nothing when
// the name has no "/" or the part is empty.
std::optional<std::string> channel_endpoint(std::string_view channel);

}  // namespace quolix
