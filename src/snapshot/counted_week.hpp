#pragma once
// What a whole load needs to count the calls of the last seven days once: whether the list's
// filter is that week, and whether the list's totals and top answerers were read, so that they
// stand for the week's figures instead of counting the same calls again.

#include <cstdint>

#include <pqxx/pqxx>

#include "snapshot/call_counts.hpp"
#include "snapshot/call_filter.hpp"

namespace quolix {

// Whether the filter selects every call of the last seven days: the default, which is the week
// that the figures beside the list count.
bool selects_last_week(const CallsFilter& filter);

// As count_calls with at most `list_limit` calls listed, and says in `figures_unread` whether the
// totals, the top answerers and the queues could not be read (they are zero or empty for that).
CountedCalls count_calls(pqxx::connection& connection, const CallsFilter& filter, std::int64_t list_limit,
                         bool& figures_unread);

// The last seven days' totals (all 0 when they cannot be read) and top answerers (none then): the
// figures of the default filter, counted by the same statement.
CallFigures count_week(pqxx::connection& connection);

}  // namespace quolix
