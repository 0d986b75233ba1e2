#pragma once
// A later run of install over the environment file an earlier run left: the lines install writes
// are put in place with their new values, every other line (a language, where backups go, the
// HTTPS lines, comments) stays as it stood, and what changed is named without a value.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quolix {

using EnvironmentEntries = std::vector<std::pair<std::string, std::string>>;

// The file's new text and what it changed against the earlier one, by variable name.
struct MergedEnvironment {
    std::string text;
    std::vector<std::string> changed;  // written by install before, with another value now
    std::vector<std::string> added;    // written by install now, not there before
    std::vector<std::string> kept;     // not written by install: left as they stood
};

// Without an earlier text, the file as render_environment_file makes it and every entry added.
// With one, each line of the earlier text in its order: a KEY=value line whose key is an entry's
// is replaced by that entry (a second line of the same key is dropped), every other line is kept
// as it stands; the entries no line named follow at the end. A value counts as changed when it
// differs from the earlier one as the service reads it (trimmed, outer quotes removed).
MergedEnvironment merge_environment(std::string_view earlier, const EnvironmentEntries& entries);

// The lines that tell the person what a run did to the file: the kept, changed and added names,
// and where the copy of the earlier file is ("" when none was made). Values are never named: the
// file holds secrets and the database's password.
std::vector<std::string> describe_environment_change(std::string_view env_file, const MergedEnvironment& merged,
                                                     std::string_view copy);

}  // namespace quolix
