#include "web/agent_pause.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "actions/queues.hpp"
#include "core/log.hpp"

namespace quolix::web {
namespace {

// The whole toggle in one statement: paused everywhere sets every membership running, running
// anywhere sets every membership paused. The reason of an earlier pause goes either way.
constexpr const char* toggle_sql =
    "UPDATE call_queue_members m\n"
    "                SET paused = NOT s.everywhere, pause_reason = ''\n"
    "               FROM (SELECT bool_and(paused) AS everywhere\n"
    "                       FROM call_queue_members WHERE extension = $1) s\n"
    "              WHERE m.extension = $1\n"
    "          RETURNING m.queue_number, m.paused, m.signed_in";

struct Membership {
    std::string queue;
    bool paused = false;  // now
    bool signed_in = false;
};

}  // namespace

Handler toggle_agent_pause(std::shared_ptr<AppState> state) {
    return [state](Request& request) -> Task<Response> {
        const std::string extension = request.param("extension");
        auto toggled = co_await state->db->run([extension](pqxx::connection& connection) {
            pqxx::nontransaction work(connection);
            std::vector<Membership> rows;
            for (const auto& row : work.exec_params(toggle_sql, extension)) {
                rows.push_back({row["queue_number"].as<std::string>(), row["paused"].as<bool>(),
                                row["signed_in"].as<bool>()});
            }
            return rows;
        });
        // A database that could not be asked is answered like an extension without queues.
        if (!toggled || toggled->empty()) co_return Response::text(200, "not-in-a-queue");

        // The screens show the change before Asterisk reports it.
        for (const auto& membership : *toggled) note_agent_pause(*state, membership.queue, extension, membership.paused);
        // The reason of an earlier pause went from the database; Asterisk keeps its own until told.
        // A signed-out agent is in no queue of Asterisk's.
        for (const auto& membership : *toggled) {
            if (membership.signed_in) {
                co_await tell_asterisk_agent_pause(*state, membership.queue, extension, membership.paused, "");
            }
        }
        const std::string word = toggled->front().paused ? "paused" : "back";
        print_out(fmt::format("agent     {} {} in {} queue(s)", extension, word, toggled->size()));
        co_return Response::text(200, word);
    };
}

}  // namespace quolix::web
