#include "manager/callback_dialer.hpp"

#include <exception>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "core/log.hpp"
#include "core/phone_numbers.hpp"
#include "manager/manager_link.hpp"

namespace quolix::manager {
namespace {

// The oldest open request that is due (never tried, or last tried over an hour ago) and whose
// queue has a member who is signed in and not paused.
constexpr const char* pick_sql =
    "SELECT c.id, c.queue, c.number, c.attempts\n"
    "             FROM callbacks c\n"
    "             WHERE c.done_at IS NULL\n"
    "               AND (c.last_try IS NULL OR c.last_try < now() - interval '1 hour')\n"
    "               AND EXISTS (SELECT 1 FROM call_queue_members m\n"
    "                           WHERE m.queue_number = c.queue AND m.signed_in AND NOT m.paused)\n"
    "             ORDER BY c.asked_at\n"
    "             LIMIT 1";
constexpr const char* give_up_sql = "UPDATE callbacks SET done_at = now(), outcome = 'given up' WHERE id = $1";
// Counts only while the request is still open: one withdrawn since the pick is not placed.
constexpr const char* count_attempt_sql =
    "UPDATE callbacks SET attempts = attempts + 1, last_try = now() WHERE id = $1 AND done_at IS NULL";
constexpr const char* placed_sql = "UPDATE callbacks SET done_at = now(), outcome = 'placed' WHERE id = $1";

struct Callback {
    std::int64_t id = 0;
    std::string queue;
    std::string number;
    int attempts = 0;
};

Task<std::optional<Callback>> pick_callback(DbClient& db) {
    auto picked = co_await db.run([](pqxx::connection& connection) -> std::optional<Callback> {
        pqxx::nontransaction work(connection);
        pqxx::result rows = work.exec(pick_sql);
        if (rows.empty()) return std::nullopt;
        const auto row = rows[0];
        return Callback{.id = row["id"].as<std::int64_t>(),
                        .queue = row["queue"].as<std::string>(),
                        .number = row["number"].as<std::string>(),
                        .attempts = row["attempts"].as<int>()};
    });
    // A failing pick counts as nothing to do this pass.
    if (!picked) co_return std::nullopt;
    co_return *picked;
}

// Runs one update of the request; gives the rows it changed.
Task<Result<std::size_t>> update_callback(DbClient& db, const char* sql, std::int64_t id) {
    co_return co_await db.run([sql, id](pqxx::connection& connection) -> std::size_t {
        pqxx::nontransaction work(connection);
        return work.exec_params(sql, id).affected_rows();
    });
}

}  // namespace

Task<void> dial_one_callback(AppState& state) {
    if (state.live_machine) co_return;  // a standby leaves the callbacks to the live machine

    auto picked = co_await pick_callback(*state.db);
    if (!picked) co_return;
    const Callback& callback = *picked;

    // The number is called from the handsets' context, where "*97" and "*46" are codes of whoever
    // dials them: only digits, as the callback route stores a number, are ever called.
    if (callback.number.empty() || keep_digits(callback.number) != callback.number) {
        (void)co_await update_callback(*state.db, give_up_sql, callback.id);
        print_err(fmt::format("callback  {} given up on: it is no number to call", callback.number));
        co_return;
    }

    if (callback.attempts >= callback_attempts) {
        // Its outcome is written at most once more; a failure here brings it up again next pass.
        (void)co_await update_callback(*state.db, give_up_sql, callback.id);
        print_err(fmt::format("callback  {} given up on after {} tries", callback.number, callback.attempts));
        co_return;
    }

    // The attempt is counted before anything is placed, and nothing is placed unless it was: an
    // attempt that could not be counted would let the request come up again every pass, ringing
    // the caller without end.
    auto counted = co_await update_callback(*state.db, count_attempt_sql, callback.id);
    if (!counted) {
        print_err(fmt::format("callback  {} not placed: the attempt could not be counted: {}", callback.number,
                              counted.error().text()));
        co_return;
    }
    if (*counted == 0) co_return;  // withdrawn since it was picked

    const ManagerLink link(state.ami);
    auto placed = co_await link.originate_call(fmt::format("Local/{}@quolix-dial", callback.queue),
                                               std::string(callback_dial_context), callback.number, callback.queue,
                                               callback_ring_seconds);
    if (!placed) {
        // Stays open; its last try was just set, so it comes up again an hour from now at the earliest.
        print_err(fmt::format("callback  {} not placed: {}", callback.number, placed.error().text()));
        co_return;
    }
    print_out(fmt::format("callback  {} placed through queue {}, out through {}", callback.number, callback.queue,
                          callback_dial_context));
    (void)co_await update_callback(*state.db, placed_sql, callback.id);
}

Task<void> dial_callbacks(std::shared_ptr<AppState> state, DialerPace pace) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    for (std::size_t pass = 0; !pace.passes || pass < *pace.passes; ++pass) {
        timer.expires_after(pace.every);
        co_await timer.async_wait(boost::asio::use_awaitable);
        try {
            co_await dial_one_callback(*state);
        } catch (const std::exception& e) {
            // The task outlives any one pass: a pass that breaks is said and the next one comes.
            print_err(fmt::format("callback  the pass failed: {}", e.what()));
        }
    }
}

}  // namespace quolix::manager
