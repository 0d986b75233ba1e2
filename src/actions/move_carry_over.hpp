#pragma once
// Carrying a pending move over: every recording and step of its plan pressed through decide as
// an administrator would press it, the routing applied once at the end (no step applies it on its
// own), and the trunks told to register when the plan touched them. Nothing ends it early:
// whatever fails becomes an entry of the report's refused list and the rest goes on.

#include <string>
#include <utility>
#include <vector>

#include "actions/decide.hpp"
#include "core/language.hpp"
#include "snapshot/move.hpp"

namespace quolix {

// What carrying a move over gives: the report, and the passwords decide made for extensions on
// the way, as (extension, password) in the order they were made. The passwords are for the one
// answer that shows them; they never reach the report.
struct CarriedOver {
    MoveReport report;
    std::vector<std::pair<std::string, std::string>> new_passwords;
};

// Presses the move's recordings, then its steps in plan order, then applies the routing and, when
// a step touched a trunk, reloads the outbound registrations. Each step goes through decide with
// `table` (tests hand in one of their own), administrator rights, no actor and `language`. A
// step whose thing could not be made (its ".add" was refused) is not pressed, so that it cannot
// change whatever already has that number; nor is a step that would send calls to that number,
// or out over a trunk whose making was refused, since whatever has that number or name already
// would take them. A step that leads there only in passing (a menu's timeout or wrong key, a
// schedule's closed target, a route's fallback trunk) is pressed without that part, and its entry
// says so; a schedule whose closed target was refused and that no number pressed after it keeps
// is held back. A number is routed only where the office does not route it already: a number the
// office has routed since the plan was read keeps ringing where it rang. A step naming a
// recording that is not on this system is pressed without it (see move_missing_sounds.hpp), and
// the report names that recording once. Every text is in `language`.
Task<CarriedOver> carry_over_move(AppState& state, const Move& move, Language language,
                                  const ActionTable& table = action_table());

// The sentence decide answered a done step with, cut after its first sentence: up to and
// including the first full stop followed by a blank, or whole when it has none. The sentence
// that shows a password decide made names it after that full stop. Used where the action did not
// say where its own first sentence ends (its outcome's opening); there a name or pattern quoted in
// it is never cut.
std::string first_sentence(const std::string& sentence);

}  // namespace quolix
