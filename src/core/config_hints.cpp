#include "core/config_hints.hpp"

#include <fmt/format.h>

#include "core/db_route.hpp"
#include "core/env.hpp"
#include "core/text.hpp"

namespace quolix {

std::string describe_db_failure(std::string_view reason) {
    const std::optional<std::string> set = read_env("QUOLIX_DB");
    const std::string conninfo = set.value_or(std::string(default_db_conninfo));
    const std::string where =
        fmt::format("host {}, port {}, database {}", conninfo_value(conninfo, "host").value_or("localhost"),
                    conninfo_value(conninfo, "port").value_or("5432"),
                    conninfo_value(conninfo, "dbname").value_or(conninfo_value(conninfo, "user").value_or("?")));
    const std::string reason_line = collapse_whitespace(reason);
    if (set) return fmt::format("could not reach the database that QUOLIX_DB names ({}): {}", where, reason_line);
    const std::string file = env_file_path();
    return fmt::format(
        "could not reach the database ({}): {}. QUOLIX_DB is set neither in the environment nor in {}, so the built-in "
        "address was tried: set QUOLIX_DB to the database's connection string",
        where, reason_line, file.empty() ? std::string("the environment file") : file);
}

bool uses_default_ami_secret() { return !read_env("QUOLIX_AMI_SECRET").has_value(); }

}  // namespace quolix
