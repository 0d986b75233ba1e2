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

// From QUOLIX_DB_* when any of them is in the process environment, else from QUOLIX_DB.
AsteriskDb read_asterisk_db();

}  // namespace quolix
