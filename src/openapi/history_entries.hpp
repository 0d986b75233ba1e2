#pragma once
// The entries that close the table: the call list, its CSV and a call's recording; the voicemail
// messages; the settings; the wallboard. With the schemas only they name: Message, ForwardBody
// and Board (Calls is the call history's own).

#include <optional>
#include <string_view>

#include "openapi/entry.hpp"

namespace quolix::openapi {

// The entry of list_calls, calls_csv or recording; nothing for another id.
std::optional<Entry> call_entry(std::string_view id);

// The entry of list_messages … forward_message, get_settings or board; nothing for another id
// (set_settings is the installation's own).
std::optional<Entry> message_entry(std::string_view id);

}  // namespace quolix::openapi
