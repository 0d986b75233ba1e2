/*
 * Turns configuration trouble into sentences a person can act on: a database that cannot be
 * reached, an environment file this user cannot read, variables assigned more than once.
 * describe_db_failure first asks unreadable_conninfo whether libpq can parse the string at all,
 * and only then names host, port and database; without QUOLIX_DB it also draws on
 * describe_unreadable_env_file. The sentence and the mend made from an UnreadableEnvFile serve
 * both that message and unreadable_env_file_warning. The values of password keys, and of variables
 * that holds_secret picks out, are not shown.
 */
#include "core/config_hints.hpp"

#include <cstdlib>
#include <map>
#include <memory>

#include <fmt/format.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/env.hpp"
#include "core/env_file.hpp"
#include "core/files.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

// An environment file is a few dozen lines; one longer than this is not read for its repeats.
constexpr std::size_t largest_env_file = 1 << 20;

// The parts of a connection string (key=value or a postgresql:// address) that libpq itself reads.
std::map<std::string, std::string> connection_parts(const std::string& conninfo) {
    // Empty when libpq cannot parse the string, which looks the same as a string that sets
    // nothing; describe_db_failure rules that case out beforehand.
    std::map<std::string, std::string> parts;
    char* failure = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfoParse(conninfo.c_str(), &failure),
                                                                          &PQconninfoFree);
    // libpq allocates the message, so it must be freed with PQfreemem even though its text is not
    // used.
    if (failure != nullptr) PQfreemem(failure);
    if (!options) return parts;
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        // An empty value counts as left out, so "host='' port=5433" yields only the port and
        // part_or_default fills in the host.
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

// The same six characters that isspace takes in the C locale, but independent of the locale in
// force and of the sign of char.
bool is_conninfo_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The words of a key=value connection string that name nothing secret: a password's value, and a
// word met after libpq would have stopped, could be pieces of the password.
bool names_no_secret(std::string_view key) { return key != "password" && key != "sslpassword"; }

}  // namespace

// None when libpq can parse the string, otherwise why not, in words of its own. libpq parses first
// and has the last word; the walk below only looks for the place where it stopped.
std::optional<std::string> unreadable_conninfo(std::string_view conninfo) {
    char* failure = nullptr;
    PQconninfoOption* options = PQconninfoParse(std::string(conninfo).c_str(), &failure);
    if (failure != nullptr) PQfreemem(failure);
    if (options != nullptr) {
        PQconninfoFree(options);
        return std::nullopt;
    }
    if (conninfo.starts_with("postgresql://") || conninfo.starts_with("postgres://")) {
        return std::string("it is an address libpq cannot read (a character in the user or password that is not "
                           "written as %XX?)");
    }
    // Read as libpq reads key=value strings, to say how far it got: each key, "=", and a value that
    // runs to a blank, or in single quotes, where a backslash takes the character after it.
    std::vector<std::string> read;
    // Stays the reason when the walk reaches the end without finding anything wrong, that is, when
    // libpq refuses something this simpler reading accepts.
    std::string why = "it holds something libpq does not take";
    std::size_t at = 0;
    const auto skip_blanks = [&] {
        while (at < conninfo.size() && is_conninfo_blank(conninfo[at])) ++at;
    };
    while (true) {
        skip_blanks();
        if (at >= conninfo.size()) break;
        std::string key;
        while (at < conninfo.size() && conninfo[at] != '=' && !is_conninfo_blank(conninfo[at])) key += conninfo[at++];
        skip_blanks();
        // Blanks around "=" are allowed, so "host = db" is a pair. In "host=db port 5432" the walk
        // reads "port", meets "5" instead of "=" and stops; the answer then ends in "(read up to
        // there: host db)". The word itself is not named, since in "password=my word" it would be
        // a piece of the password.
        if (at >= conninfo.size() || conninfo[at] != '=') {
            why = "a word stands where a key=value pair should";
            break;
        }
        ++at;
        skip_blanks();
        std::string value;
        bool closed = true;
        if (at < conninfo.size() && conninfo[at] == '\'') {
            closed = false;
            for (++at; at < conninfo.size(); ++at) {
                // A backslash adds the next character as it stands, so \' does not end the value:
                // 'it\'s' gives it's.
                if (conninfo[at] == '\\' && at + 1 < conninfo.size()) {
                    value += conninfo[++at];
                } else if (conninfo[at] == '\'') {
                    ++at;
                    closed = true;
                    break;
                } else {
                    value += conninfo[at];
                }
            }
        } else {
            for (; at < conninfo.size() && !is_conninfo_blank(conninfo[at]); ++at) {
                if (conninfo[at] == '\\' && at + 1 < conninfo.size()) ++at;
                value += conninfo[at];
            }
        }
        if (!closed) {
            // An open quote swallows the rest of the string, so the value is not shown, only its
            // key; sslpassword is reported as "password" too.
            why = fmt::format("the quote of its {} is not closed", names_no_secret(key) ? key : "password");
            break;
        }
        // Asks libpq itself whether it knows the key, by parsing it alone with an empty value, so
        // no list of keys has to be kept here. An unknown key is not named in the answer.
        if (PQconninfoOption* known = PQconninfoParse(fmt::format("{}=''", key).c_str(), nullptr)) {
            PQconninfoFree(known);
        } else {
            why = "it holds a key libpq does not know";
            break;
        }
        // For a password only the key is listed: "host=db password=x" is recorded as "host db" and
        // "password".
        read.push_back(names_no_secret(key) ? fmt::format("{} {}", key, value) : key);
    }
    if (read.empty()) return fmt::format("{}, from its first part on", why);
    return fmt::format("{} (read up to there: {})", why, fmt::join(read, ", "));
}

