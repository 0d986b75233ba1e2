#pragma once
// Reading PostgreSQL key=value connection strings, and the database route given to Asterisk.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quolix {

// The value of `key` in a key=value connection string (its last one when it is given twice, as
// libpq reads it); nothing when absent or empty.
std::optional<std::string> conninfo_value(std::string_view conninfo, std::string_view key);

// The route through which Asterisk reads its realtime tables.
struct AsteriskDb {
    std::string host;
    std::uint16_t port = 5432;
    std::string dbname;
    std::string user;
    std::string password;
    bool operator==(const AsteriskDb&) const = default;
};

// Each field from its QUOLIX_DB_* variable (process environment, then the environment file), else
// from QUOLIX_DB. The password is QUOLIX_DB_PASSWORD, else QUOLIX_DB's when the host and the user are
// QUOLIX_DB's; otherwise it is empty and a line on standard error says to set QUOLIX_DB_PASSWORD.
AsteriskDb read_asterisk_db();

}  // namespace quolix
