#pragma once
// The mailboxes of removed extensions. An extension's mailbox goes with it, but a message a caller
// is leaving for it at that moment is kept: the removal lists the mailbox as leaving in its
// transaction, with the kept mailbox ("{extension}-removed") and the address its messages are
// mailed to, and empties it at once; whenever a call ends, what arrived in a leaving mailbox since
// moves into the kept one. A listing stays for as long as a caller who reached the mailbox before
// the removal may still be speaking, so that a caller who was hearing the greeting then is kept
// as well; then the mailbox goes.

#include <chrono>
#include <filesystem>
#include <string>

#include <pqxx/pqxx>

#include "core/app_state.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"

namespace quolix::calls {

// Lists the mailbox of `extension` as leaving, and its kept mailbox as mailed to `mail` (none
// when empty); in the transaction that removes the extension.
void list_leaving_mailbox(pqxx::transaction_base& work, const std::string& extension, const std::string& mail);

// The removed extension's number is made again, in the transaction that makes it: a message
// begun in its old mailbox before this moment is still the removed extension's
// (asterisk::left_for_the_removed).
void note_number_taken_again(pqxx::transaction_base& work, const std::string& extension);

// The mailbox of the extension just removed, at the removal: its messages go, and it is kept
// empty for a caller who reached it before the removal (asterisk/removed_mailboxes.hpp). True
// when a caller is leaving a message in it now. Blocking.
Result<bool> empty_leaving_mailbox(const std::filesystem::path& root, const std::string& extension,
                                   std::chrono::system_clock::time_point now);

// Every leaving mailbox, at the end of a call: its messages move into its kept mailbox, and once
// no caller who reached it before the removal can still be speaking into it, it goes and leaves
// the list. One whose number was made again keeps the new extension's messages, and leaves the
// list once it is settled. What is kept is a line on standard output, failures
// are lines on standard error.
Task<void> let_leaving_mailboxes_go(AppState& state);

}  // namespace quolix::calls
