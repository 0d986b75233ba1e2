#pragma once
// What a write handler of the HTTP API reaches outside itself: the configuration snapshot it
// looks a thing up in and reads back from, and apply_api_action, the road every change of the API
// takes. The served road goes to the database and to decide in the name of the request's plugin;
// a test puts a scripted road in its place and sees every call.

#include <string_view>

#include "actions/press.hpp"
#include "api/action_bridge.hpp"

namespace quolix::api {

class ApiRoad {
public:
    virtual ~ApiRoad() = default;
    // The whole snapshot; never fails (what cannot be read is empty).
    virtual Task<Snapshot> read_snapshot() = 0;
    // The action through apply_api_action: its sentence, whether it was refused and whether the
    // change is live.
    virtual Task<PressResult> apply_action(std::string_view action, const ActionArguments& arguments) = 0;
};

// The road of a served request: the shared state's database and decide, for this plugin.
class ServedRoad final : public ApiRoad {
public:
    ServedRoad(AppState& state, const web::Plugin& plugin) : state_(state), plugin_(plugin) {}
    Task<Snapshot> read_snapshot() override;
    Task<PressResult> apply_action(std::string_view action, const ActionArguments& arguments) override;

private:
    AppState& state_;
    const web::Plugin& plugin_;
};

// run_api_action and answer_api_action over a road: the same answers, whatever the road.
Task<OrHalt<std::string>> run_api_action(ApiRoad& road, std::string_view action, const ActionArguments& arguments,
                                         LiveFlag& live);
Task<OrHalt<std::string>> answer_api_action(ApiRoad& road, std::string_view action, const ActionArguments& arguments);

}  // namespace quolix::api
