/*
 * Keeps a one-line byte counter on a stream. Progress draws once when it is made, add redraws it
 * when enough time has passed, and finish, which the destructor also calls, wipes it. A null out_
 * means "show nothing", from the start or after finish, while add goes on counting. The
 * process-wide asked_for flag and the terminal test choose the default stream.
 */
#include "backup/progress.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

namespace quolix {
namespace {

constexpr auto redraw_every = std::chrono::milliseconds(250);

std::atomic<bool> asked_for{false};

}  // namespace

std::string byte_size_text(std::uint64_t bytes) {
    if (bytes < 1024) return fmt::format("{} bytes", bytes);
    static constexpr const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // Stops at the last unit, so 5000 TiB stays in TiB. For 3145728 bytes the value goes from 3072
    // KiB to 3 MiB and is shown as "3.0 MiB".
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    // One decimal below ten, where it still tells something; whole units above.
    if (value < 10) return fmt::format("{:.1f} {}", value, units[unit]);
    return fmt::format("{:.0f} {}", value, units[unit]);
}

std::string progress_text(std::string_view label, std::uint64_t done, std::uint64_t total, Language language) {
    done = std::min(done, total);
    // `done` is capped just above, so this stays within 100; 1 of 3 gives 33, rounded down. A
    // total of 0 counts as complete, which also avoids dividing by zero.
    const std::uint64_t percent = total == 0 ? 100 : done * 100 / total;
    const std::string done_text = byte_size_text(done);
    const std::string total_text = byte_size_text(total);
    return fmt::format("{:<11} {} ({} %)", label,
                       say(language, "{done} of {total}", {{"done", done_text}, {"total", total_text}}), percent);
}

void show_progress_on_terminal() { asked_for = true; }

bool progress_wanted() { return asked_for && ::isatty(STDERR_FILENO) == 1; }

Progress::Progress(std::string label, std::uint64_t total, std::FILE* out)
    : label_(std::move(label)), total_(total), out_(out) {
    draw();
}

Progress::~Progress() { finish(); }

void Progress::add(std::uint64_t bytes) {
    done_ += bytes;
    if (out_ == nullptr) return;
    // Skipping a redraw loses nothing: done_ is already raised, and the next drawing shows the
    // full sum.
    if (std::chrono::steady_clock::now() - last_ >= redraw_every) draw();
}

void Progress::finish() {
    if (out_ == nullptr) return;
    // Back to the start of the line, and the line wiped.
    if (drawn_) std::fputs("\r\x1b[K", out_);
    std::fflush(out_);
    // Makes a second finish, such as the destructor's after an explicit call, do nothing.
    out_ = nullptr;
}

void Progress::draw() {
    if (out_ == nullptr) return;
    last_ = std::chrono::steady_clock::now();
    // The return to the line's start draws over the old text, and the erase after the new text
    // removes what is left of a longer one.
    std::fputs(("\r" + progress_text(label_, done_, total_, language_) + "\x1b[K").c_str(), out_);
    std::fflush(out_);
    drawn_ = true;
}

}  // namespace quolix
