#pragma once
// Where a ring group or queue sends a call nobody took, as its add and update actions take it:
// empty (the first member's mailbox, as the dial plan does without a choice), "hangup",
// "mailbox:" and an extension whose mailbox takes the call, or the number of an extension, ring
// group, queue or menu. Checked in the write's transaction, where the thing it names is locked
// against removal until the write lands.

#include <optional>
#include <string>
#include <string_view>

#include "actions/action.hpp"
#include "actions/transaction.hpp"

namespace quolix {

// The argument's trimmed text; none when the request does not name it, so that an update keeps
// what is stored.
std::optional<std::string> unanswered_argument(const Arguments& args, std::string_view name);

// Checks `way` for the group or queue `own_number`, in the write's transaction, and leaves it as
// it is stored ("mailbox: 201" becomes "mailbox:201"). Refuses a way that names nothing here, an
// extension that does not exist, or the thing itself; gives the refusal, or none.
std::optional<ActionOutcome> settle_unanswered(const ActionContext& c, Reader& reader, std::string& way,
                                               std::string_view own_number);

}  // namespace quolix
