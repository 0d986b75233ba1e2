#pragma once
// Serving: the fixed start-up sequence of the long-running service, and how it ends.

#include "core/runtime.hpp"

namespace quolix {

// Reads the configuration, connects to PostgreSQL and migrates, builds the shared state and the
// router, binds HTTP and serves until the server stops. Lost database connections and failed
// migrations end the process with status 1 on their own.
Task<Status> serve();

}  // namespace quolix
