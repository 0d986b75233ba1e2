#pragma once
// Gathering the watch's status summary: one query for every count, the trunks' registrations
// asked of Asterisk, the live queues, the disk, the certificate and the backup and standby facts.

#include "core/app_state.hpp"
#include "core/runtime.hpp"
#include "core/status_summary.hpp"
#include "manager/ami_session.hpp"
#include "watch/disk_use.hpp"

namespace quolix {

// What the builder runs outside the process; tests point these at stand-ins.
struct SummaryProbes {
    DiskProbe disk;
    manager::AmiTimes manager;
};

// The summary of the installation now. Never fails: what cannot be learned stays empty or absent,
// and a database that does not answer gives the summary that says so and holds nothing else.
Task<StatusSummary> build_status_summary(AppState& state, SummaryProbes probes = {});

// The summary of a database that refused: every fact empty; database_answers and loading_copy
// both say whether a pulled copy was loading, so that a loading standby does not read as broken.
StatusSummary database_failed_summary(bool asterisk_answers, bool copy_loading);

}  // namespace quolix
