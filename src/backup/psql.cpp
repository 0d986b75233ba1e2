/*
 * Runs psql as a child process and turns its output into text, settings and CSV rows. run_psql_raw
 * is the common path: split_login takes the password out, tool_run builds the command, run_child
 * runs it, and the outcome becomes either the output or an error. run_psql adds decoding and
 * trimming, and the settings functions build on these two. The check for \restrict stands apart:
 * it needs no connection, only the version text that psql prints.
 */
#include "backup/psql.hpp"

#include <libpq-fe.h>

#include <algorithm>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "core/language.hpp"
#include "core/log.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

// A value for a key=value connection text: in single quotes, with quotes and backslashes escaped.
std::string conninfo_quote(std::string_view value) {
    // The quotes are put around every value, so that an empty one or one with blanks stays a
    // single value: it's becomes 'it\'s'.
    std::string out = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

}  // namespace

Result<ToolLogin> split_login(const std::string& conninfo) {
    char* message = nullptr;
    // The smart pointer frees the option array on each way out. The message is a separate
    // allocation of libpq's and needs its own PQfreemem.
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfoParse(conninfo.c_str(), &message),
                                                                          &PQconninfoFree);
    if (!options) {
        // libpq leaves the message null when it failed for want of memory.
        std::string why = message != nullptr ? std::string(trim(message)) : "out of memory";
        PQfreemem(message);
        return Error::sentence(fmt::format("the database connection text cannot be read: {}", why));
    }
    ToolLogin login;
    // The array ends with an entry whose keyword is null. A null value marks an option that the
    // text did not set, and it is left out.
    for (PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        if (option->val == nullptr) continue;
        std::string_view keyword = option->keyword;
        if (keyword == "password") {
            login.password = option->val;
            continue;
        }
        if (!login.conninfo.empty()) login.conninfo += ' ';
        // A URL comes out as key=value text too: its host h becomes host='h'.
        login.conninfo += fmt::format("{}={}", keyword, conninfo_quote(option->val));
    }
    return login;
}

ChildRun tool_run(const std::string& program, std::vector<std::string> arguments, const ToolLogin& login) {
    ChildRun run{.program = program, .arguments = std::move(arguments), .working_folder = std::string(tools_folder)};
    run.arguments.push_back("--dbname");
    // The whole connection text goes in as one argument; psql reads a --dbname value that holds
    // key=value pairs as a connection text.
    run.arguments.push_back(login.conninfo);
    if (!login.password.empty()) run.environment.emplace_back("PGPASSWORD", login.password);
    return run;
}

Result<std::string> run_psql_raw(const std::string& conninfo, const std::vector<std::string>& arguments,
                                 ChildInput input) {
    Result<ToolLogin> login = split_login(conninfo);
    if (!login) return Error::sentence(fmt::format("running psql: {}", login.error().text()));
    // No psqlrc: a person's own settings there (another output format, errors that go on)
    // would change what these runs give.
    ChildRun run = tool_run(
        "psql", {"--no-psqlrc", "--quiet", "--no-align", "--tuples-only", "-v", "ON_ERROR_STOP=1"}, *login);
    run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
    run.input = std::move(input);
    // The error text further down says that psql "said why above", which holds only while psql's
    // standard error is passed through.
    run.errors = ChildErrors::pass;
    Result<ChildOutcome> outcome = run_child(run);
    // Two different failures: here run_child itself gave an error, while below psql ran and ended
    // badly.
    if (!outcome) return outcome.error();
    if (!outcome->succeeded) return Error::sentence("psql failed, and said why above");
    return std::move(outcome->out);
}

Result<std::string> run_psql(const std::string& conninfo, const std::vector<std::string>& arguments,
                             ChildInput input) {
    Result<std::string> out = run_psql_raw(conninfo, arguments, std::move(input));
    if (!out) return out.error();
    return std::string(trim(to_text_lossy(*out)));
}

std::map<std::string, std::string> read_settings_by_psql(const BackupSources& sources) {
    std::map<std::string, std::string> settings;
    // Uses the raw run because run_psql trims its output, which would take blanks or line breaks
    // off the last value.
    Result<std::string> out = run_psql_raw(sources.db, {"--csv", "-c", "SELECT key, value FROM settings"});
    if (!out) return settings;
    for (const auto& row : parse_csv(to_text_lossy(*out))) {
        if (row.size() != 2) continue;
        // Keys that become equal once trimmed share one entry, and the later row wins. The value
        // is kept untrimmed.
        settings[std::string(trim(row[0]))] = row[1];
    }
    return settings;
}

