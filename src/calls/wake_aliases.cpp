#include "calls/wake_aliases.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "core/contact_uri.hpp"
#include "core/log.hpp"
#include "snapshot/statement.hpp"

namespace quolix::calls {
namespace {

// The same order as the administrators' endpoint list, so both name the same contact.
constexpr const char* contact_uri_sql =
    "SELECT uri FROM ps_contacts WHERE endpoint = $1 ORDER BY expiration_time DESC NULLS LAST LIMIT 1";
// $1: the extension, $2: the alias.
constexpr const char* store_alias_sql =
    "INSERT INTO wake_aliases (extension, alias, seen_at) VALUES ($1, $2, now())\n"
    "             ON CONFLICT (extension) DO UPDATE SET alias = EXCLUDED.alias, seen_at = now()";
constexpr const char* stored_alias_sql = "SELECT alias FROM wake_aliases WHERE extension = $1";
constexpr const char* forget_alias_sql = "DELETE FROM wake_aliases WHERE extension = $1";
// LIKE compares letter case: a key written in capitals is not picked up here.
constexpr const char* aliased_contacts_sql = "SELECT endpoint, uri FROM ps_contacts WHERE uri LIKE '%pn-prid=%'";

// Stores the alias; a failure is dropped.
void store_alias(pqxx::connection& connection, const std::string& extension, const std::string& alias) {
    attempt_statement([&] { run_statement(connection, store_alias_sql, extension, alias); });
}

}  // namespace

std::optional<std::string> read_contact_uri(pqxx::connection& connection, const std::string& extension) {
    std::optional<std::string> uri;
    attempt_statement([&] {
        const pqxx::result rows = run_statement(connection, contact_uri_sql, extension);
        if (!rows.empty() && !rows[0]["uri"].is_null()) uri = rows[0]["uri"].as<std::string>();
    });
    return uri;
}

Task<std::optional<std::string>> read_contact_uri(DbClient& db, std::string extension) {
    auto uri = co_await db.run([&extension](pqxx::connection& connection) { return read_contact_uri(connection, extension); });
    co_return uri ? std::move(*uri) : std::nullopt;
}

Task<std::optional<std::string>> store_wake_alias(DbClient& db, std::string extension,
                                                  std::optional<std::string> contact) {
    auto alias = co_await db.run([&](pqxx::connection& connection) -> std::optional<std::string> {
        if (contact) {
            if (auto found = find_pn_prid(*contact)) {
                store_alias(connection, extension, *found);
                return found;
            }
        }
        std::optional<std::string> stored;
        attempt_statement([&] {
            const pqxx::result rows = run_statement(connection, stored_alias_sql, extension);
            if (!rows.empty()) stored = rows[0]["alias"].as<std::string>();
        });
        return stored;
    });
    co_return alias ? std::move(*alias) : std::nullopt;
}

Task<void> forget_wake_alias(DbClient& db, std::string extension) {
    auto forgotten = co_await db.run([&extension](pqxx::connection& connection) {
        attempt_statement([&] { run_statement(connection, forget_alias_sql, extension); });
    });
    (void)forgotten;  // a failure is ignored: the alias stays, and the next wake-up is refused again
    print_out(fmt::format("wake      {} alias retired by the wake service, forgotten", extension));
}

void refresh_wake_aliases_once(pqxx::connection& connection) {
    pqxx::result rows;
    attempt_statement([&] { rows = run_statement(connection, aliased_contacts_sql); });
    // In the order the database gives them: several contacts of one extension leave the last one's.
    for (const auto& row : rows) {
        if (row["endpoint"].is_null() || row["uri"].is_null()) continue;
        if (auto alias = find_pn_prid(row["uri"].as<std::string>())) {
            store_alias(connection, row["endpoint"].as<std::string>(), *alias);
        }
    }
}

Task<void> refresh_wake_aliases(std::shared_ptr<DbClient> db, AliasRefreshPace pace) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    for (std::size_t pass = 0; !pace.passes || pass < *pace.passes; ++pass) {
        if (pass > 0) {
            timer.expires_after(pace.every);
            co_await timer.async_wait(boost::asio::use_awaitable);
        }
        auto done = co_await db->run([](pqxx::connection& connection) { refresh_wake_aliases_once(connection); });
        (void)done;  // a lost connection is the database client's to report
    }
}

}  // namespace quolix::calls
