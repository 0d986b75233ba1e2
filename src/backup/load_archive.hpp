#pragma once
// Putting a backup archive back onto this machine: it is checked, what it replaces is said, and
// only with the go-ahead are the database schema public and the recordings, voicemail and sounds
// directories replaced. Everything is prepared before anything is replaced: the trees are
// unpacked into staging directories, the schema is dropped and the archive's SQL run in one
// transaction, and only after that committed are the trees renamed into place. A failure before
// leaves the database and the directories as they were. The environment file is never touched.
// Blocking: call it through run_blocking.

#include <string>

#include "core/env.hpp"
#include "core/result.hpp"

namespace quolix {

// Checks and, with `go_ahead`, loads the archive, printing on standard output. Without the
// go-ahead it ends with the error "nothing was changed" after the summary.
Status load_archive(const std::string& archive, bool go_ahead, const std::string& this_version,
                    const BackupSources& sources);

}  // namespace quolix