void write_setting_by_psql(const BackupSources& sources,
                           const std::vector<std::pair<std::string, std::string>>& pairs) {
    for (const auto& [key, value] : pairs) {
        // Key and value go through sql_quote, so a single quote in either stays part of the
        // literal. Since each pair is a run of its own, pairs stored earlier remain when a later
        // one fails.
        std::string statement = fmt::format(
            "INSERT INTO settings (key, value) VALUES ({}, {})\n             "
            "ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value",
            sql_quote(key), sql_quote(value));
        if (auto stored = run_psql(sources.db, {"-c", statement}); !stored) {
            print_err(fmt::format("could not write down {}: {}", key, stored.error().text()));
        }
    }
}

std::optional<bool> knows_restrict(std::string_view version_text) {
    // "psql (PostgreSQL) 15.18 (Debian 15.18-0+deb12u1)": the first word that begins with a digit.
    const std::string line = first_nonblank_line(version_text);
    std::string_view word;
    for (std::size_t at = 0; at < line.size();) {
        // The last word has no blank after it, so find_first_of gives npos and min turns that into
        // the line's end; end + 1 then lies past the end and stops the loop.
        const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
        if (end > at && line[at] >= '0' && line[at] <= '9') {
            word = std::string_view(line).substr(at, end - at);
            break;
        }
        at = end + 1;
    }
    if (word.empty()) return std::nullopt;
    // Takes the digits off the front of `word` and gives their number, 0 when there are none. As
    // `word` is held by reference, each call goes on where the last one stopped: "15.18" gives 15
    // and leaves ".18". The limit of six digits keeps the value from overflowing.
    auto number = [&word]() {
        unsigned value = 0;
        std::size_t digits = 0;
        while (digits < word.size() && digits < 6 && word[digits] >= '0' && word[digits] <= '9') {
            value = value * 10 + static_cast<unsigned>(word[digits] - '0');
            ++digits;
        }
        word.remove_prefix(digits);
        return value;
    };
    const unsigned major = number();
    if (major >= 19) return true;
    // `word` now holds what follows the 18: "18beta2" leaves "beta2" and gives false, while
    // "18beta3", "18rc1" and "18.1" give true.
    if (major == 18) return !(starts_with(word, "beta1") || starts_with(word, "beta2") || starts_with(word, "devel"));
    // Releases of a series before 18 are "major.minor"; anything else of them is no release.
    if (!starts_with(word, ".")) return false;
    word.remove_prefix(1);
    const unsigned minor = number();
    // Each series with its first minor release that qualifies: 15.18 passes since 18 >= 14, 16.9
    // fails since 9 < 10. A series not listed, such as 12, falls through to false.
    static constexpr std::pair<unsigned, unsigned> first_with_restrict[] = {
        {13, 22}, {14, 19}, {15, 14}, {16, 10}, {17, 6}};
    for (const auto& [series, first] : first_with_restrict) {
        if (major == series) return minor >= first;
    }
    return false;
}

Status check_psql_restrict(Language language) {
    Result<ChildOutcome> asked =
        run_child({.program = "psql", .arguments = {"--version"}, .working_folder = std::string(tools_folder)});
    if (!asked) return asked.error();
    std::string found = first_nonblank_line(to_text_lossy(asked->out));
    // An unreadable version counts as one without \restrict, so a load is refused when in doubt. A
    // psql that ends with a failure is refused whatever it printed.
    if (asked->succeeded && knows_restrict(found).value_or(false)) return Ok{};
    // Without any output the sentence still needs something to name.
    if (found.empty()) found = "psql";
    return Error::sentence(say(language,
                               "{found} does not know \\restrict, which keeps the SQL of a backup from running "
                               "commands on this machine: loading one needs psql 13.22, 14.19, 15.14, 16.10, 17.6 "
                               "or a later release of the same series, or 18, so nothing was changed.",
                               {{"found", found}}));
}

std::string sql_quote(std::string_view text) { return "'" + replace_all(std::string(text), "'", "''") + "'"; }

// Walks the text once, character by character. `quoted` tells whether the place is inside double
// quotes, and `field_started` whether the current row has begun, which matters only at the end of
// the text.
std::vector<std::vector<std::string>> parse_csv(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    bool field_started = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c != '"') {
                // Inside quotes commas and line breaks are data, so one value may run over several
                // lines.
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                // A doubled quote stands for one, and the second is skipped: "a""b" gives a"b.
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            // Needed for a last row that is just "" without a line feed: field and row are both
            // empty then, and only this flag shows that a field was there.
            field_started = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            // A moved-from string has no promised content, so it is cleared before it is used
            // again.
            field.clear();
            field_started = true;
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            // A carriage return right before a line feed belongs to the row's end; any other one
            // is kept as data.
            if (c == '\r') ++i;
            row.push_back(std::move(field));
            rows.push_back(std::move(row));
            row.clear();
            field.clear();
            field_started = false;
        } else {
            field += c;
            field_started = true;
        }
    }
    // Gives the last row when the text does not end in a line feed. After a final line feed both
    // tests fail, so no empty extra row appears.
    if (field_started || !row.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace quolix
