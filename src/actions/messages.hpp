#pragma once
// The actions on what calls leave behind, and the two installation-wide switches: dropping and
// forwarding voicemail messages, forgetting a call back, naming a number in the phonebook, and
// switching the recording of every call and voicemail for callers who reach nobody.

#include <cstdint>
#include <string_view>

#include "actions/decide.hpp"

namespace quolix {

// Adds message.drop, message.forward, callback.drop, contact.add, recording.toggle and
// voicemail.toggle.
void add_message_actions(ActionTable& table);

// A call back's id as sent: an optional "+" or "-" and at least one ASCII digit, nothing else,
// within a signed 64-bit number; 0 (which no call back has) for anything else.
std::int64_t read_callback_id(std::string_view text);

}  // namespace quolix
