#pragma once
// The Messages area: voicemail switched on or off, the mail server that sends messages and
// reports, where the alerts go, and the messages waiting in the mailboxes.

#include <vector>

#include "core/language.hpp"
#include "snapshot/snapshot.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

// One row per message: caller, extension, when it was left, its length, "waiting"; each opens
// its message.
std::vector<TableRow> message_rows(const std::vector<MessageRecord>& messages, Language language);

}  // namespace quolix
