/*
 * Periodically asks an address for the newest version, stores the answer in the database and
 * prints a line when it is newer than the running one. run_update_check is the endless loop; each
 * round awaits check_for_update, which does the printing and leaves fetching, checking and storing
 * to learn_newest_version. The UpdateCheckMemory lives in the loop and carries over whether the
 * last round failed, so that a lasting failure is not printed every time.
 */
#include "install/update_check.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "core/command_line.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "core/versions.hpp"
#include "http_client/http_client.hpp"
#include "http_client/status_text.hpp"

namespace quolix {
namespace {

// How much of an answer that is not a version the failure quotes.
constexpr std::size_t quoted_characters = 40;

// The answer is shortened before it is escaped, so the limit counts its own characters and the
// quoted text may come out longer. Escaping keeps a remote answer from putting control characters
// into the output.
Error not_a_version(const std::string& address, std::string_view answer) {
    return Error::sentence(fmt::format("{} did not answer a version: {}", address,
                                       escape_control_characters(first_characters(answer, quoted_characters))));
}

}  // namespace

Task<Result<std::string>> learn_newest_version(const std::string& address, DbClient& db,
                                               std::chrono::milliseconds request_limit) {
    // A new client for every check, so that nothing of a day-old connection is carried over.
    const http::HttpClient client(http::ClientSettings{.total_limit = request_limit,
                                                       .answer_room = update_answer_room,
                                                       .oversized = http::OversizedAnswer::keep_beginning});
    // An answer larger than the room comes back cut instead of failing, so that not_a_version can
    // still quote how it begins.
    Result<http::HttpAnswer> answered = co_await client.send(http::HttpRequest{.method = "GET", .url = address});
    if (!answered) co_return answered.error();
    if (answered->status < 200 || answered->status > 299) {
        co_return Error::sentence(fmt::format("{} answered {}", address, http::describe_status(answered->status)));
    }
    // Trimming lets an answer that ends in a line feed pass: "1.4.0" and a newline is stored as
    // "1.4.0".
    const std::string answer(trim(to_text_lossy(answered->body)));
    // A cut answer is no version, however its beginning reads.
    if (answered->cut || !parse_version(answer)) co_return not_a_version(address, answer);
    // Reached only by a well-formed version, so a failed check leaves the stored value as it was.
    // The version is stored whether or not it is newer than the running one.
    if (Status stored = co_await write_setting(db, "update_available", answer); !stored) co_return stored.error();
    co_return answer;
}

Task<void> check_for_update(const std::string& address, DbClient& db, UpdateCheckMemory& memory,
                            std::chrono::milliseconds request_limit) {
    Result<std::string> learnt = co_await learn_newest_version(address, db, request_limit);
    if (learnt) {
        // A success arms the message again: of the rounds fail, fail, success, fail, the second
        // failure is silent and the last one is printed.
        memory.failed = false;
        if (is_newer_version(*learnt, version_text)) print_out(fmt::format("update    {} is out: docs/deploying.md, Upgrading, says how to upgrade", *learnt));
        co_return;
    }
    if (!memory.failed) print_err(fmt::format("update    could not learn the newest version: {}", learnt.error().text()));
    memory.failed = true;
}

// The address and the state are taken by value because the coroutine outlives the call that starts
// it; its own shared_ptr keeps the database client's owner alive across the waits.
Task<void> run_update_check(std::string address, std::shared_ptr<AppState> state, UpdateCheckTimes times) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    timer.expires_after(times.first_wait);
    co_await timer.async_wait(boost::asio::use_awaitable);
    UpdateCheckMemory memory;
    while (true) {
        co_await check_for_update(address, *state->db, memory, times.request_limit);
        // Set after the check has finished, so rounds do not overlap and a slow request pushes the
        // next one back.
        timer.expires_after(times.every);
        co_await timer.async_wait(boost::asio::use_awaitable);
    }
}

}  // namespace quolix
