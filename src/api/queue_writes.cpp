#include "api/queue_writes.hpp"

#include "api/api_builders.hpp"
#include "api/api_json.hpp"
#include "api/group_queue_bodies.hpp"
#include "api/lookup.hpp"
#include "api/member_lists.hpp"
#include "api/write_handler.hpp"
#include "api/write_keys.hpp"

namespace quolix::api {
namespace {

std::string decimal_or_empty(const std::optional<std::int32_t>& given) {
    return given ? std::to_string(*given) : std::string();
}

}  // namespace

Task<web::Response> write_new_queue(ApiBackend& backend, const web::Plugin& plugin, QueueBody body) {
    LiveFlag live;
    ActionArguments arguments{
        {"queue_number", body.number.value_or("")},
        {"queue_label", body.label.value_or("")},
        {"queue_strategy", body.strategy.value_or("")},
        {"queue_wait", decimal_or_empty(body.max_wait)},
        {"queue_service", decimal_or_empty(body.service_seconds)},
    };
    // Every setting goes in with the queue, in its transaction, its switch too: a queue is never
    // stored without the agents and the way its create named, and a refused one stores nothing.
    name_given(arguments, "recording", body.recording);
    name_given(arguments, "queue_announce", body.announce);
    name_given(arguments, "queue_every", body.announce_every);
    name_given(arguments, "queue_callback", body.offer_callback);
    name_given(arguments, "queue_unanswered", body.unanswered);
    if (body.agents) {
        OrHalt<std::string> agents = member_list_argument(*body.agents, std::string());
        if (!agents) co_return answer_halt(agents.halt());
        arguments["queue_agents"] = std::move(agents).value();
    }
    name_given(arguments, "queue_active", body.active);
    // Held against its removal until it is read back and answered.
    const KeyedHolds::Hold hold = co_await hold_while_made("queue.add", arguments.at("queue_number"));
    OrHalt<Created> added = co_await run_api_create(backend, plugin, "queue.add", arguments, "queue_number", live);
    if (!added) co_return answer_halt(added.halt());
    const auto& [said, number] = added.value();

    const Snapshot snapshot = co_await backend.read_snapshot(reach_of<QueueRecord>());
    OrHalt<Queue> queue = look_up_thing(snapshot, snapshot.queues, &QueueRecord::number, number, queue_from_record,
                                        {.status = 422, .sentence = said}, said);
    if (!queue) co_return answer_created_halt(queue.halt());
    co_return answer_written(201, live, said, to_json(queue.value()));
}

Task<web::Response> write_queue(ApiBackend& backend, const web::Plugin& plugin, std::string key, QueueBody body) {
    LiveFlag live;
    OrHalt<Applied<Queue>> applied = co_await apply_queue_body(backend, plugin, std::move(key), live, std::move(body));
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
