#pragma once
// Moving files to and from the backup destination, and keeping it tidy: sending an archive so
// that a half-written file never carries an archive's name, proving that a destination takes a
// file, listing, fetching and removing there, keeping the newest archives and sweeping forgotten
// working files. Failures are English sentences that name what failed. Every function blocks
// while files are copied and children run: inside the service, call them through run_blocking.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/child_process.hpp"
#include "core/new_file.hpp"
#include "core/result.hpp"
#include "snapshot/backup_facts.hpp"

namespace quolix {

inline constexpr std::string_view command_refusal =
    "a command of your own writes where it likes: fetch the archive from there by hand";

// Runs the child with empty input and collected output; its standard output when it ends with
// status 0. Otherwise "running {what}: {reason}" when it cannot start, or the first non-blank line
// of its standard error ("no reason given" without one) after "{what}: " unless the line already
// begins with `what`.
Result<std::string> run_command(ChildRun run, std::string_view what);

// ssh with the destination's options and port, running `remote_command` in the remote shell.
Result<std::string> run_ssh(const BackupHost& host, const std::string& remote_command);

Status send_archive(const BackupDestination& destination, const std::string& local_path);
Status check_destination(const BackupDestination& destination);
// Fetches the file `name` there to the local path, through a working file made afresh beside it,
// mode 600; given to `owner` on its descriptor before it takes its name, where this process may.
Status fetch_archive(const BackupDestination& destination, const std::string& name, const std::string& local_path,
                     std::optional<FileOwnership> owner = std::nullopt);

// The names there that pass the filter, in ascending byte order. Only names of letters, digits,
// ".", "_" and "-" are ever taken from a listing.
using NameFilter = bool (*)(std::string_view);
Result<std::vector<std::string>> list_destination(const BackupDestination& destination, NameFilter filter);
Result<std::vector<std::string>> list_destination_archives(const BackupDestination& destination);
Result<std::vector<std::string>> list_standby_notes(const BackupDestination& destination);

Status remove_at_destination(const BackupDestination& destination, const std::vector<std::string>& names);

// The oldest names beyond the newest `keep` (none when `keep` is 0).
std::vector<std::string> names_beyond_keep(std::vector<std::string> names, std::uint64_t keep);

// The archives taken away beyond the newest `keep`.
Result<std::vector<std::string>> keep_backups(const BackupDestination& destination, std::uint64_t keep);
// The working files taken away whose archive was begun more than a day ago.
Result<std::vector<std::string>> sweep_working_files(const BackupDestination& destination);

// Fetches the newest archive there into the local archive directory, given to `owner` (the
// service's user, whose archives they are), prints "fetched {} from {}" and gives its local path.
Result<std::string> fetch_newest_backup(const BackupDestination& destination,
                                        std::optional<FileOwnership> owner = std::nullopt);

}  // namespace quolix
