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
#include <map>
#include <utility>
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

// The settings that keep how sending to one destination went: when a backup last reached it, and
// why the last sending there failed (empty after one that worked). Every destination has a pair of
// its own, named after a digest of its whole address (a command's text included, which is never
// kept itself), so that switching to another destination and back leaves each with what it did.
struct SendingKeys {
    std::string away_at;
    std::string away_error;
};
SendingKeys sending_keys(const BackupDestination& destination);

// The one pair an earlier release kept for whatever destination was set then. Every send empties
// it, so that it stands in for no destination after that.
inline constexpr std::string_view shared_away_at_key = "backup_away_at";
inline constexpr std::string_view shared_away_error_key = "backup_away_error";

// How sending to one destination went, as the settings keep it; texts empty when unknown.
struct SendingState {
    std::string away_at;
    std::string away_error;
    bool operator==(const SendingState&) const = default;
};

// The destination's own pair from the settings; where it has none yet, the earlier release's
// shared pair, which was written for the destination set then (most likely this one).
SendingState read_sending_state(const std::map<std::string, std::string>& settings,
                                const BackupDestination& destination);

// The pairs that note a send to `destination`, whose state was `before`: the time it arrived, or
// the reason it did not (the time of the last that did kept as it was), with the shared pair
// emptied.
struct SendingNote {
    std::optional<std::string> arrived_at;  // none: it did not arrive
    std::string why;                        // empty: it did
};
std::vector<std::pair<std::string, std::string>> sending_notes(const BackupDestination& destination,
                                                               const SendingState& before, SendingNote note);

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
