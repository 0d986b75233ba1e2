#pragma once
// What a whole load needs to count the calls of the last seven days once: whether the list's
// filter is that week, and whether the list's totals and top answerers were read, so that they
// stand for the week's figures instead of counting the same calls again.

#include <pqxx/pqxx>

#include "snapshot/call_counts.hpp"
#include "snapshot/call_filter.hpp"

namespace quolix {

// Whether the filter selects every call of the last seven days: the default, which is the week
// that the figures beside the list count.
bool selects_last_week(const CallsFilter& filter);

// As count_calls, and says in `figures_unread` whether the totals or the top answerers could not
// be read (they are zero or empty for that).
CountedCalls count_calls(pqxx::connection& connection, const CallsFilter& filter, bool& figures_unread);

}  // namespace quolix
