#pragma once
// The queue and agent actions: a number that holds callers and hands them to its agents by a
// strategy, and agents pausing. queue.remove is one of the confirmed removals.

#include <optional>
#include <string>

#include "actions/decide.hpp"
#include "core/app_state.hpp"
#include "core/runtime.hpp"

namespace quolix {

// Adds queue.add, queue.update, queue.toggle, queue.member and agent.pause.
void add_queue_actions(ActionTable& table);

// Shows an agent's pause in the live queue state at once, before Asterisk reports it: sets the
// paused flag kept for the queue and extension, making the entry when there is none. Takes the
// live state's lock for that one change; cannot fail. A state without a live queue state (a
// verb's) is left as it is.
void note_agent_pause(AppState& state, const std::string& queue, const std::string& extension, bool paused);

// Tells Asterisk a stored pause over the manager, with its reason. Asterisk reads an agent's
// paused flag from the database, but its reason only while some agent had one as the queue module
// loaded, and keeps the reason of an earlier pause otherwise: told here, "queue show" has the
// stored reason (or none) right after the press. A manager that cannot be reached is written to
// standard error and its reason given back; the stored pause still reaches Asterisk through the
// database. Nothing when Asterisk was told.
Task<std::optional<std::string>> tell_asterisk_agent_pause(AppState& state, std::string queue, std::string extension, bool paused,
                                     std::string reason);

}  // namespace quolix
