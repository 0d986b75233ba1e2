#pragma once
// The daily update check: the maker's update service is asked which version is the newest, the
// answer is kept in the setting update_available for the screens, and a line tells when it is
// newer than this program. Nothing is downloaded or run: upgrading is the administrator's, as
// docs/deploying.md says under Upgrading.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "core/app_state.hpp"
#include "core/db.hpp"
#include "core/runtime.hpp"

namespace quolix {

// The most of the service's answer that is read: a version is a few dozen characters.
inline constexpr std::size_t update_answer_room = 64 * 1024;

struct UpdateCheckTimes {
    // From the start of the task to the first check.
    std::chrono::milliseconds first_wait = std::chrono::seconds(30);
    // From the end of one check to the next.
    std::chrono::milliseconds every = std::chrono::hours(24);
    // One request, from connecting until the answer has been read.
    std::chrono::milliseconds request_limit = std::chrono::seconds(10);
};

// Whether the previous check failed: a run of failures is told once.
struct UpdateCheckMemory {
    bool failed = false;
};

// Asks `address` with GET and stores a version answer in update_available: the stored version,
// or the failure text ("{address} answered 503 Service Unavailable", "{address} did not answer a
// version: " with the answer's first 40 characters, control characters escaped, the client's or
// the database's error).
Task<Result<std::string>> learn_newest_version(const std::string& address, DbClient& db,
                                               std::chrono::milliseconds request_limit);

// One check, told: "update    {} is out: docs/deploying.md, Upgrading, says how to upgrade" on standard output when the answer is
// newer than this program; "update    could not learn the newest version: {}" on standard error
// for the first failure after a success (or after start).
Task<void> check_for_update(const std::string& address, DbClient& db, UpdateCheckMemory& memory,
                            std::chrono::milliseconds request_limit = UpdateCheckTimes{}.request_limit);

// The task: the first check after `first_wait`, then one check `every` after the end of the
// previous one, for the life of the process.
Task<void> run_update_check(std::string address, std::shared_ptr<AppState> state, UpdateCheckTimes times = {});

}  // namespace quolix