// Makes one sentence of a failed connection. conninfo_tried is the string that was really used,
// which need not be the value of QUOLIX_DB; the two are compared before the environment file is
// blamed for it.
std::string describe_db_failure(std::string_view conninfo_tried, std::string_view reason) {
    const std::optional<std::string> set = read_env("QUOLIX_DB");
    const std::string conninfo(conninfo_tried);
    if (const std::optional<std::string> unreadable = unreadable_conninfo(conninfo)) {
        // libpq's own words would quote the part it stumbled on, which may be the password's.
        std::string source;
        if (std::getenv("QUOLIX_DB") != nullptr) {
            source = " as the process's environment gives it";
        } else if (set && *set == conninfo && !env_file_path().empty()) {
            source = fmt::format(" as {} gives it", env_file_path());
        }
        return fmt::format("QUOLIX_DB{} is no connection string libpq can read: {}. Write it as key=value pairs, a "
                           "value with blanks, ' or \\ in single quotes with \\' and \\\\ inside them",
                           source, *unreadable);
    }
    const auto parts = connection_parts(conninfo);
    const struct passwd* self = ::getpwuid(::geteuid());
    // The user is worked out first because the database's name falls back to it, as in libpq: with
    // nothing set, an account "quolix" is shown with database quolix on localhost, port 5432.
    const std::string user = part_or_default(parts, "user", "PGUSER", self != nullptr ? self->pw_name : "?");
    const std::string where = fmt::format("host {}, port {}, database {}",
                                          part_or_default(parts, "host", "PGHOST", "localhost"),
                                          part_or_default(parts, "port", "PGPORT", "5432"),
                                          part_or_default(parts, "dbname", "PGDATABASE", user));
    // libpq's messages can run over several lines; this keeps the sentence on one.
    const std::string reason_line = collapse_whitespace(reason);
    if (set) return fmt::format("could not reach the database that QUOLIX_DB names ({}): {}", where, reason_line);
    const std::string file = env_file_path();
    // An unreadable file may well hold QUOLIX_DB, so this case comes before the last one, which
    // would wrongly send the reader off to set it.
    if (const std::optional<UnreadableEnvFile> unreadable = describe_unreadable_env_file()) {
        return fmt::format("could not reach the database ({}): {}. The {} and QUOLIX_DB was not found in it, so the "
                           "built-in address was tried: {}",
                           where, reason_line, unreadable_env_file_sentence(*unreadable),
                           unreadable_env_file_mend(*unreadable, "…"));
    }
    return fmt::format(
        "could not reach the database ({}): {}. QUOLIX_DB is set neither in the environment nor in {}, so the built-in "
        "address was tried: set QUOLIX_DB to the database's connection string",
        where, reason_line, file.empty() ? std::string("the environment file") : file);
}

// None when the file gives no reading trouble. Otherwise it gathers what the messages need: path,
// reason, the file's owner and mode, and the user this process acts as.
std::optional<UnreadableEnvFile> describe_unreadable_env_file() {
    std::optional<std::string> reason = env_file_unreadable();
    if (!reason) return std::nullopt;
    UnreadableEnvFile file{.path = env_file_path(), .reason = std::move(*reason), .owner = {}, .mode = 0, .me = {}};
    const auto user_name = [](uid_t uid) {
        // getpwuid may reuse its result on the next call, so the name is copied at once. An
        // account without an entry is shown by its number.
        const struct passwd* user = ::getpwuid(uid);
        return user != nullptr ? std::string(user->pw_name) : std::to_string(uid);
    };
    file.me = user_name(::geteuid());
    struct stat info {};
    // stat needs no right to read the file itself, only to pass through its folders, so the owner
    // is often known even when reading was refused. When it fails, the owner stays empty, which
    // the texts below take as unknown.
    if (::stat(file.path.c_str(), &info) == 0) {
        file.owner = user_name(info.st_uid);
        // Drops the file type and keeps the permission bits: 0100640 becomes 0640, shown as "640".
        file.mode = info.st_mode & 07777;
    }
    return file;
}

