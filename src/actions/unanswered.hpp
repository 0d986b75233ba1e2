#pragma once
// Where a ring group or queue sends a call nobody took, as its add and update actions take it:
// empty (the first member's mailbox, as the dial plan does without a choice), "hangup",
// "mailbox:" and an extension whose mailbox takes the call, or the number of an extension, ring
// group, queue or menu. Checked in the write's transaction, where the thing it names is locked
// against removal until the write lands.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/action.hpp"
#include "actions/transaction.hpp"

namespace quolix {

// The argument's trimmed text; none when the request does not name it, so that an update keeps
// what is stored.
std::optional<std::string> unanswered_argument(const Arguments& args, std::string_view name);

// Checks `way` for the group or queue `own_number`, in the write's transaction, and leaves it as
// it is stored ("mailbox: 201" becomes "mailbox:201"). Refuses a way that names nothing here, an
// extension that does not exist, the thing itself, or a thing whose ways lead back to it (see
// refuse_circle); gives the refusal, or none.
std::optional<ActionOutcome> settle_unanswered(const ActionContext& c, Reader& reader, std::string& way,
                                               std::string_view own_number);

// Refuses the ways `targets` of the thing `own_number` (a group's or queue's way for calls nobody
// took, a menu's timeout and invalid targets) when, following every way a caller is sent on
// without a person, one of them leads back to it: the caller would go round in a circle. Takes
// Guard::ways in the write's transaction before it reads the other things' ways, so that two
// writes that close a circle between them take turns and the second sees the first.
std::optional<ActionOutcome> refuse_circle(const ActionContext& c, Reader& reader, std::string_view own_number,
                                           const std::vector<std::string>& targets);

}  // namespace quolix
