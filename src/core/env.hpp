#pragma once
// Configuration from the QUOLIX_ environment variables. Every reader looks at the process
// environment and then at the environment file, at the moment it is called: nothing is cached,
// so a change to the file reaches the next reader without a restart. The exceptions are read from
// the process environment only (read_process_env, read_process_env_number): the scheduling
// variables QUOLIX_WATCH_EVERY, QUOLIX_WATCH_QUIET, QUOLIX_STANDBY_EVERY and QUOLIX_BACKUP_EVERY,
// QUOLIX_STANDBY_LIVE, and the installation's QUOLIX_TRUNK_SECRET and RUVATO_ENROLL_SECRET.
// docs/configuration.md lists every variable.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/language.hpp"

namespace quolix {

inline constexpr std::string_view default_env_file = "/etc/quolix/quolix.env";
inline constexpr std::string_view default_db_conninfo =
    "host=127.0.0.1 port=55432 user=quolix password=velrom dbname=quolix";
// The development secret of the manager login, for machines that set none of their own.
inline constexpr std::string_view default_ami_secret = "quolix-dev-ami";
// The SIP domain of a machine that names none, and of one whose host name is of no use.
inline constexpr std::string_view built_in_sip_domain = "quolix.local";
inline constexpr std::string_view default_wake_url = "https://push.ruvato.net/v1/wake";
inline constexpr std::string_view default_update_url = "https://updates.quolix.net/alpine/latest";
inline constexpr std::string_view default_wake_token_file = "/etc/ruvato/wake-token";

// The path of the environment file: QUOLIX_ENV_FILE from the process environment, or the
// packaged path when that is unset or not valid text. An empty value names no file.
std::string env_file_path();

// The environment file as a sentence names it where it tells somebody to set a variable there: the
// path this process reads, or, where QUOLIX_ENV_FILE names no file, the service's own environment.
std::string env_file_named(Language language);

// Why the environment file cannot be read by this process, such as "Permission denied", when it is
// there and cannot be read; nothing when it is read or is not there at all. Every reader then goes
// without the file's values, so whoever needs them names this reason.
std::optional<std::string> env_file_unreadable();

// A QUOLIX_ variable that is set, and where: the process environment or the environment file.
struct SetVariable {
    std::string name;
    bool in_file = false;
    bool operator==(const SetVariable&) const = default;
};

// Every QUOLIX_ variable set in the process environment, then every one the environment file sets.
std::vector<SetVariable> set_quolix_variables();

// One variable: the normalised process-environment value when it exists there, otherwise the
// last assignment of the environment file that sets it (parse_env_file: as systemd reads the file
// for the service), normalised the same way, otherwise nothing. A file that is not UTF-8 sets
// nothing, as systemd then starts no service from it.
std::optional<std::string> read_env(std::string_view name);

// The value of `name` in the text of an environment file, by systemd's rules (parse_env_file).
std::optional<std::string> find_env_file_value(std::string_view file_text, std::string_view name);

// Whether a value written into the environment file with env_file_value_text comes back byte for
// byte to the service and to every verb (find_env_file_value), which trim it and take double quotes
// off its ends: false for a value that begins or ends with a blank or a double quote.
bool env_file_value_reads_back(std::string_view value);

// What read_env gives, or the fallback when the variable is set nowhere (an empty value stays).
std::string read_env_or(std::string_view name, std::string_view fallback);

// A whole number from the process environment only; the fallback when unset, not text, empty,
// not a number, too large, or 0.
std::uint64_t read_process_env_number(const char* name, std::uint64_t fallback);

// The process-environment value, converted to text, trimmed and stripped of double quotes at
// both ends; nothing when the variable is unset. Only for variables that never come from the file.
std::optional<std::string> read_process_env(const char* name);

struct RtpPorts {
    std::uint16_t first = 10000;
    std::uint16_t last = 20000;
    bool operator==(const RtpPorts&) const = default;
};

struct BackupSources {
    std::string db;
    std::string recordings;
    std::string voicemail;
    std::string sounds;
    std::string env_file;
};

std::string read_db_conninfo();
// The server's own language: QUOLIX_LANGUAGE, German when it is set nowhere.
Language configured_language();
// QUOLIX_STANDBY_FOR when it is set and not empty: the live machine this one stands by for.
std::optional<std::string> standby_for();
// True when QUOLIX_STANDBY_FOR is set and not empty: this machine stands by for another one.
bool is_standby();
std::vector<std::string> read_local_nets();
std::string read_external_address();
std::string read_dialplan_url();
RtpPorts read_rtp_ports();
std::string read_wake_token();
BackupSources read_backup_sources();

}  // namespace quolix
