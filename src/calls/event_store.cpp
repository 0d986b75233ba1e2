#include "calls/event_store.hpp"

#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "calls/call_row.hpp"
#include "calls/left_mailboxes.hpp"
#include "core/log.hpp"

namespace quolix::calls {
namespace {

constexpr const char* upsert_recording_sql =
    "INSERT INTO recordings (call_id, file, bytes, on_request) VALUES ($1, $2, $3, $4)\n"
    "             ON CONFLICT (call_id) DO UPDATE SET bytes = EXCLUDED.bytes,\n"
    "             on_request = recordings.on_request OR EXCLUDED.on_request";

std::string recording_file_name(const std::string& call_id) { return fmt::format("quolix-{}.wav", call_id); }

// The size of the call's recording; nothing when there is no such file (or it cannot be looked
// at). A call id that would lead out of the recordings folder names no file.
std::optional<std::uintmax_t> recording_size(const std::string& folder, const std::string& file) {
    if (file.find('/') != std::string::npos || file.find('\0') != std::string::npos) return std::nullopt;
    std::error_code error;
    const auto path = std::filesystem::path(folder) / file;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    auto size = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    return size;
}

// Registers the recording of an ended call.
Task<void> register_recording(AppState& state, const std::string& call_id) {
    // Whether somebody asked for it during the call; the entry goes either way.
    const bool on_request = state.recordings_asked.update(
        [&call_id](std::map<std::string, MonotonicTime>& asked) { return asked.erase(call_id) > 0; });
    const std::string file = recording_file_name(call_id);
    auto size = recording_size(state.recordings, file);
    if (!size) co_return;
    if (*size < least_recording_bytes) {
        print_err(fmt::format("recording for {} holds no audio, so nothing is written down", call_id));
        co_return;
    }
    auto bytes = static_cast<std::int64_t>(*size);
    auto written = co_await state.db->run([&call_id, &file, bytes, on_request](pqxx::connection& connection) {
        pqxx::nontransaction work(connection);
        work.exec_params(upsert_recording_sql, call_id, file, bytes, on_request);
    });
    if (!written) print_err(fmt::format("LOST      recording {}  {}", call_id, written.error().text()));
}

// One row per call, in the order of each call's first row, each the merge of its rows in turn.
std::vector<CallRow> merge_rows_of_each_call(const std::vector<CallRow>& rows) {
    std::vector<CallRow> merged;
    std::unordered_map<std::string, std::size_t> at;
    for (const auto& row : rows) {
        auto [found, added] = at.try_emplace(row.id, merged.size());
        if (added) {
            merged.push_back(row);
        } else {
            merged[found->second] = merge_call_rows(std::move(merged[found->second]), row);
        }
    }
    return merged;
}

}  // namespace

Task<void> store_call_batch(AppState& state, std::vector<CallEvent> events, CallEventFanOut& fan_out) {
    const std::string pbx_domain = state.current_sip_domain();
    // For each event, why its row was lost; nothing for a row that was written.
    using Lost = std::vector<std::optional<std::string>>;
    auto written = co_await state.db->run([&events, &pbx_domain](pqxx::connection& connection) {
        pqxx::nontransaction work(connection);
        std::vector<CallRow> rows;
        rows.reserve(events.size());
        for (const auto& event : events) rows.push_back(build_call_row(event.call, pbx_domain));

        Lost lost(events.size());
        if (rows.size() > 1) {
            try {
                upsert_call_rows(work, merge_rows_of_each_call(rows));
                return lost;
            } catch (const pqxx::broken_connection&) {
                throw;
            } catch (const std::exception&) {
                // Nothing of the statement was written: the rows go one by one, so that only the
                // events whose own row fails are lost.
            }
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            try {
                upsert_call_row(work, rows[i]);
            } catch (const pqxx::broken_connection&) {
                throw;
            } catch (const std::exception& e) {
                lost[i] = describe_db_error(e);
            }
        }
        return lost;
    });

    bool any_ended = false;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const CallEvent& event = events[i];
        any_ended = any_ended || event.kind == CallEventKind::ended;
        const std::optional<std::string>& why = written ? (*written)[i] : std::optional(written.error().text());
        if (why) print_err(fmt::format("LOST      record {}  {}", event.call.id, *why));
        state.pulse->send();
        if (event.kind == CallEventKind::ended) co_await register_recording(state, event.call.id);
        co_await fan_out.hand_on(event);
    }
    // A caller who was leaving a message in the mailbox of an extension removed meanwhile is done.
    if (any_ended) co_await let_leaving_mailboxes_go(state);
}

Task<void> store_call_event(AppState& state, CallEvent event, CallEventFanOut& fan_out) {
    std::vector<CallEvent> one;
    one.push_back(std::move(event));
    co_await store_call_batch(state, std::move(one), fan_out);
}

Task<void> store_call_events(std::shared_ptr<AppState> state, std::shared_ptr<AmiEvents> events,
                             std::shared_ptr<CallEventFanOut> fan_out) {
    while (auto first = co_await events->pop()) {
        std::vector<CallEvent> batch;
        batch.push_back(std::move(*first));
        while (batch.size() < store_batch_room) {
            auto next = events->try_pop();
            if (!next) break;
            batch.push_back(std::move(*next));
        }
        co_await store_call_batch(*state, std::move(batch), *fan_out);
    }
}

}  // namespace quolix::calls
