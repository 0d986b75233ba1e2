#include "api/api_backend.hpp"

#include <nlohmann/json.hpp>

#include "snapshot/load_snapshot.hpp"

namespace quolix::api {

Task<Snapshot> StateBackend::read_snapshot() {
    co_return co_await load_snapshot(state_, SnapshotArea::everything, nlohmann::json::object(), std::nullopt);
}

Task<PressResult> StateBackend::apply_action(std::string_view caller, std::string_view action,
                                             const ActionArguments& arguments) {
    co_return co_await apply_api_action(state_, caller, action, arguments);
}

}  // namespace quolix::api
