#pragma once
// The retention sweep: expired sign-in sessions, removed trunks' credentials kept for their
// un-registering, and pairings, calls, recordings with their audio, plugins and voicemail older
// than the days the table "retention" keeps them (0, a negative number or no row keeps them for
// ever). The service sweeps every hour; the "sweep" verb once.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/db.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"

namespace quolix {

inline constexpr std::chrono::seconds retention_every{3600};

// What one sweep removed.
struct SweepCounts {
    std::uint64_t sessions = 0;
    std::uint64_t pairings = 0;
    std::uint64_t calls = 0;
    std::uint64_t recordings = 0;
    std::uint64_t plugins = 0;
    std::uint64_t messages = 0;
    bool operator==(const SweepCounts&) const = default;
};

// "{} sessions, {} pairings, {} calls, {} recordings, {} plugins, {} messages".
std::string describe_sweep(const SweepCounts& counts);

// One sweep, each statement on its own, so that what a step deleted stays deleted when a later
// one fails; the first database error ends it. A recording row whose file does not lie under the
// recordings directory as a relative path of plain names is deleted without touching any file.
// Audio is removed only where it lies in the recordings directory itself: no link on its way is
// followed, and a row whose audio lies behind one keeps its row and is named. Audio that cannot be
// removed keeps its row ("kept {}: its audio is still on disk"), and a voicemail message that
// cannot be removed is named with its error; all of these go on standard error.
Task<Result<SweepCounts>> sweep_retention(DbClient& db, std::string recordings, std::string voicemail);

// One sweep of the task: "could not sweep: {}" on standard error when it failed, "swept     " and
// its counts on standard output when it removed anything, nothing otherwise.
Task<void> run_retention_pass(DbClient& db, std::string recordings, std::string voicemail);

// Sweeps at once and then `every` after each sweep ended, for the life of the process: a failed
// sweep says "could not sweep: {}" on standard error, one that removed anything says "swept     "
// and its counts on standard output.
Task<void> retention_task(std::shared_ptr<DbClient> db, std::string recordings, std::string voicemail,
                          std::chrono::milliseconds every = retention_every);

// The keys "{mailbox}/{message id}" of the voicemail messages written more than `days` days of
// 86,400 seconds before `now`, in the spool's order; none for days below 1 (the spool is not read)
// and never a message without a time. Blocking.
std::vector<std::string> list_old_voicemail(const std::filesystem::path& spool, std::int64_t days, std::int64_t now);

// Removes the file; true when it is gone afterwards (also when it was never there). Blocking.
bool remove_if_present(const std::filesystem::path& path);

}  // namespace quolix
