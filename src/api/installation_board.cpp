#include "api/installation_board.hpp"

#include <variant>

#include <pqxx/pqxx>

#include "api/action_bridge.hpp"
#include "api/api_builders.hpp"
#include "api/health.hpp"
#include "api/list_reads.hpp"
#include "api/lookup.hpp"
#include "core/command_line.hpp"
#include "core/prepared.hpp"
#include "snapshot/folder_facts.hpp"
#include "web/guards.hpp"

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

// The counted tables with the part each is a list of, to name the part that could not be read.
struct CountedTable {
    SnapshotPart part;
    const char* sql;
};
constexpr CountedTable counted_tables[] = {
    {SnapshotPart::extensions, "SELECT count(*) FROM endpoints"},
    {SnapshotPart::trunks, "SELECT count(*) FROM trunks"},
    {SnapshotPart::outbound_routes, "SELECT count(*) FROM outbound_routes"},
    {SnapshotPart::inbound_numbers, "SELECT count(*) FROM inbound_routes"},
    {SnapshotPart::ring_groups, "SELECT count(*) FROM ring_groups"},
    {SnapshotPart::queues, "SELECT count(*) FROM call_queues"},
    {SnapshotPart::menus, "SELECT count(*) FROM menus"},
    {SnapshotPart::schedules, "SELECT count(*) FROM schedules"},
    {SnapshotPart::days_off, "SELECT count(*) FROM holidays"},
    {SnapshotPart::people, "SELECT count(*) FROM users"},
};

// The counts, or the first part whose table could not be read.
using CountsRead = std::variant<Counts, SnapshotPart>;

CountsRead read_counts(pqxx::connection& connection) {
    try {
        pqxx::nontransaction work(connection);
        const pqxx::row row = exec_prepared_sql(work, counts_sql)[0];
        return Counts{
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
    } catch (const pqxx::broken_connection&) {
        throw;
    } catch (const std::exception&) {
        // Only when the count failed: each table alone, to say which could not be read.
        for (const CountedTable& table : counted_tables) {
            try {
                pqxx::nontransaction work(connection);
                work.exec(table.sql);
            } catch (const pqxx::broken_connection&) {
                throw;
            } catch (const std::exception&) {
                return table.part;
            }
        }
        return SnapshotPart::extensions;
    }
}

// Every count of the installation in one hand-over to the blocking pool: the plugin's token
// looked up first on the same connection, then the database's counts, then the sounds and the
// messages of their folders. A count of a list that could not be read would be a 0 that is not
// true, so then the part that could not be read instead. A refused token reads nothing more.
Task<CountsRead> count_installation(AppState& state, web::PluginScopeCheck& check) {
    if (!state.db) co_return SnapshotPart::extensions;
    auto counted = co_await state.db->run([&state, &check](pqxx::connection& connection) -> CountsRead {
        if (!check.run(connection)) return SnapshotPart::extensions;
        CountsRead read = read_counts(connection);
        if (Counts* counts = std::get_if<Counts>(&read)) {
            counts->sounds = static_cast<std::int64_t>(folder_sounds(state.sounds).size());
            counts->messages = static_cast<std::int64_t>(spool_messages(state.voicemail).size());
        }
        return read;
    });
    if (!counted) co_return SnapshotPart::extensions;
    co_return std::move(*counted);
}

}  // namespace

// The plugin's token is looked up in the counts' own database job, as a list's is.
Task<web::Response> installation(std::shared_ptr<AppState> state, web::Request& request) {
    web::PluginScopeCheck check(request);
    if (auto refused = check.without_token()) co_return *refused;
    const CountsRead read = co_await count_installation(*state, check);
    if (auto refused = check.admit(request)) co_return *refused;
    if (const SnapshotPart* unread = std::get_if<SnapshotPart>(&read)) co_return answer_halt(unread_part_halt(*unread));
    const Counts& counts = std::get<Counts>(read);
    const Installation value{
        .version = std::string(version_text),
        .sip_domain = state->current_sip_domain(),
        .public_url = state->public_url,
        .asterisk = asterisk_on_the_line(*state),
        .counts = counts,
    };
    co_return answer_value(to_json(value));
}

// The plugin's token is looked up in the board's own database job, as a list's is.
Task<web::Response> board(std::shared_ptr<AppState> state, web::Request& request) {
    auto loaded =
        co_await load_for_plugin(*state, request, {.parts = {SnapshotPart::queues}, .queue_figures = true});
    if (auto* refused = std::get_if<web::Response>(&loaded)) co_return std::move(*refused);
    const Snapshot& snapshot = std::get<Snapshot>(loaded);
    if (std::optional<Halt> unread = unread_halt(snapshot, SnapshotPart::queues)) co_return answer_halt(*unread);
    co_return answer_value(to_json(board_from_snapshot(snapshot)));
}

}  // namespace quolix::api
