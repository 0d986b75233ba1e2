#include "serving/start_checks.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "core/config_hints.hpp"
#include "core/env.hpp"
#include "core/known_variables.hpp"
#include "core/language.hpp"
#include "core/listen_address.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

// The file to name in a fix: the environment file, or the words for it when none is named.
std::string where_to_set() {
    const std::string file = env_file_path();
    return file.empty() ? "the service's environment" : file;
}

void check_address(std::vector<std::string>& lines, const char* name, const char* what, const char* example) {
    const std::optional<std::string> value = read_env(name);
    if (!value) return;
    auto split = split_listen_address(*value);
    if (split && !split->first.empty()) return;
    lines.push_back(fmt::format("{} is \"{}\", which is no address {}: write host:port with a port up to 65535, such "
                                "as {}, in {}",
                                name, *value, what, example, where_to_set()));
}

struct CheckedFolder {
    const char* name;
    const char* fallback;
    const char* holds;
};

// The folders shared with Asterisk: its user reads what the service writes there.
constexpr std::array<CheckedFolder, 4> asterisk_folders = {{
    {"QUOLIX_ASTERISK_CONFIG", "/etc/asterisk", "Asterisk's configuration files"},
    {"QUOLIX_RECORDINGS", "/var/spool/asterisk/monitor", "the call recordings"},
    {"QUOLIX_VOICEMAIL", "/var/spool/asterisk/voicemail", "the voicemail spool"},
    {"QUOLIX_SOUNDS", "/var/lib/asterisk/sounds/quolix", "the uploaded sounds and announcements"},
}};

// The service's own folders.
constexpr std::array<CheckedFolder, 2> own_folders = {{
    {"QUOLIX_BACKUPS", "/var/lib/quolix/backups", "the backup archives"},
    {"QUOLIX_MOVES", "/var/lib/quolix/moves", "the files of a move from another phone system"},
}};

// The folder a variable names; an empty value takes the default as the readers do.
std::string folder_path(const CheckedFolder& folder) {
    const std::string path = read_env_or(folder.name, "");
    return path.empty() ? std::string(folder.fallback) : path;
}

bool is_folder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

void check_folders(std::vector<std::string>& lines) {
    for (const CheckedFolder& folder : asterisk_folders) {
        const std::string path = folder_path(folder);
        if (is_folder(path)) continue;
        lines.push_back(fmt::format("{} names {}, which is no folder here, so {} cannot be kept there: create it "
                                    "(the service's user writes it, Asterisk's user reads it) or name the right folder "
                                    "in {}",
                                    folder.name, path, folder.holds, where_to_set()));
    }
    for (const CheckedFolder& folder : own_folders) {
        const std::string path = folder_path(folder);
        if (is_folder(path)) continue;
        lines.push_back(fmt::format("{} names {}, which is no folder here, so {} cannot be kept there: create it "
                                    "(the service's user owns it) or name the right folder in {}",
                                    folder.name, path, folder.holds, where_to_set()));
    }
}

// The environment file is there but the service's user cannot read it. The unit hands the file's
// values to the service at start (systemd reads the file as root), so those are used; what the file
// says later, and every verb run as this user, go without them.
void check_env_file(std::vector<std::string>& lines) {
    const std::optional<UnreadableEnvFile> file = describe_unreadable_env_file();
    if (!file) return;
    const auto services = service_variables();
    const std::vector<SetVariable> set = set_quolix_variables();
    const bool passed = std::any_of(set.begin(), set.end(), [&](const SetVariable& variable) {
        return !variable.in_file && variable.name != "QUOLIX_ENV_FILE" &&
               std::find(services.begin(), services.end(), variable.name) != services.end();
    });
    const std::string told = unreadable_env_file_sentence(*file);
    if (passed) {
        lines.push_back(fmt::format("the {}: the service runs on the values its unit passed it at start, but a change "
                                    "to the file reaches it only at its next restart, and a verb run as {} goes "
                                    "without them. Give the file to the service's user: chown {}: {}",
                                    told, file->me, file->me, file->path));
    } else {
        lines.push_back(fmt::format("the {}, so none of its values are used: give the file to the service's user "
                                    "(chown {}: {}) or start the service from a unit that names it in "
                                    "EnvironmentFile=",
                                    told, file->me, file->path));
    }
}

// A variable written on two lines: the last one is used, by the unit and by every reader here,
// which is seldom what the person who added the second line meant to keep both for.
void check_repeated(std::vector<std::string>& lines) {
    for (const RepeatedVariable& variable : repeated_env_file_variables()) {
        std::string where;
        for (std::size_t i = 0; i < variable.lines.size(); ++i) {
            if (i > 0) where += i + 1 == variable.lines.size() ? " and " : ", ";
            where += fmt::format("line {} ({})", variable.lines[i].first, variable.lines[i].second);
        }
        const std::string times =
            variable.lines.size() == 2 ? std::string("twice") : fmt::format("{} times", variable.lines.size());
        lines.push_back(fmt::format("{} is written {} in {}, on {}: the last is used, by the service and by the verbs "
                                    "alike. Take out the line{} you do not mean",
                                    variable.name, times, where_to_set(), where,
                                    variable.lines.size() == 2 ? "" : "s"));
    }
}

