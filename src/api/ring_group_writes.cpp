#include "api/ring_group_writes.hpp"

#include "api/group_queue_bodies.hpp"
#include "api/json_body.hpp"
#include "api/lookup.hpp"

namespace quolix::api {
namespace {

}  // namespace

Task<web::Response> create_group(std::shared_ptr<AppState> state, web::Request& request) {
    const web::Plugin& plugin = request_plugin(request);
    OrHalt<GroupBody> body = read_json_body<GroupBody>(request);
    if (!body) co_return answer_halt(body.halt());
    GroupBody rest = std::move(body).value();
    const std::string number = rest.number.value_or("");

    LiveFlag live;
    const ActionArguments arguments{
        {"group_number", number},
        {"group_label", rest.label.value_or("")},
        {"group_seconds", rest.seconds ? std::to_string(*rest.seconds) : ""},
    };
    OrHalt<std::string> added = co_await run_api_action(*state, plugin, "group.add", arguments, live);
    if (!added) co_return answer_halt(added.halt());

    // What group.add took is not sent again; a recording given runs group.update with what was
    // stored for the rest.
    rest.number.reset();
    rest.label.reset();
    rest.seconds.reset();
    OrHalt<Applied<Group>> applied =
        co_await apply_group_body(*state, plugin, number, live, std::move(added).value(), std::move(rest));
    if (!applied) co_return answer_halt(applied.halt());
    co_return answer_applied(201, live, applied.value().said, to_json(applied.value().thing));
}

}  // namespace quolix::api
