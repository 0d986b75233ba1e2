#pragma once
// The words of a queue's strategy and of one agent's state, as the Queues area and the screen of
// one queue read them, and the strategies as the options of a `Choice`.

#include <string>
#include <string_view>

#include "core/language.hpp"
#include "snapshot/records.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

// The five strategies in their order, each with its English label for the Choice's writer.
Options strategy_options();

// The strategy's label, translated; a word that is none of the five comes back as it is.
std::string describe_strategy(std::string_view strategy, Language language);

// Whether the agent takes calls, by the stored flags alone: signed in and not paused.
bool takes_calls(const AgentRecord& agent);

// Whether at least one agent of the queue takes calls.
bool someone_takes_calls(const QueueRecord& queue);

// The extension alone when it takes calls; else the extension, " · " and "signed out", "paused" or
// "paused, {reason}". Signed out wins over paused.
std::string describe_agent_state(const AgentRecord& agent, Language language);

// `describe_agent_state` of every agent of the queue, in order, joined by ", ".
std::string describe_agent_states(const QueueRecord& queue, Language language);

}  // namespace quolix
