/*
 * Reads the route that Asterisk's odbc.ini describes and tries it against PostgreSQL through
 * libpq. check_asterisk_db_route hands the file's text to odbc_ini_route and fills in its result
 * step by step, so an early return leaves the state as it stood at that point. A ping comes first
 * and the login second, since only a server that answers can refuse a login or lack a database.
 */
#include "watch/asterisk_db_route.hpp"

#include <array>
#include <filesystem>

#include <fmt/format.h>
#include <libpq-fe.h>

#include "core/files.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

// An odbc.ini is a few hundred bytes; anything far larger is no file quolix wrote.
constexpr std::size_t odbc_ini_limit = 64 * 1024;
constexpr std::string_view data_source = "quolix";

// Owns the libpq connection. A failed attempt hands back a PGconn too, and it needs PQfinish just
// as an open one does.
struct Connection {
    PGconn* handle;
    ~Connection() { PQfinish(handle); }
};

}  // namespace

std::optional<AsteriskDb> odbc_ini_route(std::string_view text) {
    std::optional<AsteriskDb> route;
    bool inside = false;
    for (const std::string& raw : split(text, '\n')) {
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            // A lone "[" fails the test for the closing bracket first, so size() - 2 cannot run
            // below zero.
            inside = line.back() == ']' && trim(line.substr(1, line.size() - 2)) == data_source;
            // A second [quolix] header keeps the route already begun, so its keys overwrite one by
            // one and the last value wins.
            if (inside && !route) route = AsteriskDb{.host = "", .port = 5432, .dbname = "", .user = "", .password = ""};
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inside || equals == std::string_view::npos) continue;
        const std::string key = to_lower_ascii(trim(line.substr(0, equals)));
        // Only the first equals sign cuts the line: "password = a=b" gives "a=b".
        const std::string value(trim(line.substr(equals + 1)));
        if (key == "servername") route->host = value;
        if (key == "database") route->dbname = value;
        if (key == "username") route->user = value;
        if (key == "password") route->password = value;
        if (key == "port") {
            unsigned long long port = 0;
            // Zero, a word or 70000 leaves the port as it was, 5432 unless an earlier line set it.
            if (parse_unsigned(value, 65535, port) && port > 0) route->port = static_cast<std::uint16_t>(port);
        }
    }
    return route;
}

AsteriskDbRoute check_asterisk_db_route(const std::string& folder, std::chrono::seconds limit) {
    AsteriskDbRoute result{.folder = folder};
    if (folder.empty()) return result;
    const Result<std::string> text = read_whole_file(std::filesystem::path(folder) / "odbc.ini", odbc_ini_limit);
    if (!text) return result;
    const std::optional<AsteriskDb> route = odbc_ini_route(*text);
    if (!route) return result;
    result.user = route->user;
    result.place = fmt::format("{}:{}", route->host.empty() ? "localhost" : route->host, route->port);
    result.dbname = route->dbname;

    // Keywords and values apart, so nothing in the file can add a connection option of its own.
    const std::string port = fmt::format("{}", route->port);
    // libpq reads a connect_timeout of zero or less as no limit at all, hence the floor of one
    // second.
    const std::string timeout = fmt::format("{}", std::max<std::int64_t>(1, limit.count()));
    const std::array<const char*, 8> keys = {"host",     "port",           "dbname",           "user",
                                             "password", "connect_timeout", "application_name", nullptr};
    const std::array<const char*, 8> values = {route->host.c_str(),     port.c_str(),    route->dbname.c_str(),
                                               route->user.c_str(),     route->password.c_str(), timeout.c_str(),
                                               "quolix-watch",          nullptr};
    // The closing 0 is expand_dbname: a dbname that looks like a connection string stays a plain
    // name.
    if (PQpingParams(keys.data(), values.data(), 0) == PQPING_NO_RESPONSE) {
        result.state = AsteriskDbRoute::State::unreachable;
        return result;
    }
    const Connection connection{PQconnectdbParams(keys.data(), values.data(), 0)};
    // Null means libpq had no memory for the connection, which says nothing about the route.
    if (connection.handle == nullptr) return result;
    if (PQstatus(connection.handle) == CONNECTION_OK) {
        result.state = AsteriskDbRoute::State::works;
        return result;
    }
    // The server's own words tell a missing database from a refused login; everything else the
    // server says after answering (a wrong password, an unknown role, no pg_hba.conf line for it)
    // is a login it refuses.
    const std::string said = PQerrorMessage(connection.handle);
    const bool no_database = said.find(fmt::format("database \"{}\" does not exist", route->dbname)) != std::string::npos;
    result.state = no_database ? AsteriskDbRoute::State::no_database : AsteriskDbRoute::State::login_refused;
    return result;
}

}  // namespace quolix
