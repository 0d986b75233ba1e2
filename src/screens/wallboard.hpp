#pragma once
// The Wallboard: for every switched-on queue who is waiting, who is free, on a call or paused, and
// how today has gone, as a bar chart and a table. It counts nothing itself: the figures are the
// snapshot's; it derives only each queue's service level and the tone of its row.

#include <optional>
#include <string>
#include <vector>

#include "core/language.hpp"
#include "screens/sections.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

// One row per queue, in their order: the queue, waiting, free, on a call and paused, answered,
// gave up, the average wait and the service level; a row opens its queue.
std::vector<TableRow> queue_figure_rows(const std::vector<QueueFigures>& queues, Language language);

}  // namespace quolix
