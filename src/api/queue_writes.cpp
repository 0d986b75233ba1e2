#include "api/queue_writes.hpp"

#include "api/group_queue_bodies.hpp"
#include "api/member_lists.hpp"
#include "api/write_handler.hpp"
#include "api/write_keys.hpp"

namespace quolix::api {
namespace {

std::string decimal_or_empty(const std::optional<std::int32_t>& given) {
    return given ? std::to_string(*given) : std::string();
}

}  // namespace

Task<web::Response> write_new_queue(ApiBackend& backend, const web::Plugin& plugin, QueueBody rest) {
    LiveFlag live;
    ActionArguments arguments{
        {"queue_number", rest.number.value_or("")},
        {"queue_label", rest.label.value_or("")},
        {"queue_strategy", rest.strategy.value_or("")},
        {"queue_wait", decimal_or_empty(rest.max_wait)},
        {"queue_service", decimal_or_empty(rest.service_seconds)},
    };
    // Every setting goes in with the queue, in its transaction: a queue is never stored without
    // the agents and the way its create named, and a refused one stores nothing.
    name_given(arguments, "recording", rest.recording);
    name_given(arguments, "queue_announce", rest.announce);
    name_given(arguments, "queue_every", rest.announce_every);
    name_given(arguments, "queue_callback", rest.offer_callback);
    name_given(arguments, "queue_unanswered", rest.unanswered);
    if (rest.agents) {
        OrHalt<std::string> agents = member_list_argument(*rest.agents, std::string());
        if (!agents) co_return answer_halt(agents.halt());
        arguments["queue_agents"] = std::move(agents).value();
    }
    // Held against its removal until it is read back and answered.
    const KeyedHolds::Hold hold = co_await hold_while_made("queue.add", arguments.at("queue_number"));
    OrHalt<Created> added = co_await run_api_create(backend, plugin, "queue.add", arguments, "queue_number", live);
    if (!added) co_return answer_halt(added.halt());
    auto [said, number] = std::move(added).value();

    // What queue.add took is not sent again: only the switch is left to follow.
    rest.number.reset();
    rest.label.reset();
    rest.strategy.reset();
    rest.max_wait.reset();
    rest.service_seconds.reset();
    rest.agents.reset();
    rest.recording.reset();
    rest.announce.reset();
    rest.announce_every.reset();
    rest.offer_callback.reset();
    rest.unanswered.reset();
    OrHalt<Applied<Queue>> applied =
        co_await apply_queue_body(backend, plugin, std::move(number), live, std::move(said), std::move(rest));
    if (!applied) co_return answer_created_halt(applied.halt());
    co_return answer_written(201, live, applied.value().said, to_json(applied.value().thing));
}

Task<web::Response> write_queue(ApiBackend& backend, const web::Plugin& plugin, std::string key, QueueBody body) {
    LiveFlag live;
    OrHalt<Applied<Queue>> applied =
        co_await apply_queue_body(backend, plugin, std::move(key), live, std::string(), std::move(body));
    if (!applied) co_return answer_halt(applied.halt());
    co_return answer_written(200, live, applied.value().said, to_json(applied.value().thing));
}

Task<web::Response> create_queue(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_create<QueueBody>(std::move(state), request, write_new_queue);
}

Task<web::Response> update_queue(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_change<QueueBody>(std::move(state), request, "number", &QueueBody::number, write_queue);
}

}  // namespace quolix::api
