#include "asterisk/routing_data.hpp"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include <pqxx/pqxx>

#include "asterisk/dial_patterns.hpp"
#include "core/db.hpp"
#include "core/pg_array.hpp"
#include "core/prepared.hpp"
#include "core/text.hpp"

namespace quolix::asterisk {
namespace {

constexpr const char* inbound_sql =
    "SELECT did, target, announcement, priority, schedule, is_active\n"
    "FROM inbound_routes ORDER BY did";

constexpr const char* schedules_sql =
    "SELECT name, hours, closed_announcement, closed_target FROM schedules\n"
    "ORDER BY name <> 'Standard', name";

constexpr const char* groups_sql = "SELECT number, seconds, is_active, unanswered FROM ring_groups ORDER BY number";

// The members of every group in one statement, so the load's statements do not grow with the
// number of groups.
constexpr const char* group_members_sql =
    "SELECT group_number AS number, extension FROM ring_group_members\n"
    "ORDER BY group_number, position, extension";

constexpr const char* queues_sql = "SELECT number, max_wait, is_active, unanswered FROM call_queues ORDER BY number";

constexpr const char* queue_members_sql =
    "SELECT queue_number AS number, extension FROM call_queue_members\n"
    "ORDER BY queue_number, position, extension";

constexpr const char* menus_sql =
    "SELECT m.number, m.announcement, m.seconds, m.timeout_target, m.invalid_target,\n"
    "m.is_active,\n"
    "COALESCE(\n"
    "ARRAY_AGG(c.digit || '=' || c.target ORDER BY c.digit)\n"
    "FILTER (WHERE c.digit IS NOT NULL),\n"
    "'{}'\n"
    ") AS choices\n"
    "FROM menus m\n"
    "LEFT JOIN menu_choices c ON c.menu_number = m.number\n"
    "GROUP BY m.number, m.announcement, m.seconds, m.timeout_target, m.invalid_target,\n"
    "m.is_active\n"
    "ORDER BY m.number";

// Menus, ring groups and queues removed lately whose numbers no thing of their kind has again:
// callers may still be inside them. One statement for the three.
constexpr const char* leaving_sql =
    "SELECT 'menu' AS kind, number FROM menus_leaving\n"
    "WHERE left_at > now() - interval '1 day' AND number NOT IN (SELECT number FROM menus)\n"
    "UNION ALL\n"
    "SELECT kind, number FROM groups_and_queues_leaving l\n"
    "WHERE left_at > now() - interval '1 day'\n"
    "AND NOT (kind = 'group' AND number IN (SELECT number FROM ring_groups))\n"
    "AND NOT (kind = 'queue' AND number IN (SELECT number FROM call_queues))\n"
    "ORDER BY kind, number";

constexpr const char* trunk_sql =
    "SELECT name, outbound_caller FROM trunks WHERE is_active ORDER BY name LIMIT 1";

constexpr const char* settings_sql = "SELECT key, value FROM settings";

// Every route that is on, with the names of the trunks that are on: a route whose own trunk is
// off still goes out over its fallbacks.
constexpr const char* routes_sql =
    "SELECT o.pattern, o.trunk_name, o.fallback_trunks, o.caller_id, o.strip, o.prepend, o.note,\n"
    "ARRAY(SELECT t.name FROM trunks t WHERE t.is_active ORDER BY t.name) AS trunks_on\n"
    "FROM outbound_routes o\n"
    "WHERE o.is_active\n"
    "ORDER BY o.position, o.pattern";

// The same for the routes that could carry one number ($1): those whose pattern begins with
// digits the number begins with (a pattern's leading digits are matched as they stand). The
// pattern itself is matched by the caller.
constexpr const char* routes_for_number_sql =
    "SELECT o.pattern, o.trunk_name, o.fallback_trunks, o.caller_id, o.strip, o.prepend, o.note,\n"
    "ARRAY(SELECT t.name FROM trunks t WHERE t.is_active ORDER BY t.name) AS trunks_on\n"
    "FROM outbound_routes o\n"
    "WHERE o.is_active AND starts_with($1, substring(o.pattern FROM '^_?([0-9]*)'))\n"
    "ORDER BY o.position, o.pattern";

constexpr const char* holidays_sql =
    "SELECT name, spec, announcement FROM holidays WHERE is_active ORDER BY name";

constexpr const char* endpoints_sql = "SELECT extension, display_name FROM endpoints ORDER BY extension";

constexpr const char* recorded_sql =
    "SELECT extension AS number, record_calls FROM endpoints WHERE record_calls <> ''\n"
    "UNION ALL\n"
    "SELECT number, record_calls FROM call_queues WHERE record_calls <> ''\n"
    "UNION ALL\n"
    "SELECT number, record_calls FROM ring_groups WHERE record_calls <> ''\n"
    "ORDER BY number";

constexpr const char* outbound_callers_sql =
    "SELECT extension, outbound_caller FROM endpoints WHERE outbound_caller <> ''\n"
    "ORDER BY extension";

constexpr const char* trunk_callers_sql =
    "SELECT name, outbound_caller FROM trunks WHERE is_active AND outbound_caller <> '' ORDER BY name";

// A connection of the load's own. A connection that breaks stays broken, so that a load never
// quietly opens a second one behind the caller's back.
std::unique_ptr<pqxx::connection> open_connection(const std::string& conninfo) {
    auto connection = std::make_unique<pqxx::connection>(conninfo_without_tls(conninfo));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    connection->inhibit_reactivation(true);
#pragma GCC diagnostic pop
    return connection;
}

std::string text(const pqxx::row& row, const char* column) { return row[column].as<std::string>(); }
std::int32_t number(const pqxx::row& row, const char* column) { return row[column].as<std::int32_t>(); }
bool flag(const pqxx::row& row, const char* column) { return row[column].as<bool>(); }

// Each statement runs outside a transaction block, so that one that fails leaves the
// connection usable for the statements after it.
pqxx::result query(pqxx::connection_base& connection, const char* sql) {
    pqxx::nontransaction work(connection);
    return work.exec(sql);
}

// Hands every member row to the group or queue of its number, keeping the rows' order; a row of
// a number not read just before is left out.
template <class Owner>
void attach_members(pqxx::connection_base& connection, const char* sql, std::vector<Owner>& owners) {
    std::unordered_map<std::string, Owner*> by_number;
    for (auto& owner : owners) by_number.emplace(owner.number, &owner);
    for (const auto& row : query(connection, sql)) {
        auto found = by_number.find(text(row, "number"));
        if (found != by_number.end()) found->second->members.push_back(text(row, "extension"));
    }
}

// The menu's "digit=target" texts as pairs, split at the first "="; a text without one is skipped.
std::vector<MenuChoice> read_choices(const pqxx::field& field) {
    std::vector<MenuChoice> choices;
    for (const std::string& choice : read_text_array(field)) {
        std::size_t equals = choice.find('=');
        if (equals == std::string::npos) continue;
        choices.push_back({choice.substr(0, equals), choice.substr(equals + 1)});
    }
    return choices;
}

// The stored list of fallback trunks: comma-separated names, trimmed, empty pieces dropped.
std::vector<std::string> read_fallback_trunks(const std::string& stored) {
    std::vector<std::string> names;
    for (const auto& piece : split(stored, ',')) {
        auto name = trim(piece);
        if (!name.empty()) names.emplace_back(name);
    }
    return names;
}

// The route's chain (its trunk, then its fallbacks) with only the trunks that are on, in order.
std::vector<std::string> trunks_on_of(const DialRoute& route, const std::vector<std::string>& trunks_on) {
    std::vector<std::string> chain;
    for (auto& trunk : trunk_chain(route)) {
        if (std::find(trunks_on.begin(), trunks_on.end(), trunk) != trunks_on.end()) chain.push_back(std::move(trunk));
    }
    return chain;
}

// Statements whose failure the load survives; a broken connection still ends it.
template <class F>
void tolerate_failure(F statement) {
    try {
        statement();
    } catch (const pqxx::broken_connection&) {
        throw;
    } catch (const std::exception&) {
    }
}

LoadedRoutingTables read_tables(pqxx::connection_base& connection) {
    LoadedRoutingTables out;
    RoutingTables& tables = out.tables;

    for (const auto& row : query(connection, inbound_sql)) {
        tables.inbound.push_back({
            .did = text(row, "did"),
            .target = text(row, "target"),
            .announcement = text(row, "announcement"),
            .priority = number(row, "priority"),
            .schedule = text(row, "schedule"),
            .is_active = flag(row, "is_active"),
        });
    }
    for (const auto& row : query(connection, schedules_sql)) {
        tables.schedules.push_back({
            .name = text(row, "name"),
            .hours = text(row, "hours"),
            .closed_announcement = text(row, "closed_announcement"),
            .closed_target = text(row, "closed_target"),
        });
    }
    for (const auto& row : query(connection, groups_sql)) {
        tables.groups.push_back({
            .number = text(row, "number"),
            .seconds = number(row, "seconds"),
            .is_active = flag(row, "is_active"),
            .unanswered = text(row, "unanswered"),
        });
    }
    attach_members(connection, group_members_sql, tables.groups);

    for (const auto& row : query(connection, queues_sql)) {
        tables.queues.push_back({
            .number = text(row, "number"),
            .max_wait = number(row, "max_wait"),
            .is_active = flag(row, "is_active"),
            .unanswered = text(row, "unanswered"),
        });
    }
    attach_members(connection, queue_members_sql, tables.queues);

    for (const auto& row : query(connection, menus_sql)) {
        tables.menus.push_back({
            .number = text(row, "number"),
            .announcement = text(row, "announcement"),
            .choices = read_choices(row["choices"]),
            .timeout_target = text(row, "timeout_target"),
            .invalid_target = text(row, "invalid_target"),
            .seconds = number(row, "seconds"),
            .is_active = flag(row, "is_active"),
        });
    }
    for (const auto& row : query(connection, leaving_sql)) {
        const std::string kind = text(row, "kind");
        auto& leaving = kind == "menu" ? tables.leaving_menus : kind == "group" ? tables.leaving_groups : tables.leaving_queues;
        leaving.push_back(text(row, "number"));
    }

    tolerate_failure([&] {
        auto rows = query(connection, trunk_sql);
        if (!rows.empty()) tables.trunk = DialTrunk{text(rows[0], "name"), text(rows[0], "outbound_caller")};
    });
    tolerate_failure([&] {
        SettingsMap settings;
        for (const auto& row : query(connection, settings_sql)) settings[text(row, "key")] = text(row, "value");
        out.settings = std::move(settings);
    });

    pqxx::nontransaction work(connection);
    OutboundRoutes routes = read_outbound_routes(work);
    tables.routes = std::move(routes.live);
    tables.stranded_routes = std::move(routes.stranded);
    return out;
}

std::string setting_or(const SettingsMap& settings, const std::string& key, std::string_view fallback) {
    auto found = settings.find(key);
    return found == settings.end() ? std::string(fallback) : found->second;
}

// The plan's own statements after the tables, on the same connection.
DialPlan read_plan(pqxx::connection_base& connection, DialPlan plan) {
    LoadedRoutingTables loaded = read_tables(connection);
    plan.tables = std::move(loaded.tables);
    const SettingsMap& settings = loaded.settings;
    plan.record_calls = setting_or(settings, "record_calls", "none");
    plan.callback_announcement = setting_or(settings, "callback_announcement", "vm-goodbye");
    for (const auto& row : query(connection, holidays_sql)) {
        plan.holidays.push_back({text(row, "name"), text(row, "spec"), text(row, "announcement")});
    }
    plan.voicemail = setting_or(settings, "voicemail", "none");
    for (const auto& row : query(connection, endpoints_sql)) {
        plan.endpoints.push_back({text(row, "extension"), text(row, "display_name")});
    }
    for (const auto& row : query(connection, recorded_sql)) {
        plan.recorded.push_back({text(row, "number"), text(row, "record_calls")});
    }
    for (const auto& row : query(connection, outbound_callers_sql)) {
        plan.outbound_callers.push_back({text(row, "extension"), text(row, "outbound_caller")});
    }
    for (const auto& row : query(connection, trunk_callers_sql)) {
        plan.trunk_callers.push_back({text(row, "name"), text(row, "outbound_caller")});
    }
    if (auto found = settings.find("inbound_target"); found != settings.end()) {
        plan.inbound_target = found->second;
    } else {
        plan.inbound_target = read_env_or("QUOLIX_INBOUND_TARGET", "00");
    }
    return plan;
}

// Runs `read` on one connection opened for this load alone; any failure is a database Error.
template <class F>
auto on_own_connection(const std::string& conninfo, F read) -> Result<decltype(read(std::declval<pqxx::connection&>()))> {
    try {
        auto connection = open_connection(conninfo);
        return read(*connection);
    } catch (const std::exception& e) {
        return Error::database(describe_db_error(e));
    }
}

}  // namespace

namespace {

OutboundRoutes read_route_rows(const pqxx::result& rows) {
    OutboundRoutes routes;
    for (const auto& row : rows) {
        DialRoute route{
            .pattern = text(row, "pattern"),
            .trunk_name = text(row, "trunk_name"),
            .fallback_trunks = read_fallback_trunks(text(row, "fallback_trunks")),
            .caller_id = text(row, "caller_id"),
            .strip = number(row, "strip"),
            .prepend = text(row, "prepend"),
            .note = text(row, "note"),
        };
        std::vector<std::string> chain = trunks_on_of(route, read_text_array(row["trunks_on"]));
        if (chain.empty()) {
            routes.stranded.push_back(std::move(route.pattern));
            continue;
        }
        route.trunk_name = chain.front();
        route.fallback_trunks.assign(chain.begin() + 1, chain.end());
        routes.live.push_back(std::move(route));
    }
    return routes;
}

}  // namespace

OutboundRoutes read_outbound_routes(pqxx::transaction_base& work) { return read_route_rows(work.exec(routes_sql)); }

std::vector<DialRoute> read_live_routes(pqxx::transaction_base& work) { return read_outbound_routes(work).live; }

std::vector<DialRoute> read_live_routes_for(pqxx::transaction_base& work, std::string_view number) {
    return read_route_rows(exec_prepared_sql(work, routes_for_number_sql, std::string(number))).live;
}

Task<Result<LoadedRoutingTables>> load_routing_tables() { return load_routing_tables(read_db_conninfo()); }

Task<Result<LoadedRoutingTables>> load_routing_tables(std::string conninfo) {
    co_return co_await run_blocking(
        [&conninfo] { return on_own_connection(conninfo, [](pqxx::connection& c) { return read_tables(c); }); });
}

DialPlan empty_dial_plan(AsteriskDb asterisk_db, std::string dialplan_secret, bool standby) {
    DialPlan plan;
    plan.asterisk_db = std::move(asterisk_db);
    plan.dialplan_secret = std::move(dialplan_secret);
    plan.standby = standby;
    plan.dialplan_url = read_dialplan_url();
    plan.ami_secret = read_env_or("QUOLIX_AMI_SECRET", default_ami_secret);
    plan.ami_bind = read_env_or("QUOLIX_AMI_BIND", "127.0.0.1");
    plan.rtp_ports = read_rtp_ports();
    plan.external_address = read_external_address();
    plan.local_nets = read_local_nets();
    return plan;
}

Task<Result<DialPlan>> load_dial_plan(DialPlan plan) { return load_dial_plan(std::move(plan), read_db_conninfo()); }

Task<Result<DialPlan>> load_dial_plan(DialPlan plan, std::string conninfo) {
    co_return co_await run_blocking([&plan, &conninfo]() mutable {
        return on_own_connection(conninfo, [&plan](pqxx::connection& c) { return read_plan(c, std::move(plan)); });
    });
}

Task<Result<DialPlan>> load_dial_plan(DbClient& db, DialPlan plan) {
    co_return co_await db.run([&plan](pqxx::connection& c) { return read_plan(c, std::move(plan)); });
}

Result<DialPlan> read_dial_plan(pqxx::connection_base& connection, DialPlan plan) {
    try {
        return read_plan(connection, std::move(plan));
    } catch (const std::exception& e) {
        return Error::database(describe_db_error(e));
    }
}

}  // namespace quolix::asterisk
