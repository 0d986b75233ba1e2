#include "core/db_route.hpp"

#include <cstdlib>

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

bool in_process_env(const char* name) {
    const char* raw = std::getenv(name);
    return raw != nullptr && is_valid_utf8(raw);
}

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
    const bool from_variables = in_process_env("QUOLIX_DB_HOST") || in_process_env("QUOLIX_DB_PORT") ||
                                in_process_env("QUOLIX_DB_NAME") || in_process_env("QUOLIX_DB_USER") ||
                                in_process_env("QUOLIX_DB_PASSWORD");
    const std::string conninfo = read_db_conninfo();
    if (!from_variables) {
        return AsteriskDb{
            .host = conninfo_value(conninfo, "host").value_or("127.0.0.1"),
            .port = read_port(conninfo_value(conninfo, "port")),
            .dbname = conninfo_value(conninfo, "dbname").value_or("quolix"),
            .user = conninfo_value(conninfo, "user").value_or("quolix"),
            .password = conninfo_value(conninfo, "password").value_or(""),
        };
    }
    if (!in_process_env("QUOLIX_DB_PASSWORD") && conninfo_value(conninfo, "password")) {
        print_err(
            "database  QUOLIX_DB_* names another route and no QUOLIX_DB_PASSWORD with it, so Asterisk is given an "
            "empty password: the one in QUOLIX_DB belongs to the route QUOLIX_DB names, not to this one");
    }
    return AsteriskDb{
        .host = read_env("QUOLIX_DB_HOST").value_or("127.0.0.1"),
        .port = read_port(read_env("QUOLIX_DB_PORT")),
        .dbname = read_env("QUOLIX_DB_NAME").value_or("quolix"),
        .user = read_env("QUOLIX_DB_USER").value_or("quolix"),
        .password = read_env("QUOLIX_DB_PASSWORD").value_or(""),
    };
}

}  // namespace quolix
