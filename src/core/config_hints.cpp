#include "core/config_hints.hpp"

#include <cstdlib>
#include <map>
#include <memory>

#include <fmt/format.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include "core/env.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

// The parts of a connection string (key=value or a postgresql:// address) that libpq itself reads.
std::map<std::string, std::string> connection_parts(const std::string& conninfo) {
    std::map<std::string, std::string> parts;
    char* failure = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfoParse(conninfo.c_str(), &failure),
                                                                          &PQconninfoFree);
    if (failure != nullptr) PQfreemem(failure);
    if (!options) return parts;
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        if (option->val != nullptr && option->val[0] != '\0') parts[option->keyword] = option->val;
    }
    return parts;
}

// A part of the connection as libpq fills it when the string leaves it out: its PG variable, else
// its built-in value.
std::string part_or_default(const std::map<std::string, std::string>& parts, const std::string& key,
                            const char* variable, std::string_view fallback) {
    if (auto found = parts.find(key); found != parts.end()) return found->second;
    const char* set = std::getenv(variable);
    return set != nullptr && *set != '\0' ? std::string(set) : std::string(fallback);
}

}  // namespace

std::string describe_db_failure(std::string_view reason) {
    const std::optional<std::string> set = read_env("QUOLIX_DB");
    const std::string conninfo = set.value_or(std::string(default_db_conninfo));
    const auto parts = connection_parts(conninfo);
    const struct passwd* self = ::getpwuid(::geteuid());
    const std::string user = part_or_default(parts, "user", "PGUSER", self != nullptr ? self->pw_name : "?");
    const std::string where = fmt::format("host {}, port {}, database {}",
                                          part_or_default(parts, "host", "PGHOST", "localhost"),
                                          part_or_default(parts, "port", "PGPORT", "5432"),
                                          part_or_default(parts, "dbname", "PGDATABASE", user));
    const std::string reason_line = collapse_whitespace(reason);
    if (set) return fmt::format("could not reach the database that QUOLIX_DB names ({}): {}", where, reason_line);
    const std::string file = env_file_path();
    if (const std::optional<std::string> unreadable = env_file_unreadable()) {
        return fmt::format(
            "could not reach the database ({}): {}. The environment file {} cannot be read by this user ({}), so "
            "QUOLIX_DB was not found in it and the built-in address was tried: run the verb as the service's user "
            "(such as runuser -u quolix -- quolix …) or as root",
            where, reason_line, file, *unreadable);
    }
    return fmt::format(
        "could not reach the database ({}): {}. QUOLIX_DB is set neither in the environment nor in {}, so the built-in "
        "address was tried: set QUOLIX_DB to the database's connection string",
        where, reason_line, file.empty() ? std::string("the environment file") : file);
}

std::optional<std::string> unreadable_env_file_warning(std::string_view verb) {
    const std::optional<std::string> reason = env_file_unreadable();
    if (!reason) return std::nullopt;
    return fmt::format("WARNING   the environment file {} cannot be read by this user ({}), so quolix {} goes on "
                       "without its values: run it as the service's user (such as runuser -u quolix -- quolix {} …) "
                       "or as root",
                       env_file_path(), *reason, verb, verb);
}

bool uses_default_ami_secret() { return !read_env("QUOLIX_AMI_SECRET").has_value(); }

}  // namespace quolix
