#pragma once
// The Queues area: the queues with who takes their calls, every agent with a tap that pauses them
// or lets them back in, the callers waiting to be called back, and the sheets that add a queue,
// change the hold music and change what a caller hears after asking for a call back.

#include <string>
#include <vector>

#include "core/language.hpp"
#include "snapshot/records.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

// Who takes the calls of the queue, as its row says it: every agent's state when at least one
// takes calls, else that nobody does, or that nobody is in it.
std::string takers_words(const QueueRecord& queue, Language language);

// One row per queue: number, name, strategy, who takes the calls, longest wait, state; each
// opens its queue.
std::vector<TableRow> queue_rows(const std::vector<QueueRecord>& queues, Language language);

}  // namespace quolix
