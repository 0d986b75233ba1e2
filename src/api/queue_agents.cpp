#include "api/queue_agents.hpp"

#include <fmt/format.h>

#include "actions/press.hpp"
#include "api/action_bridge.hpp"
#include "api/api_builders.hpp"
#include "api/bodies.hpp"
#include "api/json_body.hpp"
#include "api/lookup.hpp"

namespace quolix::api {
namespace {

// The queue, its 404, or the 503 of queues that could not be read.
OrHalt<Queue> find_queue(const Snapshot& snapshot, std::string_view number) {
    return look_up_thing(snapshot, snapshot.queues, &QueueRecord::number, number, queue_from_record,
                         not_found(kind::queue, number));
}

bool has_agent(const Queue& queue, std::string_view extension) {
    for (const Agent& agent : queue.agents) {
        if (agent.extension == extension) return true;
    }
    return false;
}

// queue.member with the state the operation wants: a request that raced another one moving the
// same agent then cannot turn the membership back.
ActionArguments membership_arguments(const std::string& number, const std::string& extension, bool in) {
    return {{"agent_queue", number}, {"agent_extension", extension}, {"agent_on", in ? "yes" : "no"}};
}

}  // namespace

OrHalt<Agent> find_agent(const Snapshot& snapshot, std::string_view number, std::string_view extension) {
    OrHalt<Queue> queue = find_queue(snapshot, number);
    if (!queue) return queue.halt();
    for (Agent& agent : queue.value().agents) {
        if (agent.extension == extension) return std::move(agent);
    }
    return not_found(agent_kind(number), extension);
}

Task<web::Response> add_agent(std::shared_ptr<AppState> state, web::Request& request) {
    const web::Plugin& plugin = request_plugin(request);
    const std::string number = request.param("number");
    OrHalt<AgentBody> body = read_json_body<AgentBody>(request);
    if (!body) co_return answer_halt(body.halt());
    const std::string extension = body.value().extension;

    {
        const Snapshot snapshot = co_await read_snapshot(*state, reach_of<QueueRecord>());
        const OrHalt<Queue> queue = find_queue(snapshot, number);
        if (!queue) co_return answer_halt(queue.halt());
        if (has_agent(queue.value(), extension)) {
            co_return answer_halt(
                {.status = 422, .sentence = fmt::format("{} takes calls from queue {} already.", extension, number)});
        }
    }
    // An extension that does not exist is refused by the action itself.
    OrHalt<std::string> said =
        co_await answer_api_action(*state, plugin, "queue.member", membership_arguments(number, extension, true));
    if (!said) co_return answer_halt(said.halt());

    const Snapshot snapshot = co_await read_snapshot(*state, reach_of<QueueRecord>());
    const OrHalt<Queue> queue = find_queue(snapshot, number);
    if (!queue) co_return answer_halt(queue.halt());
    co_return answer_done(201, said.value(), to_json(queue.value()));
}

Task<web::Response> set_agent(std::shared_ptr<AppState> state, web::Request& request) {
    const web::Plugin& plugin = request_plugin(request);
    const std::string number = request.param("number");
    const std::string extension = request.param("extension");
    OrHalt<PauseBody> body = read_json_body<PauseBody>(request);
    if (!body) co_return answer_halt(body.halt());

    {
        const Snapshot snapshot = co_await read_snapshot(*state, reach_of<QueueRecord>());
        OrHalt<Agent> agent = find_agent(snapshot, number, extension);
        if (!agent) co_return answer_halt(agent.halt());
    }
    // Asking for the state the agent is in already is no error here: the action answers it.
    const ActionArguments arguments{
        {"agent", fmt::format("{}/{}", number, extension)},
        {"paused", body.value().paused ? "yes" : "no"},
        {"pause_reason", body.value().reason.value_or("")},
    };
    OrHalt<std::string> said = co_await answer_api_action(*state, plugin, "agent.pause", arguments);
    if (!said) co_return answer_halt(said.halt());

    const Snapshot snapshot = co_await read_snapshot(*state, reach_of<QueueRecord>());
    OrHalt<Agent> agent = find_agent(snapshot, number, extension);
    if (!agent) co_return answer_halt(agent.halt());
    co_return answer_done(200, said.value(), to_json(agent.value()));
}

Task<web::Response> remove_agent(std::shared_ptr<AppState> state, web::Request& request) {
    const web::Plugin& plugin = request_plugin(request);
    const std::string number = request.param("number");
    const std::string extension = request.param("extension");

    {
        const Snapshot snapshot = co_await read_snapshot(*state, reach_of<QueueRecord>());
        OrHalt<Agent> agent = find_agent(snapshot, number, extension);
        if (!agent) co_return answer_halt(agent.halt());
    }
    // Whether the agent is gone is judged by the next read, not by the action's outcome, so the
    // answer never reports a removal the database does not show.
    const PressResult outcome =
        co_await apply_api_action(*state, plugin.name, "queue.member", membership_arguments(number, extension, false));

    const Snapshot snapshot = co_await read_snapshot(*state, reach_of<QueueRecord>());
    const OrHalt<Queue> queue = find_queue(snapshot, number);
    if (!queue) co_return answer_halt(queue.halt());
    if (has_agent(queue.value(), extension)) co_return answer_halt({.status = 422, .sentence = outcome.sentence});
    if (!outcome.live) co_return answer_halt({.status = 202, .sentence = outcome.sentence});
    co_return answer_done(200, outcome.sentence, to_json(queue.value()));
}

}  // namespace quolix::api
