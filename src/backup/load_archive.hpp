#pragma once
// Putting a backup archive back onto this machine: it is checked, what it replaces is said, and
// only with the go-ahead are the database schema public and the recordings, voicemail and sounds
// directories replaced. Everything is prepared before anything is replaced: the trees are
// unpacked into staging directories, the schema is dropped and the archive's SQL run in one
// transaction, and only after that committed are the trees renamed into place. A failure before
// leaves the database and the directories as they were; a tree that cannot be renamed into place
// after the commit keeps what it had, and the failure names where the archive's files wait. The
// environment file is never touched.
// Blocking: call it through run_blocking.

#include <string>

#include "backup/archive_reader.hpp"
#include "core/env.hpp"
#include "core/language.hpp"
#include "core/result.hpp"

namespace quolix {

// An archive that passed the checks of a load, and what the load compares it with: the digests of
// its members as they were read to the end, so that a file changed since is never loaded.
struct CheckedArchive {
    std::string archive;
    BackupSources sources;
    Language language = Language::german;  // of the sentences of a failed load
    MemberDigests digests;
};

// The checks of a load, nothing changed by them: psql knows "\restrict", the manifest names a
// version this program may load, the trees' folders can be opened as the folders they are, and the
// archive reads to its end with its CRC and checksums, each member's header within what may be
// unpacked here (unpack_bounds.hpp) before its content is read; then the summary of what a load
// replaces is printed.
Result<CheckedArchive> check_archive(const std::string& archive, const std::string& this_version,
                                     const BackupSources& sources);

// The load of a checked archive: the trees unpacked into staging directories, the database
// replaced in one transaction that ends by holding the schema against the migrations
// (schema_check.hpp), then the trees swapped in.
Status load_checked_archive(const CheckedArchive& checked);

// Checks and, with `go_ahead`, loads the archive, printing on standard output. Without the
// go-ahead it ends with the error "nothing was changed" after the summary.
Status load_archive(const std::string& archive, bool go_ahead, const std::string& this_version,
                    const BackupSources& sources);

}  // namespace quolix
