#pragma once
// The calls that one filter selects: the newest 200 (or fewer, as asked) as rows, the totals over
// all of them, the ten extensions that answered most and the figures per queue. Read only; a
// statement that fails gives an empty list or zero figures for its share and the other still runs.

#include <cstdint>
#include <vector>

#include <pqxx/pqxx>

#include "core/db.hpp"
#include "snapshot/call_figures.hpp"
#include "snapshot/call_filter.hpp"
#include "snapshot/call_rows.hpp"

namespace quolix {

// The newest matching calls at most.
inline constexpr std::int64_t listed_calls_limit = 200;

// The counts of the selected calls. The figures' charts stay empty here.
struct CallCounts {
    CallFigures figures;                 // answered_by (ten at most) and the totals
    std::vector<QueueTotalsRow> queues;  // by queue number
    std::int64_t matched = 0;            // how many calls match: the totals' calls
    std::uint64_t listed = 0;            // how many are in the list
    bool operator==(const CallCounts&) const = default;
};

struct CountedCalls {
    std::vector<CallRow> calls;  // newest first
    CallCounts counts;
    // The list of calls could not be read: `calls` is empty for that, not for want of calls.
    bool list_unread = false;
    bool operator==(const CountedCalls&) const = default;
};

// Two statements on the connection, both with the filter's condition and parameters: the newest
// calls listed, then every figure in one pass over the selected calls.
CountedCalls count_calls(pqxx::connection& connection, const CallsFilter& filter);
Task<CountedCalls> count_calls(DbClient& db, CallsFilter filter);

}  // namespace quolix