// A QUOLIX_ name that nothing reads, most often a typo of one that is.
void check_names(std::vector<std::string>& lines) {
    std::vector<std::string> told;
    for (const SetVariable& set : set_quolix_variables()) {
        if (is_known_variable(set.name) || std::find(told.begin(), told.end(), set.name) != told.end()) continue;
        told.push_back(set.name);
        const std::string where = set.in_file ? where_to_set() : std::string("the environment");
        if (auto meant = nearest_known_variable(set.name)) {
            lines.push_back(fmt::format("{} is set in {}, but no such variable is read, so it changes nothing: did you "
                                        "mean {}?",
                                        set.name, where, *meant));
        } else {
            lines.push_back(
                fmt::format("{} is set in {}, but no such variable is read, so it changes nothing", set.name, where));
        }
    }
}

// A language that is neither German nor English is read as English, which nobody chose.
void check_language(std::vector<std::string>& lines) {
    const std::optional<std::string> value = read_env("QUOLIX_LANGUAGE");
    if (!value || trim(*value).empty() || known_language(*value)) return;
    lines.push_back(fmt::format("QUOLIX_LANGUAGE is \"{}\", which is no language tag known here, so the service "
                                "speaks English: write de for German or en for English in {}",
                                *value, where_to_set()));
}

void check_https(std::vector<std::string>& lines) {
    if (read_env_or("QUOLIX_HTTPS_ADDR", "").empty()) {
        const bool files = !read_env_or("QUOLIX_TLS_CERT", "").empty() || !read_env_or("QUOLIX_TLS_KEY", "").empty();
        const bool domain = !read_env_or("QUOLIX_TLS_DOMAIN", "").empty();
        if (!files && !domain) return;
        lines.push_back(fmt::format("{} set, but QUOLIX_HTTPS_ADDR is not, so no HTTPS is served: set "
                                    "QUOLIX_HTTPS_ADDR, such as 0.0.0.0:443, in {}",
                                    files ? "QUOLIX_TLS_CERT and QUOLIX_TLS_KEY are" : "QUOLIX_TLS_DOMAIN is",
                                    where_to_set()));
    }
    // An address that cannot be listened on is the HTTPS settings' own refusal, recorded as the
    // certificate state where the Overview shows it.
}

void check_number(std::vector<std::string>& lines, const char* name, unsigned long long largest,
                  std::string_view noun, std::string_view outcome, std::string_view wanted) {
    const std::optional<std::string> value = read_env(name);
    if (!value) return;
    unsigned long long number = 0;
    if (parse_unsigned(trim(*value), largest, number)) return;
    lines.push_back(fmt::format("{} is \"{}\", which is no {}, so {}: write {} in {}", name, *value, noun, outcome,
                                wanted, where_to_set()));
}

}  // namespace

std::vector<std::string> check_start_configuration() {
    std::vector<std::string> lines;
    check_env_file(lines);
    check_repeated(lines);
    check_names(lines);
    check_language(lines);
    check_address(lines, "QUOLIX_AMI_ADDR", "of Asterisk's Manager Interface", "127.0.0.1:5038");
    check_folders(lines);
    check_https(lines);
    check_number(lines, "QUOLIX_BACKUP_KEEP", std::numeric_limits<std::uint64_t>::max(), "whole number",
                 "14 archives are kept", "a whole number (0 keeps every archive)");
    check_number(lines, "QUOLIX_DB_PORT", 65535, "port", "Asterisk is given port 5432 of the database",
                 "a port up to 65535");
    if (read_env("QUOLIX_INBOUND_TARGET")) {
        lines.push_back(
            "QUOLIX_INBOUND_TARGET is set, but the stored setting inbound_target decides where a call goes that no "
            "number names: `quolix install --inbound-target <target>` stores it. Take the variable out of " +
            where_to_set());
    }
    if (read_env("QUOLIX_DIALPLAN_SECRET").value_or("").empty()) {
        lines.push_back(fmt::format(
            "QUOLIX_DIALPLAN_SECRET is not set, so the dial plan is written with an empty secret and every call it "
            "makes back to this service is refused: no caller names, no wake-ups of sleeping phones, no call-backs, "
            "no recordings on request. Set it to a long random text in {} (`quolix install` writes one) and restart "
            "the service",
            where_to_set()));
    }
    return lines;
}

}  // namespace quolix
