#include "core/db_route.hpp"

#include "core/env.hpp"
#include "core/log.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::uint16_t read_port(const std::optional<std::string>& text) {
    unsigned long long port = 0;
    if (!text || !parse_unsigned(*text, 65535, port)) return 5432;
    return static_cast<std::uint16_t>(port);
}

bool is_set(const char* name) { return read_env(name).has_value(); }

}  // namespace

std::optional<std::string> conninfo_value(std::string_view conninfo, std::string_view key) {
    // A key given twice takes its last value, as libpq does: the first would name another
    // database than the one the connection really opens.
    std::optional<std::string> found;
    std::string_view rest = conninfo;
    while (true) {
        rest = trim_start(rest);
        std::size_t equals = rest.find('=');
        if (equals == std::string_view::npos) return found && !found->empty() ? found : std::nullopt;
        std::string_view found_key = trim(rest.substr(0, equals));
        rest.remove_prefix(equals + 1);

        std::string value;
        if (!rest.empty() && rest.front() == '\'') {
            std::size_t i = 1;
            for (; i < rest.size(); ++i) {
                char c = rest[i];
                if (c == '\\' && i + 1 < rest.size()) {
                    value += rest[++i];
                } else if (c == '\'') {
                    break;
                } else {
                    value += c;
                }
            }
            rest.remove_prefix(std::min(rest.size(), i + 1));
        } else {
            // A bare value ends at the first white space (Unicode white space, as trim knows it).
            std::size_t i = 0;
            while (i < rest.size()) {
                if (trim_start(rest.substr(i)).size() != rest.size() - i) break;
                ++i;
            }
            value = std::string(rest.substr(0, i));
            rest.remove_prefix(i);
            if (!rest.empty() && is_ascii_space(rest.front())) rest.remove_prefix(1);
        }
        if (found_key == key) found = std::move(value);
    }
}

AsteriskDb read_asterisk_db() {
    const std::string conninfo = read_db_conninfo();
    auto from_conninfo = [&](std::string_view key, std::string_view fallback) {
        return conninfo_value(conninfo, key).value_or(std::string(fallback));
    };
    AsteriskDb route{
        .host = read_env("QUOLIX_DB_HOST").value_or(from_conninfo("host", "127.0.0.1")),
        .port = read_port(is_set("QUOLIX_DB_PORT") ? read_env("QUOLIX_DB_PORT") : conninfo_value(conninfo, "port")),
        .dbname = read_env("QUOLIX_DB_NAME").value_or(from_conninfo("dbname", "quolix")),
        .user = read_env("QUOLIX_DB_USER").value_or(from_conninfo("user", "quolix")),
        .password = read_env("QUOLIX_DB_PASSWORD").value_or(""),
    };
    if (is_set("QUOLIX_DB_PASSWORD")) return route;
    // QUOLIX_DB's password goes only to the server and role QUOLIX_DB names: another port or
    // database there is the same server and role, another host or user is not.
    const std::optional<std::string> password = conninfo_value(conninfo, "password");
    if (!password) return route;
    if (route.host == from_conninfo("host", "127.0.0.1") && route.user == from_conninfo("user", "quolix")) {
        route.password = *password;
        return route;
    }
    print_err(
        "database  QUOLIX_DB_HOST or QUOLIX_DB_USER names another server or role than QUOLIX_DB and no "
        "QUOLIX_DB_PASSWORD goes with it, so Asterisk is given an empty password: set QUOLIX_DB_PASSWORD as well");
    return route;
}

}  // namespace quolix
