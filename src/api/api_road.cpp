#include "api/api_road.hpp"

namespace quolix::api {

Task<Snapshot> ServedRoad::read_snapshot() { co_return co_await api::read_snapshot(state_); }

Task<PressResult> ServedRoad::apply_action(std::string_view action, const ActionArguments& arguments) {
    co_return co_await apply_api_action(state_, plugin_.name, action, arguments);
}

Task<OrHalt<std::string>> run_api_action(ApiRoad& road, std::string_view action, const ActionArguments& arguments,
                                         LiveFlag& live) {
    PressResult outcome = co_await road.apply_action(action, arguments);
    if (outcome.refused) co_return Halt{.status = 422, .sentence = std::move(outcome.sentence)};
    live.live = live.live && outcome.live;
    co_return std::move(outcome.sentence);
}

Task<OrHalt<std::string>> answer_api_action(ApiRoad& road, std::string_view action, const ActionArguments& arguments) {
    LiveFlag live;
    OrHalt<std::string> said = co_await run_api_action(road, action, arguments, live);
    if (said && !live.live) co_return Halt{.status = 202, .sentence = std::move(said).value()};
    co_return said;
}

}  // namespace quolix::api
