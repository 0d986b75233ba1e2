#include "calls/call_row.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/phone_numbers.hpp"
#include "core/text.hpp"

namespace quolix::calls {
namespace {

constexpr const char* insert_calls_sql =
    "INSERT INTO calls (id, pbx_domain, from_number, dialled, answered_by, started_at, ringing_at,\n"
    "                   channel_answered_at, human_answered_at, ended_at, hangup_cause, ring_ms, talk_ms,\n"
    "                   queue, waited_ms, abandoned, queue_stays, circle, taken_over_by)\n"
    "VALUES ";

// Every column but the first three and the start takes the new value when it is there; a line
// the caller took over loses its queue, whatever was written of it before.
constexpr const char* complete_calls_sql =
    "\nON CONFLICT (id) DO UPDATE SET\n"
    "    dialled             = COALESCE(EXCLUDED.dialled, calls.dialled),\n"
    "    answered_by         = COALESCE(EXCLUDED.answered_by, calls.answered_by),\n"
    "    ringing_at          = COALESCE(EXCLUDED.ringing_at, calls.ringing_at),\n"
    "    channel_answered_at = COALESCE(EXCLUDED.channel_answered_at, calls.channel_answered_at),\n"
    "    human_answered_at   = COALESCE(EXCLUDED.human_answered_at, calls.human_answered_at),\n"
    "    ended_at            = COALESCE(EXCLUDED.ended_at, calls.ended_at),\n"
    "    hangup_cause        = COALESCE(EXCLUDED.hangup_cause, calls.hangup_cause),\n"
    "    ring_ms             = COALESCE(EXCLUDED.ring_ms, calls.ring_ms),\n"
    "    talk_ms             = COALESCE(EXCLUDED.talk_ms, calls.talk_ms),\n"
    "    queue               = CASE WHEN EXCLUDED.taken_over_by IS NOT NULL THEN NULL\n"
    "                               ELSE COALESCE(EXCLUDED.queue, calls.queue) END,\n"
    "    waited_ms           = CASE WHEN EXCLUDED.taken_over_by IS NOT NULL THEN NULL\n"
    "                               ELSE COALESCE(EXCLUDED.waited_ms, calls.waited_ms) END,\n"
    "    abandoned           = calls.abandoned OR EXCLUDED.abandoned,\n"
    "    queue_stays         = CASE WHEN EXCLUDED.taken_over_by IS NOT NULL THEN NULL\n"
    "                               ELSE COALESCE(EXCLUDED.queue_stays, calls.queue_stays) END,\n"
    "    circle              = COALESCE(EXCLUDED.circle, calls.circle),\n"
    "    taken_over_by       = COALESCE(EXCLUDED.taken_over_by, calls.taken_over_by)";

constexpr std::size_t call_columns = 19;
// The parameter that carries the queues the call came to, as JSON.
constexpr std::size_t queue_stays_column = 17;

// The statement for `count` rows: parameters $1 to $19 for the first, $20 to $38 for the next.
std::string upsert_calls_sql(std::size_t count) {
    std::string sql = insert_calls_sql;
    for (std::size_t r = 0; r < count; ++r) {
        sql += r == 0 ? "(" : ",\n       (";
        for (std::size_t c = 1; c <= call_columns; ++c) {
            sql += fmt::format("{}${}{}", c == 1 ? "" : ", ", r * call_columns + c,
                               c == queue_stays_column ? "::jsonb" : "");
        }
        sql += ')';
    }
    return sql + complete_calls_sql;
}

template <class T>
void take_newer(std::optional<T>& kept, const std::optional<T>& newer) {
    if (newer) kept = newer;
}

std::optional<std::string> number_param(const std::optional<std::int64_t>& number) {
    if (!number) return std::nullopt;
    return std::to_string(*number);
}

std::optional<std::string> timestamp_param(const std::optional<CallTime>& time) {
    if (!time) return std::nullopt;
    return timestamp_text(*time);
}

std::optional<std::string> unless_empty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::string> queue_stays_json(const std::vector<QueueStay>& stays) {
    if (stays.empty()) return std::nullopt;
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const QueueStay& stay : stays) {
        out.push_back({{"queue", stay.queue},
                       {"waited_ms", stay.waited_ms ? nlohmann::ordered_json(*stay.waited_ms) : nullptr},
                       {"answered", stay.answered},
                       {"abandoned", stay.abandoned}});
    }
    return out.dump();
}

std::optional<CallTime> epoch_ms_to_time(std::optional<EpochMs> ms) {
    if (!ms) return std::nullopt;
    return CallTime(std::chrono::milliseconds(std::max<EpochMs>(0, *ms)));
}

std::string timestamp_text(CallTime time) {
    using namespace std::chrono;
    const auto day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss clock(time - day);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}+00", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count(), clock.subseconds().count());
}

