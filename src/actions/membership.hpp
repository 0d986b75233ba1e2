#pragma once
// Putting one extension into a ring group or a queue, taking it out, or toggling it: the one
// procedure behind group.member and queue.member, each with its own arguments, table and
// sentences.

#include <string_view>

#include "actions/action.hpp"
#include "core/runtime.hpp"

namespace quolix {

// One kind of membership. The statements take the group's (or queue's) number as $1 and the
// extension as $2; the insert does nothing for a member that is in already. The sentences are catalogue texts; `group_word` is their placeholder for the
// group or queue ("group" or "queue"), and {extension} the member's.
struct Membership {
    std::string_view group_argument;
    std::string_view extension_argument;
    std::string_view extension_fallback;  // read when the extension argument is empty; may be empty
    std::string_view switch_argument;

    const char* insert_sql;
    const char* delete_sql;

    std::string_view group_word;
    std::string_view nothing_to_change;  // {group_word} and {extension} are not filled
    std::string_view already_in;
    std::string_view either_missing;  // filled {group_word} first
    std::string_view added;
    std::string_view taken_out;
    std::string_view was_not_in;
    std::string_view could_not;  // fills {number} with the group and then {error}
};

// "yes" puts the extension in, "no" takes it out, anything else (also missing) toggles.
Task<ActionOutcome> change_membership(ActionContext& c, const Membership& kind);

}  // namespace quolix
