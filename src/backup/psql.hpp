#pragma once
// Reaching the database from the command line without the service's connection: through
// PostgreSQL's own pg_dump and psql. The password of the connection text never stands on their
// command lines (where `ps` shows it to every user): it is split off and handed over in
// PGPASSWORD.
//
// Every function here blocks while the tool runs: call them through run_blocking.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/child_process.hpp"
#include "core/env.hpp"
#include "core/language.hpp"
#include "core/result.hpp"

namespace quolix {

// A connection text split for a child tool: the text without its password, and the password.
struct ToolLogin {
    std::string conninfo;
    std::string password;  // empty when the text names none
};

// Splits a key=value text or a postgres:// URL with libpq's own parser; the error when libpq
// cannot read it.
Result<ToolLogin> split_login(const std::string& conninfo);

// The folder the tools start in: "/", which every user can enter. PostgreSQL's tools look for
// their own program by way of the folder they start in, and complain on standard error where the
// user they run as cannot enter it (root's home, for `runuser -u quolix` run from there). No path
// handed to them is relative to it.
inline constexpr std::string_view tools_folder = "/";

// A run of `program` with "--dbname" and the login's text as its last two arguments after
// `arguments`, and the password in its environment, started in tools_folder.
ChildRun tool_run(const std::string& program, std::vector<std::string> arguments, const ToolLogin& login);

// Runs psql quietly, unaligned and without headers, stopping at the first error, with the given
// arguments after the connection; its standard error goes to ours. Gives psql's standard output
// untrimmed. Errors: "running psql: {}" when it cannot be started, "psql failed, and said why
// above" when it ends with a failure.
Result<std::string> run_psql_raw(const std::string& conninfo, const std::vector<std::string>& arguments,
                                 ChildInput input = {});

// run_psql_raw's output read as UTF-8 (invalid sequences replaced) and trimmed at both ends.
Result<std::string> run_psql(const std::string& conninfo, const std::vector<std::string>& arguments,
                             ChildInput input = {});

// The settings table as a map from key (trimmed) to value (as stored), read as two columns of
// CSV so that no value, whatever it holds, can pose as another key. Empty when psql fails.
std::map<std::string, std::string> read_settings_by_psql(const BackupSources& sources);

// Stores each pair with the settings upsert, one psql run each; a pair that fails prints
// "could not write down {}: {}" on standard error and the next one is tried.
void write_setting_by_psql(const BackupSources& sources, const std::vector<std::pair<std::string, std::string>>& pairs);

// Whether the psql that printed this `psql --version` text knows "\restrict", on which loading an
// archive's SQL relies: 13.22, 14.19, 15.14, 16.10 and 17.6 do, as do later releases of each of
// those series and 18 from its third beta on. None when the text names no version.
std::optional<bool> knows_restrict(std::string_view version_text);

// psql asked for its version, before a load touches anything: nothing when it knows "\restrict",
// else the sentence, in the language, that names the psql found and the releases needed.
Status check_psql_restrict(Language language);

// The text as an SQL string literal: single quotes around, every single quote doubled.
std::string sql_quote(std::string_view text);

// The rows of CSV text as psql writes it (RFC 4180: fields in double quotes where they hold a
// comma, a quote or a line break; quotes inside doubled). Nothing is trimmed.
std::vector<std::vector<std::string>> parse_csv(std::string_view text);

}  // namespace quolix
