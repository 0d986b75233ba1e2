#pragma once
// The queues one call waited in, as SQL reads them for the queue figures and the call list.

#include <string_view>

namespace quolix {

// A subquery of the call `c`: a row `s` (n, queue, waited_ms, answered, abandoned) for each queue
// the call waited in, n counting them in the order it came to them. Those the call kept, or for a
// call written down before calls kept them, its one queue with the call's own wait and outcome.
// Written after FROM or CROSS JOIN LATERAL.
inline constexpr std::string_view call_stays =
    "(SELECT e.n, e.stay->>'queue' AS queue, (e.stay->>'waited_ms')::bigint AS waited_ms,\n"
    "        COALESCE((e.stay->>'answered')::boolean, false) AS answered,\n"
    "        COALESCE((e.stay->>'abandoned')::boolean, false) AS abandoned\n"
    "   FROM jsonb_array_elements(CASE WHEN c.queue_stays IS NOT NULL THEN c.queue_stays\n"
    "                                  WHEN c.queue IS NOT NULL THEN jsonb_build_array(jsonb_build_object(\n"
    "                                       'queue', c.queue, 'waited_ms', c.waited_ms,\n"
    "                                       'answered', c.human_answered_at IS NOT NULL,\n"
    "                                       'abandoned', c.abandoned)) END)\n"
    "        WITH ORDINALITY AS e(stay, n)\n"
    "  WHERE e.stay->>'queue' IS NOT NULL) AS s";

}  // namespace quolix
