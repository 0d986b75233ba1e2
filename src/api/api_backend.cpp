/*
 * Forwards both calls of the backend interface to the free functions that do the work, adding only
 * the shared state it refers to.
 */
#include "api/api_backend.hpp"

#include <utility>

namespace quolix::api {

Task<Snapshot> StateBackend::read_snapshot(SnapshotReach reach) {
    co_return co_await load_snapshot_parts(state_, std::move(reach));
}

Task<PressResult> StateBackend::apply_action(std::string_view caller, std::string_view action,
                                             const ActionArguments& arguments) {
    co_return co_await apply_api_action(state_, caller, action, arguments);
}

}  // namespace quolix::api
