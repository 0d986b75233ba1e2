#include "core/migrations.hpp"

#include <set>

#include <fmt/format.h>

#include "core/log.hpp"

namespace quolix {
namespace {

constexpr const char* lock_sql = "SELECT pg_advisory_lock($1)";
constexpr const char* unlock_sql = "SELECT pg_advisory_unlock($1)";
constexpr const char* applied_sql = "SELECT 1 FROM schema_migrations WHERE version = $1";
constexpr const char* recorded_table_sql = "SELECT to_regclass('schema_migrations')";
constexpr const char* recorded_sql = "SELECT version FROM schema_migrations ORDER BY version";

// Runs one statement outside any transaction block of libpqxx's own.
template <class... Args>
pqxx::result run_statement(pqxx::connection& connection, const char* sql, Args&&... args) {
    pqxx::nontransaction work(connection);
    return work.exec_params(sql, std::forward<Args>(args)...);
}

}  // namespace

Result<std::vector<std::string>> apply_migrations(pqxx::connection& connection) {
    // The lock comes first: two processes starting together on a fresh database would otherwise
    // both try to make schema_migrations, and one of them would fail.
    try {
        run_statement(connection, lock_sql, schema_lock_key);
    } catch (const std::exception& e) {
        return Error::database(describe_db_error(e));
    }

    std::vector<std::string> applied;
    std::optional<Error> failure;
    try {
        run_statement(connection, std::string(migrations_table_sql).c_str());
        for (const Migration& migration : migration_list()) {
            std::string version(migration.version);
            if (!run_statement(connection, applied_sql, version).empty()) continue;
            pqxx::nontransaction work(connection);
            std::string batch = "BEGIN;\n";
            batch += migration.sql;
            batch += "\nINSERT INTO schema_migrations (version) VALUES (" + work.quote(version) + ");\nCOMMIT;";
            work.exec(batch);
            applied.push_back(version);
        }
    } catch (const std::exception& e) {
        failure = Error::database(describe_db_error(e));
    }

    if (failure) {
        try {
            pqxx::nontransaction work(connection);
            work.exec("ROLLBACK");
        } catch (...) {
            // Closing a failed batch's transaction is all this is for; its own outcome is ignored.
        }
    }
    try {
        run_statement(connection, unlock_sql, schema_lock_key);
    } catch (const std::exception& e) {
        if (!failure) failure = Error::database(describe_db_error(e));
    }
    if (failure) return *failure;
    return applied;
}

Task<Result<std::vector<std::string>>> run_migrations(DbClient& client) {
    co_return co_await client.run([](pqxx::connection& connection) { return apply_migrations(connection); });
}

Result<std::vector<std::string>> find_newer_migrations(pqxx::connection& connection) {
    std::set<std::string_view> known;
    for (const Migration& migration : migration_list()) known.insert(migration.version);
    std::vector<std::string> newer;
    try {
        pqxx::nontransaction work(connection);
        if (work.exec1(recorded_table_sql)[0].is_null()) return newer;
        for (const auto& row : work.exec(recorded_sql)) {
            std::string version = row[0].as<std::string>();
            if (!known.contains(version)) newer.push_back(std::move(version));
        }
    } catch (const std::exception& e) {
        return Error::database(describe_db_error(e));
    }
    return newer;
}

Task<Result<std::vector<std::string>>> run_find_newer_migrations(DbClient& client) {
    co_return co_await client.run([](pqxx::connection& connection) { return find_newer_migrations(connection); });
}

std::string describe_newer_schema(const std::vector<std::string>& versions) {
    return fmt::format("the database was migrated by a newer quolix than this one: it holds {} migration{} this one "
                       "does not know ({}), so this one may read or write it wrongly. Run the newer release again, or "
                       "go back as docs/deploying.md says: restore the backup written before the upgrade",
                       versions.size(), versions.size() == 1 ? "" : "s", fmt::join(versions, ", "));
}

Task<void> warn_of_newer_schema(DbClient& client) {
    const Result<std::vector<std::string>> newer = co_await run_find_newer_migrations(client);
    if (newer && !newer->empty()) print_err(fmt::format("WARNING   {}", describe_newer_schema(*newer)));
}

}  // namespace quolix
