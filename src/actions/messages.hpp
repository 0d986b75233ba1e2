#pragma once
// The actions on what calls leave behind, and the two installation-wide switches: dropping and
// forwarding voicemail messages, forgetting a call back, naming a number in the phonebook, and
// switching the recording of every call and voicemail for callers who reach nobody.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "actions/decide.hpp"

namespace quolix {

// Adds message.drop, message.forward, callback.drop, contact.add, recording.toggle and
// voicemail.toggle.
void add_message_actions(ActionTable& table);

// The settings keys of the two installation-wide switches, and their two values; a missing or
// other stored value counts as off.
inline constexpr std::string_view record_calls_key = "record_calls";
inline constexpr std::string_view voicemail_key = "voicemail";
inline constexpr std::string_view switched_on = "all";
inline constexpr std::string_view switched_off = "none";

// Whether a stored switch is on.
bool is_on(const std::optional<std::string>& stored);

// What each switch says once it is live, switched on or off (catalogue texts, in English).
std::string_view recording_now(bool on);
std::string_view voicemail_now(bool on);

// A call back's id as sent: an optional "+" or "-" and at least one ASCII digit, nothing else,
// within a signed 64-bit number; 0 (which no call back has) for anything else.
std::int64_t read_callback_id(std::string_view text);

}  // namespace quolix
