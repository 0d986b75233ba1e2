/*
 * Turns QUOLIX_ settings into values the program can use. Most lookups go through read_env, which
 * asks the process environment first and parses the environment file only when the variable is not
 * there. Both ways end in normalise_value, so a quoted value reads the same from either. The
 * readers of single settings build on it and put in their own fallbacks. To them a file that
 * cannot be opened is one that sets nothing; only env_file_unreadable gives the reason.
 */
#include "core/env.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include "core/env_file.hpp"
#include "core/log.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

// Trims and strips every double quote at the start and at the end.
std::string normalise_value(std::string_view value) {
    // Trimming comes before the quotes are taken off and is not repeated, so blanks inside the
    // quotes stay part of the value.
    value = trim(value);
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    return std::string(value);
}

// An empty result stands for an empty file as well as for one that is missing or cannot be read;
// callers cannot tell these apart.
std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return {};
    return bytes;
}

}  // namespace

std::string env_file_path() {
    const char* raw = std::getenv("QUOLIX_ENV_FILE");
    if (raw == nullptr || !is_valid_utf8(raw)) return std::string(default_env_file);
    // A value that is set but empty stays empty here and does not fall back to the packaged path;
    // callers test for that before they open anything.
    return normalise_value(raw);
}

std::string env_file_named(Language language) {
    std::string path = env_file_path();
    if (path.empty()) return say(language, "the service's environment (QUOLIX_ENV_FILE names no file)");
    return path;
}

std::optional<std::string> env_file_unreadable() {
    const std::string path = env_file_path();
    if (path.empty()) return std::nullopt;
    // Opening the file is the test itself, so permissions on the directories above it count too.
    // O_CLOEXEC keeps the descriptor out of a program that another thread starts meanwhile.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::close(descriptor);
        return std::nullopt;
    }
    // A file that does not exist is a normal setup, not a failure. errno must be read before any
    // other call can change it.
    if (errno == ENOENT) return std::nullopt;
    return std::string(std::strerror(errno));
}

std::vector<SetVariable> set_quolix_variables() {
    constexpr std::string_view prefix = "QUOLIX_";
    std::vector<SetVariable> found;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view line(*entry);
        const std::size_t equals = line.find('=');
        // The prefix is matched against the whole entry, which is enough because it holds no "=".
        // Entries without "=" are no assignments and are passed over.
        if (equals == std::string_view::npos || !starts_with(line, prefix)) continue;
        found.push_back({.name = std::string(line.substr(0, equals)), .in_file = false});
    }
    const std::string path = env_file_path();
    if (path.empty()) return found;
    const std::string text = read_whole_file(path);
    if (!is_valid_utf8(text)) return found;
    // A name set in both places is listed twice, once with each in_file, and a name the file
    // assigns twice appears twice as well.
    for (EnvAssignment& assignment : parse_env_file(text)) {
        if (starts_with(assignment.name, prefix)) {
            found.push_back({.name = std::move(assignment.name), .in_file = true});
        }
    }
    return found;
}

std::optional<std::string> read_process_env(const char* name) {
    const char* raw = std::getenv(name);
    if (raw == nullptr) return std::nullopt;
    return normalise_value(to_text_lossy(raw));
}

std::optional<std::string> find_env_file_value(std::string_view file_text, std::string_view name) {
    // The file is read as systemd's EnvironmentFile= reads it for the service, and the last
    // assignment wins as it does there: the verbs and the service then run on the same value. The
    // value is then normalised as a process-environment value is, for the same reason.
    std::optional<std::string> found;
    // The loop does not stop at the first match: each later assignment overwrites found, so with
    // A=1 and then A=2 the result is 2.
    for (EnvAssignment& assignment : parse_env_file(file_text)) {
        if (assignment.name == name) found = normalise_value(assignment.value);
    }
    return found;
}

bool env_file_value_reads_back(std::string_view value) {
    constexpr std::string_view name = "VALUE";
    // Makes the whole round trip with a made-up name instead of repeating the rules. The value a"
    // is written as it stands, parsed back as a", then normalised to a, so the answer is false.
    const std::string line = env_file_line(name, value);
    return find_env_file_value(line, name) == value;
}

std::optional<std::string> read_env(std::string_view name) {
    std::string key(name);
    // A variable that exists but is empty in the process environment still counts as set and hides
    // the file's value. Setting it to nothing is thus a way to override the file.
    if (auto value = read_process_env(key.c_str())) return value;
    std::string path = env_file_path();
    if (path.empty()) return std::nullopt;
    std::string text = read_whole_file(path);
    if (!is_valid_utf8(text)) return std::nullopt;
    return find_env_file_value(text, name);
}