std::string normalize_number_or_keep(std::string_view text) {
    std::string normal = normalize_number(text);
    if (!normal.empty()) return normal;
    return std::string(trim(text));
}

CallRow build_call_row(const TrackedCall& call, std::string pbx_domain) {
    return CallRow{
        .id = call.id,
        .pbx_domain = std::move(pbx_domain),
        .from_number = unless_empty(normalize_number_or_keep(call.from_number)),
        .dialled = call.dialled,
        .answered_by = call.answered_by,
        .started_at = *epoch_ms_to_time(call.started_at),
        .ringing_at = epoch_ms_to_time(call.ringing_at),
        .channel_answered_at = epoch_ms_to_time(call.channel_answered_at),
        .human_answered_at = epoch_ms_to_time(call.human_answered_at),
        .ended_at = epoch_ms_to_time(call.ended_at),
        .hangup_cause = call.hangup_cause,
        .ring_ms = ring_ms(call),
        .talk_ms = talk_ms(call),
        .queue = call.queue,
        .waited_ms = call.waited_ms,
        .abandoned = call.abandoned,
        .queue_stays = queue_stays_json(call.queue_stays),
        .circle = call.circle,
        .taken_over_by = call.taken_over_by,
    };
}

CallRow merge_call_rows(CallRow earlier, const CallRow& later) {
    take_newer(earlier.dialled, later.dialled);
    take_newer(earlier.answered_by, later.answered_by);
    take_newer(earlier.ringing_at, later.ringing_at);
    take_newer(earlier.channel_answered_at, later.channel_answered_at);
    take_newer(earlier.human_answered_at, later.human_answered_at);
    take_newer(earlier.ended_at, later.ended_at);
    take_newer(earlier.hangup_cause, later.hangup_cause);
    take_newer(earlier.ring_ms, later.ring_ms);
    take_newer(earlier.talk_ms, later.talk_ms);
    take_newer(earlier.queue, later.queue);
    take_newer(earlier.waited_ms, later.waited_ms);
    earlier.abandoned = earlier.abandoned || later.abandoned;
    take_newer(earlier.queue_stays, later.queue_stays);
    take_newer(earlier.circle, later.circle);
    take_newer(earlier.taken_over_by, later.taken_over_by);
    if (later.taken_over_by) {
        earlier.queue = later.queue;
        earlier.waited_ms = later.waited_ms;
        earlier.queue_stays = later.queue_stays;
    }
    return earlier;
}

void upsert_call_row(pqxx::transaction_base& work, const CallRow& row) { upsert_call_rows(work, {row}); }

void upsert_call_rows(pqxx::transaction_base& work, const std::vector<CallRow>& rows) {
    if (rows.empty()) return;
    std::vector<std::optional<std::string>> params;
    params.reserve(rows.size() * call_columns);
    for (const auto& row : rows) {
        params.insert(params.end(), {row.id, row.pbx_domain, row.from_number, row.dialled, row.answered_by,
                                     timestamp_text(row.started_at), timestamp_param(row.ringing_at),
                                     timestamp_param(row.channel_answered_at), timestamp_param(row.human_answered_at),
                                     timestamp_param(row.ended_at), row.hangup_cause, number_param(row.ring_ms),
                                     number_param(row.talk_ms), row.queue, number_param(row.waited_ms),
                                     row.abandoned ? "true" : "false", row.queue_stays, row.circle,
                                     row.taken_over_by});
    }
    work.exec_params(upsert_calls_sql(rows.size()), pqxx::prepare::make_dynamic_params(params));
}

}  // namespace quolix::calls
