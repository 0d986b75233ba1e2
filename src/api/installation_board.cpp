#include "api/installation_board.hpp"

#include <optional>

#include <pqxx/pqxx>

#include "api/action_bridge.hpp"
#include "api/api_builders.hpp"
#include "api/health.hpp"
#include "api/lookup.hpp"
#include "core/command_line.hpp"
#include "core/prepared.hpp"
#include "snapshot/folder_facts.hpp"

namespace quolix::api {
namespace {

// The lists' sizes in one statement: the installation answers how many there are of each, and
// reading every list whole for that cost many times what counting them does.
constexpr const char* counts_sql =
    "SELECT (SELECT count(*) FROM endpoints) AS extensions, (SELECT count(*) FROM trunks) AS trunks,\n"
    "(SELECT count(*) FROM outbound_routes) AS routes, (SELECT count(*) FROM inbound_routes) AS numbers,\n"
    "(SELECT count(*) FROM ring_groups) AS groups, (SELECT count(*) FROM call_queues) AS queues,\n"
    "(SELECT count(*) FROM menus) AS menus, (SELECT count(*) FROM schedules) AS schedules,\n"
    "(SELECT count(*) FROM holidays) AS holidays, (SELECT count(*) FROM users) AS people";

Counts read_counts(pqxx::connection& connection) {
    pqxx::nontransaction work(connection);
    const pqxx::row row = exec_prepared_sql(work, counts_sql)[0];
    return {
        .extensions = row["extensions"].as<std::int64_t>(),
        .trunks = row["trunks"].as<std::int64_t>(),
        .routes = row["routes"].as<std::int64_t>(),
        .numbers = row["numbers"].as<std::int64_t>(),
        .groups = row["groups"].as<std::int64_t>(),
        .queues = row["queues"].as<std::int64_t>(),
        .menus = row["menus"].as<std::int64_t>(),
        .schedules = row["schedules"].as<std::int64_t>(),
        .holidays = row["holidays"].as<std::int64_t>(),
        .people = row["people"].as<std::int64_t>(),
    };
}

// Every count of the installation in one hand-over to the blocking pool: the database's, then
// the sounds and the messages of their folders. Nothing when the database did not answer, as a
// count of a list that could not be read would be a 0 that is not true.
std::optional<Counts> count_installation(AppState& state) {
    if (!state.db) return std::nullopt;
    auto read = [](pqxx::connection& connection) { return read_counts(connection); };
    auto counted = state.db->run_now(read);
    if (!counted) return std::nullopt;
    Counts counts = *counted;
    counts.sounds = static_cast<std::int64_t>(folder_sounds(state.sounds).size());
    counts.messages = static_cast<std::int64_t>(spool_messages(state.voicemail).size());
    return counts;
}

}  // namespace

Task<web::Response> installation(std::shared_ptr<AppState> state, web::Request&) {
    const std::optional<Counts> counts = co_await run_blocking([state] { return count_installation(*state); });
    if (!counts) co_return answer_halt(unread_part_halt(SnapshotPart::extensions));
    const Installation value{
        .version = std::string(version_text),
        .sip_domain = state->current_sip_domain(),
        .public_url = state->public_url,
        .asterisk = asterisk_on_the_line(*state),
        .counts = *counts,
    };
    co_return answer_value(to_json(value));
}

Task<web::Response> board(std::shared_ptr<AppState> state, web::Request&) {
    const Snapshot snapshot =
        co_await read_snapshot(*state, {.parts = {SnapshotPart::queues}, .queue_figures = true});
    if (std::optional<Halt> unread = unread_halt(snapshot, SnapshotPart::queues)) co_return answer_halt(*unread);
    co_return answer_value(to_json(board_from_snapshot(snapshot)));
}

}  // namespace quolix::api
