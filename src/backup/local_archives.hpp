#pragma once
// The archives on this machine: the name of a new one, and keeping the local archive directory
// to its size (forgotten working files and the archives beyond the newest QUOLIX_BACKUP_KEEP).
// Removals that fail are said on standard error with the "backup    " tag and leave the file.
// Blocking file work: inside the service, call these through run_blocking.

#include <cstdint>
#include <optional>
#include <string>

#include "core/new_file.hpp"
#include "core/result.hpp"

namespace quolix {

// The date-and-time part of an archive's name for the moment `unix_seconds`: YYYYMMDD-HHMMSS in UTC.
std::string archive_stamp(std::int64_t unix_seconds);
// The same for now.
std::string archive_stamp();

// Who the service's files belong to: the owner and group of the environment file, which install
// gives to the user the service runs as. None when that file cannot be looked at.
std::optional<FileOwnership> service_files_owner(const std::string& env_file);

// Makes the local archive directory with its missing parents; the system's reason when that fails.
Status make_archive_directory(const std::string& directory);

// Removes the working files ("{archive name}.part") in the directory that were last written more
// than a day ago; a file whose time cannot be read, or lies ahead, stays.
void sweep_local_working_files(const std::string& directory);

// Sweeps the working files, then removes the archives beyond the newest QUOLIX_BACKUP_KEEP (every
// archive stays with a keep of 0). A directory that cannot be listed is left alone.
void keep_local_backups(const std::string& directory);

}  // namespace quolix
