#include "core/config_hints.hpp"

#include <fmt/format.h>

#include "core/env.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

// The value of one key of a key=value connection string, or the fallback; values in quotes and
// escapes are rare in these strings and are given as they stand.
std::string conninfo_word(std::string_view conninfo, std::string_view key, std::string_view fallback) {
    for (const auto& word : split(conninfo, ' ')) {
        const std::string_view piece = trim(word);
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) continue;
        if (trim(piece.substr(0, equals)) == key) return std::string(trim(piece.substr(equals + 1)));
    }
    return std::string(fallback);
}

}  // namespace

std::string describe_db_failure(std::string_view reason) {
    const std::optional<std::string> set = read_env("QUOLIX_DB");
    const std::string conninfo = set.value_or(std::string(default_db_conninfo));
    const std::string where = fmt::format("host {}, port {}, database {}", conninfo_word(conninfo, "host", "localhost"),
                                          conninfo_word(conninfo, "port", "5432"),
                                          conninfo_word(conninfo, "dbname", conninfo_word(conninfo, "user", "?")));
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
