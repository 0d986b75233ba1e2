#pragma once
// The schemas of the call history the API answers with: the answer as a whole (Calls), one call,
// the counts, one extension's answered calls and one queue's share.

#include "openapi/schema.hpp"

namespace quolix::openapi {

// The `Calls` schema, which the call list's operation registers under "Calls".
Json describe_calls_answer();

// The four schemas nested in `Calls`, each with its component name: Call, Totals, QueueTotals and
// AnsweredBy, in that order.
Components describe_calls();

}  // namespace quolix::openapi
