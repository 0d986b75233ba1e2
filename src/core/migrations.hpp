#pragma once
// The schema is made and changed only by the numbered migrations built into the program, applied
// in order under a PostgreSQL advisory lock so that two processes never migrate at once.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <pqxx/pqxx>

#include "core/db.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"

namespace quolix {

struct Migration {
    std::string_view version;  // "0001_initial"
    std::string_view sql;
};

// Every migration, in the order it is applied (generated from migrations/*.sql).
std::span<const Migration> migration_list();

// The table that records the migrations applied, as it is made before the first of them.
inline constexpr std::string_view migrations_table_sql =
    "CREATE TABLE IF NOT EXISTS schema_migrations ("
    " version text PRIMARY KEY,"
    " applied_at timestamptz NOT NULL DEFAULT now())";

// The advisory lock key shared by migrations and the writing of Asterisk's configuration:
// the six letters of "quolix" read as one big-endian number.
inline constexpr std::int64_t schema_lock_key = 124749194488184;

// Applies every migration the database has not recorded yet, each in its own transaction
// together with its schema_migrations row, while holding the advisory lock. Gives the versions
// applied by this call (empty when the schema was up to date), or the error that stopped it.
Result<std::vector<std::string>> apply_migrations(pqxx::connection& connection);

// apply_migrations on one connection of the client, on the blocking pool.
Task<Result<std::vector<std::string>>> run_migrations(DbClient& client);

// The versions the database records that this program does not carry, in their order: a newer
// release has migrated the database, and this one may read or write it wrongly. Empty when the
// database has no record of migrations yet.
Result<std::vector<std::string>> find_newer_migrations(pqxx::connection& connection);
Task<Result<std::vector<std::string>>> run_find_newer_migrations(DbClient& client);

// The warning for a database migrated by a newer release, naming its versions and the way back.
std::string describe_newer_schema(const std::vector<std::string>& versions);

// Says describe_newer_schema as a WARNING line on standard error when the database holds
// migrations this program does not carry; a database that does not answer is said by its next use.
Task<void> warn_of_newer_schema(DbClient& client);

}  // namespace quolix