std::string read_env_or(std::string_view name, std::string_view fallback) {
    if (auto value = read_env(name)) return *value;
    return std::string(fallback);
}

std::uint64_t read_process_env_number(const char* name, std::uint64_t fallback) {
    const char* raw = std::getenv(name);
    if (raw == nullptr || !is_valid_utf8(raw)) return fallback;
    unsigned long long value = 0;
    // Zero is refused along with text that is no number. Double quotes are not taken off here,
    // unlike in read_process_env.
    if (!parse_unsigned(trim(raw), UINT64_MAX, value) || value == 0) return fallback;
    return value;
}

std::string read_db_conninfo() { return read_env_or("QUOLIX_DB", default_db_conninfo); }

Language configured_language() { return parse_language(read_env_or("QUOLIX_LANGUAGE", "de")); }

std::vector<std::string> read_local_nets() {
    std::vector<std::string> nets;
    auto value = read_env("QUOLIX_LOCAL_NETS");
    if (!value) return nets;
    for (const auto& piece : split(*value, ',')) {
        auto net = trim(piece);
        // Empty pieces are dropped, so "a, ,b," gives just a and b.
        if (!net.empty()) nets.emplace_back(net);
    }
    return nets;
}

std::optional<std::string> standby_for() {
    auto live_machine = read_env("QUOLIX_STANDBY_FOR");
    if (!live_machine || live_machine->empty()) return std::nullopt;
    return live_machine;
}

bool is_standby() { return standby_for().has_value(); }

std::string read_external_address() {
    return std::string(trim(read_env("QUOLIX_EXTERNAL_ADDRESS").value_or("")));
}

std::string read_dialplan_url() {
    // A blank value counts as unset here, so the search goes on to the public address and then to
    // the local default.
    if (auto url = read_env("QUOLIX_DIALPLAN_URL"); url && !trim(*url).empty()) return *url;
    if (auto url = read_env("QUOLIX_PUBLIC_URL")) return *url;
    return "http://127.0.0.1:8080";
}

RtpPorts read_rtp_ports() {
    std::string raw = read_env("QUOLIX_RTP_PORTS").value_or("");
    std::string_view value = trim(raw);
    // Unset and blank both mean the default range, without a warning.
    if (value.empty()) return {};
    std::size_t dash = value.find('-');
    if (dash == std::string_view::npos) {
        print_err(fmt::format(
            "WARNING   QUOLIX_RTP_PORTS is written first-last, and this is not: {}. Asterisk keeps 10000 to 20000",
            value));
        return {};
    }
    unsigned long long first = 0;
    unsigned long long last = 0;
    // Each half is trimmed by itself, so "10000 - 10100" is accepted. The limit of 65535 is what
    // lets the casts below narrow to 16 bits without loss.
    bool numbers = parse_unsigned(trim(value.substr(0, dash)), 65535, first) &&
                   parse_unsigned(trim(value.substr(dash + 1)), 65535, last);
    // Equal ends are refused too: "5000-5000" warns and keeps the default range.
    if (!numbers || first >= last) {
        print_err(fmt::format(
            "WARNING   QUOLIX_RTP_PORTS is not a range of ports: {}. Asterisk keeps 10000 to 20000", value));
        return {};
    }
    return {static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last)};
}

std::string read_wake_token() {
    // An empty variable does not count as a token; the token file is read then, and if that cannot
    // be read the result is empty.
    if (auto token = read_env("QUOLIX_WAKE_TOKEN"); token && !token->empty()) return *token;
    std::string path = read_env_or("QUOLIX_WAKE_TOKEN_FILE", default_wake_token_file);
    return std::string(trim(read_whole_file(path)));
}

BackupSources read_backup_sources() {
    return BackupSources{
        .db = read_env_or("QUOLIX_DB", default_db_conninfo),
        .recordings = read_env_or("QUOLIX_RECORDINGS", "/var/spool/asterisk/monitor"),
        .voicemail = read_env_or("QUOLIX_VOICEMAIL", "/var/spool/asterisk/voicemail"),
        .sounds = read_env_or("QUOLIX_SOUNDS", "/var/lib/asterisk/sounds/quolix"),
        .env_file = read_env_or("QUOLIX_ENV_FILE", default_env_file),
    };
}

}  // namespace quolix
