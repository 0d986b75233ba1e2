#pragma once
// What a write of the HTTP API needs of the rest of the system: the snapshot it looks things up
// in and reads them back from, and the one road every change takes (apply_api_action). The
// handlers use the backend over the shared state; tests put a scripted one in its place to see
// the exact arguments each action gets.

#include <map>
#include <string>
#include <string_view>

#include "actions/press.hpp"
#include "core/app_state.hpp"
#include "core/runtime.hpp"
#include "snapshot/load_parts.hpp"
#include "snapshot/snapshot.hpp"

namespace quolix::api {

// An action's arguments: every value is a text.
using ActionArguments = std::map<std::string, std::string>;

class ApiBackend {
public:
    virtual ~ApiBackend() = default;

    // The parts of the snapshot that `reach` names, read afresh; the others, and what cannot be
    // read, are empty and named among its unread parts.
    virtual Task<Snapshot> read_snapshot(SnapshotReach reach) = 0;
    // Runs the action for the named caller as apply_api_action does.
    virtual Task<PressResult> apply_action(std::string_view caller, std::string_view action,
                                           const ActionArguments& arguments) = 0;
};

// The backend of a serving process: the database's snapshot and apply_api_action.
class StateBackend final : public ApiBackend {
public:
    explicit StateBackend(AppState& state) : state_(state) {}

    Task<Snapshot> read_snapshot(SnapshotReach reach) override;
    Task<PressResult> apply_action(std::string_view caller, std::string_view action,
                                   const ActionArguments& arguments) override;

private:
    AppState& state_;
};

}  // namespace quolix::api
