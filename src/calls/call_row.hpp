#pragma once
// The `calls` row of one call as the event store writes it: built from the call as the tracker
// held it, and written by one upsert that only ever adds what became known.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pqxx/pqxx>

#include "calls/call_event.hpp"

namespace quolix::calls {

using CallTime = std::chrono::sys_time<std::chrono::milliseconds>;

// A count of milliseconds since 1970 as a moment; a negative count is the first moment of 1970.
std::optional<CallTime> epoch_ms_to_time(std::optional<EpochMs> ms);

// A moment as PostgreSQL reads a timestamp with time zone: "2026-12-13 22:33:50.123+00".
std::string timestamp_text(CallTime time);

// normalize_number of the text when that holds anything, else the text trimmed: a caller that
// sends a name instead of a number keeps the name.
std::string normalize_number_or_keep(std::string_view text);

// The queues a call came to, as the row keeps them: a JSON array of objects with "queue",
// "waited_ms" (null while the first stay there lasts), "answered" and "abandoned", in the order
// the call came to them. Nothing for a call that came to no queue.
std::optional<std::string> queue_stays_json(const std::vector<QueueStay>& stays);

// The nineteen values of one `calls` row, in the order of the upsert's parameters.
struct CallRow {
    std::string id;
    std::string pbx_domain;
    std::optional<std::string> from_number;
    std::optional<std::string> dialled;
    std::optional<std::string> answered_by;
    CallTime started_at;
    std::optional<CallTime> ringing_at;
    std::optional<CallTime> channel_answered_at;
    std::optional<CallTime> human_answered_at;
    std::optional<CallTime> ended_at;
    std::optional<std::string> hangup_cause;
    std::optional<std::int64_t> ring_ms;
    std::optional<std::int64_t> talk_ms;
    std::optional<std::string> queue;
    std::optional<std::int64_t> waited_ms;
    bool abandoned = false;
    std::optional<std::string> queue_stays;  // queue_stays_json
    std::optional<std::string> circle;
    // The call whose caller took this line over: the row keeps no queue.
    std::optional<std::string> taken_over_by;

    bool operator==(const CallRow&) const = default;
};

// The row of a call, written for the installation's SIP domain at that moment.
CallRow build_call_row(const TrackedCall& call, std::string pbx_domain);

// What writing `later` over `earlier` (rows of one call) leaves, by the rules of the upsert:
// writing the merged row once stores what writing both in turn would.
CallRow merge_call_rows(CallRow earlier, const CallRow& later);

// Inserts the row, or completes the stored one: a value that is not there leaves the stored one
// standing, the first domain, caller and start stay, and an abandon is never taken back; a line
// the caller took over keeps no queue, wait or stays.
void upsert_call_row(pqxx::transaction_base& work, const CallRow& row);

// The same for the rows of several calls in one statement (each call once; see merge_call_rows).
void upsert_call_rows(pqxx::transaction_base& work, const std::vector<CallRow>& rows);

}  // namespace quolix::calls
