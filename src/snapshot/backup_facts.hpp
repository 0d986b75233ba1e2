#pragma once
// What the screens show about backups and the standby machine, read from the environment and the
// local archive directory: where backups go, when the newest archive was written, how often the
// standby pulls and the live machine writes. Time stamps are UTC texts YYYY-MM-DDTHH:MM:SSZ.
//
// The readers of the environment file and of directories make blocking calls: call them through
// run_blocking.

#include "core/files.hpp"
#include "core/language.hpp"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quolix {

inline constexpr std::string_view default_backups_directory = "/var/lib/quolix/backups";
inline constexpr std::uint64_t default_standby_every = 3600;
inline constexpr std::uint16_t default_ssh_port = 22;

// The sentence for a folder the service's unit keeps read only ({folder}): what the verbs judge
// from the installed unit, and what a send from inside the service meets.
inline constexpr std::string_view read_only_for_the_service =
    "{folder} is read only for the service, whatever it is for root: its unit (ProtectSystem=strict) lets it write "
    "only the folders its ReadWritePaths= names. Run quolix install again, which names the folders of the environment "
    "file there, or put ReadWritePaths=-{folder} under [Service] with systemctl edit quolix; then systemctl "
    "daemon-reload and systemctl restart quolix.";

// Where backups go: a directory of this machine, a host reached by ssh and scp, or a command of
// the administrator's own.
struct BackupDirectory {
    std::string path;
    bool operator==(const BackupDirectory&) const = default;
};
struct BackupHost {
    std::string user;  // may be empty
    std::string host;
    std::string path;
    std::string key;  // empty when no key file is named
    std::uint16_t port = default_ssh_port;
    bool operator==(const BackupHost&) const = default;
};
struct BackupCommand {
    std::string command;
    bool operator==(const BackupCommand&) const = default;
};
using BackupDestination = std::variant<BackupDirectory, BackupHost, BackupCommand>;

// The destination of the three texts: a non-blank command wins; else a `to` beginning with "/" is
// a directory, "ssh://[user@]host[:port]/path" or "[user@]host:path" a host; anything else none.
std::optional<BackupDestination> parse_backup_destination(std::string_view to, std::string_view key,
                                                          std::string_view command);

// QUOLIX_BACKUP_TO, QUOLIX_BACKUP_KEY and QUOLIX_BACKUP_COMMAND through parse_backup_destination.
std::optional<BackupDestination> read_backup_destination();

// True when QUOLIX_BACKUP_TO holds something that is not blank and no destination can be read.
bool backup_to_unreadable();

// The destination as screens, mails and log lines name it.
std::string describe_destination(const BackupDestination& destination);

// QUOLIX_BACKUPS when set and not empty, else /var/lib/quolix/backups.
std::string backups_directory();

// The time an archive's name quolix-YYYYMMDD-HHMMSS.tar.gz tells, as a stamp; none for any other
// name.
std::optional<std::string> archive_written_at(std::string_view name);
// True for a name that has the form of an archive's name (archive_written_at reads a time from it).
bool is_archive_name(std::string_view name);

// The names of the directory's entries that are archive names (bytes that are not UTF-8
// replaced), in the order the listing gives them; empty when the directory cannot be read.
// Blocking.
std::vector<std::string> list_directory(const std::filesystem::path& directory);

// The stamp of seconds since 1970 (0 for anything before).
std::string format_stamp(std::int64_t unix_seconds);
// The stamp of now, and of `days` whole days of 86,400 seconds before now.
std::string format_now();
std::string format_days_ago(std::uint64_t days);

// Seconds between two standby pulls: QUOLIX_STANDBY_EVERY from the process environment, 3600
// when unset, not a whole number, or 0.
std::uint64_t standby_every();
// Seconds between two scheduled backups: QUOLIX_BACKUP_EVERY minutes times 60 from the process
// environment; none when unset, not a whole number, 0, or too large to count in seconds.
std::optional<std::uint64_t> backup_every();

// The sentence for a live machine where backup_every gives none: nothing writes an archive by
// itself, and how to have one written each night, naming QUOLIX_BACKUP_EVERY and the environment
// file.
std::string unscheduled_backup_sentence(Language language);


}  // namespace quolix
