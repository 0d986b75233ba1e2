/*
 * Turns stored queue words and agent flags into readable text, without touching a screen. One list
 * of strategies serves both the form's choices and the lookup of a label, so the two cannot drift
 * apart. The flag test for a single agent is reused for the whole queue.
 */
#include "screens/queue_words.hpp"

#include <algorithm>

namespace quolix {

Options strategy_options() {
    return {{"ringall", "Everybody at once"},
            {"leastrecent", "Whoever has waited longest since their last call"},
            {"fewestcalls", "Whoever has taken the fewest calls"},
            {"rrmemory", "Each in turn, carrying on where it left off"},
            {"random", "At random"}};
}

std::string describe_strategy(std::string_view strategy, Language language) {
    for (const Option& option : strategy_options()) {
        if (option.value == strategy) return std::string(translate(language, option.label));
    }
    // Falling back to the stored word keeps an unfamiliar strategy visible instead of leaving a
    // blank.
    return std::string(strategy);
}

bool takes_calls(const AgentRecord& agent) { return agent.signed_in && !agent.paused; }

bool someone_takes_calls(const QueueRecord& queue) {
    // False for a queue without members, so callers that want to tell an empty queue apart must
    // test that first.
    return std::any_of(queue.members.begin(), queue.members.end(), takes_calls);
}

std::string describe_agent_state(const AgentRecord& agent, Language language) {
    if (!agent.signed_in) return agent.extension + " · " + say(language, "signed out");
    if (!agent.paused) return agent.extension;
    if (agent.pause_reason.empty()) return agent.extension + " · " + say(language, "paused");
    return agent.extension + " · " + say(language, "paused, {reason}", {{"reason", agent.pause_reason}});
}

std::string describe_agent_states(const QueueRecord& queue, Language language) {
    std::string states;
    for (const AgentRecord& agent : queue.members) {
        if (!states.empty()) states += ", ";
        states += describe_agent_state(agent, language);
    }
    return states;
}

}  // namespace quolix
