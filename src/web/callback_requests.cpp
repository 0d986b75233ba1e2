#include "web/callback_requests.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "actions/checks_numbers.hpp"
#include "asterisk/dial_patterns.hpp"
#include "core/log.hpp"
#include "core/phone_numbers.hpp"
#include "core/prepared.hpp"
#include "core/text.hpp"

namespace quolix::web {
namespace {

// One statement: the duplicate check runs with the insert, so two presses at once still leave
// one open callback.
constexpr const char* ask_sql =
    "INSERT INTO callbacks (queue, number)\n"
    "             SELECT $1, $2\n"
    "             WHERE NOT EXISTS (SELECT 1 FROM callbacks WHERE queue = $1 AND number = $2 AND done_at IS NULL)";

// The queue the caller waits in, its row held until the callback is written so that a removal
// waits for it.
constexpr const char* queue_sql = "SELECT 1 FROM call_queues WHERE number = $1 FOR KEY SHARE";

enum class Asked { written, no_queue, unreachable };

// Whether the handsets' context, where the call back is dialled, reaches the number: something of
// the office answers it, or an outbound route with a trunk that is on carries it.
Result<bool> is_reachable(pqxx::transaction_base& work, const std::string& number) {
    auto on = what_is_on(work, number);
    if (!on) return on.error();
    if (on->has_value()) return true;
    const auto routes = asterisk::read_live_routes_for(work, number);
    return std::any_of(routes.begin(), routes.end(), [&](const asterisk::DialRoute& route) {
        return asterisk::match_dial_pattern(route.pattern, number);
    });
}

}  // namespace

Handler take_callback_request(std::shared_ptr<AppState> state) {
    return [state](Request& request) -> Task<Response> {
        const std::string queue(trim(request.query("queue").value_or("")));
        const std::string given = request.query("number").value_or("");
        const std::string number = normalize_number(given);
        // A lone "+" normalises to "00"; a number without any digit is no number to call.
        if (queue.empty() || number.empty() || keep_digits(given).empty()) {
            co_return Response::text(200, "no number to call back");
        }

        // A number nothing reaches would ring an agent into "not in service": it is refused while
        // the caller is still there, and the dial plan takes them back into the queue.
        auto asked = co_await state->db->run([queue, number](pqxx::connection& connection) -> Result<Asked> {
            pqxx::work work(connection);
            if (exec_prepared_sql(work, queue_sql, queue).empty()) return Asked::no_queue;
            auto reachable = is_reachable(work, number);
            if (!reachable) return reachable.error();
            if (!*reachable) return Asked::unreachable;
            exec_prepared_sql(work, ask_sql, queue, number);
            work.commit();
            return Asked::written;
        });
        if (!asked) {
            print_err(fmt::format("callback  {} could not be written down: {}", number, asked.error().text()));
            co_return Response::text(200, fmt::format("could not write it down: {}", asked.error().text()));
        }
        // A call back is for a queue's callers: one asked from a queue that is not there (a
        // dial plan written before it was removed) has no agent to ring and is not kept.
        if (*asked == Asked::no_queue) {
            print_err(fmt::format("callback  {} refused, from queue {}: there is no such queue", number, queue));
            co_return Response::text(200, "no such queue");
        }
        if (*asked == Asked::unreachable) {
            print_err(fmt::format("callback  {} refused, from queue {}: no route reaches it", number, queue));
            co_return Response::text(200, "no route reaches the number");
        }
        print_out(fmt::format("callback  {} asked, from queue {}", number, queue));
        co_return Response::text(200, "ok");
    };
}

}  // namespace quolix::web
