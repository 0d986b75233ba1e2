#pragma once
// The service backs itself up: at a fixed pause it runs this program's own "backup --send" as a
// child process into the local archive directory, keeps that directory to its size and tells the
// open screens. The child writes, sends and notes the settings itself; the task only looks at
// whether it succeeded and says why on standard error when it did not.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"

namespace quolix {

// What the operating system names this process's own executable by.
inline constexpr std::string_view own_executable = "/proc/self/exe";

// Runs `executable` (this program's own by default) with the arguments, empty input and its output
// collected, waiting for it on the blocking pool. Success gives its standard output, trimmed;
// failure the last non-blank line of its standard error (its "Error: " line), else of its
// standard output, else "no reason given"; "finding quolix: {}" when the executable cannot be
// found, "running quolix: {}" when it cannot be started.
Task<Result<std::string>> run_self(std::vector<std::string> arguments,
                                   std::string executable = std::string(own_executable));

// One scheduled backup: makes the local archive directory, runs the child into
// "quolix-{archive_stamp}.tar.gz" there, keeps the directory to its size whatever the child gave,
// then sends Pulse after a success or says "backup    {archive}: {reason}" after a failure.
Task<void> run_backup_cycle(AppState& state, std::string executable = std::string(own_executable));

// Scheduled backups for the life of the process: each one `interval` after the previous one
// ended, the first one interval after start.
Task<void> backup_task(std::chrono::milliseconds interval, std::shared_ptr<AppState> state);

}  // namespace quolix
