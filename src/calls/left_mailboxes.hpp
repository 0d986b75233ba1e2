#pragma once
// The mailboxes of removed extensions. An extension's mailbox goes with it, except while a caller
// is leaving a message in it: the folder taken from under the recording would lose the message.
// The removal lists the mailbox as leaving in its transaction; the mailbox then goes at once when
// no message is being recorded into it, else when a call ends after that message is in.

#include <chrono>
#include <filesystem>
#include <string>

#include <pqxx/pqxx>

#include "core/app_state.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"

namespace quolix::calls {

// Lists the mailbox of `extension` as leaving; in the transaction that removes the extension.
void list_leaving_mailbox(pqxx::transaction_base& work, const std::string& extension);

// Removes the leaving mailbox of `extension` from the voicemail spool at `root` unless a message
// is being recorded into it now, and then its listing too: true when it is gone, false when it
// is kept for that caller. Blocking.
Result<bool> let_leaving_mailbox_go(pqxx::connection& connection, const std::filesystem::path& root,
                                    const std::string& extension, std::chrono::system_clock::time_point now);

// Every leaving mailbox let go as above; one whose number is an extension again is that
// extension's now and only leaves the list. Failures are lines on standard error.
Task<void> let_leaving_mailboxes_go(AppState& state);

}  // namespace quolix::calls
