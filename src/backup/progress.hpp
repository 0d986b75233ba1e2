#pragma once
// The progress of long backup work on a terminal: one line on standard error such as
// "recordings  120 MiB of 300 MiB", redrawn in place at most four times a second and wiped when
// the work is done, so that the line printed after it stands alone. Where standard error is not a
// terminal (a pipe, a log, the service's journal) nothing is shown.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/env.hpp"
#include "core/language.hpp"

namespace quolix {

// A byte count as a person reads it: "812 bytes", "4.2 KiB", "120 MiB", "1.3 GiB".
std::string byte_size_text(std::uint64_t bytes);

// The text of a progress line: the label padded as the backup's own lines are, then the bytes
// done of the total (never more than the total: a file that grew while it was read counts as
// whole).
std::string progress_text(std::string_view label, std::uint64_t done, std::uint64_t total, Language language);

// Progress is shown only by a command run by hand that asked for it: the service, whose standard
// error may be a terminal too, keeps its output to log lines.
void show_progress_on_terminal();
// Whether progress is shown: it was asked for, and standard error is a terminal.
bool progress_wanted();

class Progress {
public:
    // Shows nothing unless `out` is given; `out` defaults to standard error when it is a terminal.
    Progress(std::string label, std::uint64_t total, std::FILE* out = progress_wanted() ? stderr : nullptr);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void add(std::uint64_t bytes);
    // Wipes the line; adding afterwards shows nothing more.
    void finish();

private:
    void draw();

    std::string label_;
    Language language_ = configured_language();
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    std::FILE* out_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace quolix