std::string env_file_ownership(const UnreadableEnvFile& file) {
    if (file.owner.empty()) return {};
    return fmt::format("belongs to {} with mode {:o}", file.owner, file.mode);
}

namespace {

// A variable whose value is a secret, or holds one (the database's connection string).
bool holds_secret(std::string_view name) {
    return name == "QUOLIX_DB" || name.find("SECRET") != std::string_view::npos ||
           name.find("TOKEN") != std::string_view::npos || name.find("PASSWORD") != std::string_view::npos;
}

}  // namespace

// Lists the QUOLIX_ variables assigned more than once, in the order they first appear, each with
// its line numbers. A file that is missing, unreadable, too large or not UTF-8 gives an empty
// list, the same as a file without repeats.
std::vector<RepeatedVariable> repeated_env_file_variables() {
    std::vector<RepeatedVariable> repeated;
    const std::string path = env_file_path();
    if (path.empty()) return repeated;
    const Result<std::string> read = read_whole_file(path, largest_env_file);
    if (!read) return repeated;
    const std::string& text = *read;
    if (!is_valid_utf8(text)) return repeated;
    const std::vector<std::string> lines = split(text, '\n');
    std::map<std::string, std::size_t, std::less<>> index;
    // The assignments as the unit and every reader here take them; each is shown as the line it
    // begins on.
    for (const EnvAssignment& assignment : parse_env_file(text)) {
        if (!starts_with(assignment.name, "QUOLIX_")) continue;
        const std::string& name = assignment.name;
        const std::string line =
            assignment.line <= lines.size() ? std::string(trim(lines[assignment.line - 1])) : std::string();
        const std::string shown = holds_secret(name) ? fmt::format("{}=…", name) : line;
        auto [at, added] = index.try_emplace(name, repeated.size());
        if (added) repeated.push_back({name, {}});
        repeated[at->second].lines.emplace_back(assignment.line, shown);
    }
    // Drops names met once, B in that example. This shifts the places, so `index` must not be used
    // after it.
    std::erase_if(repeated, [](const RepeatedVariable& variable) { return variable.lines.size() < 2; });
    return repeated;
}

// Begins without an article, because the callers put "The" or "the" in front. With an unknown
// owner the part about owner and mode falls away and the rest still reads as a sentence.
std::string unreadable_env_file_sentence(const UnreadableEnvFile& file) {
    const std::string ownership = env_file_ownership(file);
    return fmt::format("environment file {}{}, so user {} cannot read it ({})", file.path,
                       ownership.empty() ? std::string() : " " + ownership, file.me, file.reason);
}

std::string unreadable_env_file_mend(const UnreadableEnvFile& file, std::string_view verb) {
    // A file that belongs to somebody else than root was given to the service's user: its owner
    // reads it. One of root's is given to that user first.
    if (!file.owner.empty() && file.owner != "root") {
        return fmt::format("run the verb as {}, who owns the file (runuser -u {} -- quolix {}), or as root", file.owner,
                           file.owner, verb);
    }
    return fmt::format("give the file to the user the service runs as (as root: chown quolix: {}, where quolix is "
                       "that user), then run the verb as that user (runuser -u quolix -- quolix {}) or as root",
                       file.path, verb);
}

// The "…" after the verb stands for the arguments the person gave, which are not known here.
std::optional<std::string> unreadable_env_file_warning(std::string_view verb) {
    const std::optional<UnreadableEnvFile> file = describe_unreadable_env_file();
    if (!file) return std::nullopt;
    return fmt::format("WARNING   the {} and quolix {} goes on without its values: {}",
                       unreadable_env_file_sentence(*file), verb, unreadable_env_file_mend(*file, fmt::format("{} …", verb)));
}

// Looks at whether a value is given, not at what it is: a secret set to the very text of the
// default still counts as set.
bool uses_default_ami_secret() { return !read_env("QUOLIX_AMI_SECRET").has_value(); }

}  // namespace quolix
