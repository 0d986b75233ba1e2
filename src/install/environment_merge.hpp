#pragma once
// A later run of install over the environment file an earlier run left: the lines install writes
// are put in place with their new values, every other line (a language, where backups go, the
// HTTPS lines, comments) stays as it stood, and what changed is named without a value.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace quolix {

using EnvironmentEntries = std::vector<std::pair<std::string, std::string>>;

// The file's new text and what it changed against the earlier one, by variable name.
struct MergedEnvironment {
    std::string text;
    std::vector<std::string> changed;  // written by install before, with another value now
    std::vector<std::string> added;    // written by install now, not there before
    std::vector<std::string> kept;     // not written by install: left as they stood
};

// The text closed so that a line written after it starts a line of its own, without changing what
// it sets: a last line gets its line end, an open quote is closed where the file ends (its value ran
// to the end of the file anyway), and a continuation at the end is ended by an empty line. Left as
// it is when nothing closes it so.
std::string close_environment_text(std::string_view text);

// How a merge closes the earlier text before it adds lines after it: close_environment_text, or in a
// test one that leaves the text open, to see the read-back refuse.
using EnvironmentClosing = std::string (*)(std::string_view text);

// Without an earlier text, the file as render_environment_file makes it and every entry added.
// With one, the earlier text is read as the service's unit reads it, assignment by assignment: an
// assignment of an entry's variable is replaced whole by that entry, continued and quoted lines
// included (a second one of the same variable goes), and everything else (comments, blank lines,
// other variables) stays byte for byte; the entries no assignment named follow at the end. A value
// counts as changed when it differs from the earlier one as the service reads it (trimmed, outer
// quotes removed). Refused, changing nothing, when an entry's value would not read back as it is,
// or when the new text, read back, would not set exactly the kept and the new values.
Result<MergedEnvironment> merge_environment(std::string_view earlier, const EnvironmentEntries& entries,
                                            EnvironmentClosing closing = close_environment_text);

// The lines that tell the person what a run did to the file: the kept, changed and added names,
// and where the copy of the earlier file is ("" when none was made). Values are never named: the
// file holds secrets and the database's password.
std::vector<std::string> describe_environment_change(std::string_view env_file, const MergedEnvironment& merged,
                                                     std::string_view copy);

}  // namespace quolix
