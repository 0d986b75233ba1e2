#pragma once
// The facts the watch gathers about the installation once a pass: from the database, from
// Asterisk, from the live queue state, from the disk, the certificate and the backup and standby
// arrangement. Facts only, no judgement: the findings judge a summary. The service keeps the
// latest one in its shared state for the screens and the health answer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/live_status.hpp"

namespace quolix {

// A trunk that registers with its provider, and whether Asterisk reports it registered now.
struct TrunkEntry {
    std::string name;
    bool registered = false;
    bool operator==(const TrunkEntry&) const = default;
};

// Sending backups away. Times are UTC texts YYYY-MM-DDTHH:MM:SSZ; a missing setting is empty.
struct BackupFacts {
    std::string away;          // the destination in words; empty when none is set
    std::string written_at;    // setting backup_written_at
    std::string away_at;       // setting backup_away_at: when a backup last reached the destination
    std::string away_error;    // setting backup_away_error: not empty when the last sending failed
    std::string left_out;      // setting backup_left_out: what the last backup left out, a line each
    std::string two_days_ago;  // now minus two days
    bool unreadable = false;   // a destination is set that cannot be read
    bool unscheduled = false;  // nothing writes a backup by itself: QUOLIX_BACKUP_EVERY is not set
    bool operator==(const BackupFacts&) const = default;
};

// The standby arrangement, seen from either machine.
struct StandbyFacts {
    std::string live;             // the machine this one stands by for; empty when it is not a standby
    std::string copy_written_at;  // when the newest copy held here was written; empty when unknown
    std::string pulled_at;
    std::string caught_up_at;
    std::string seen_at;
    std::string now;
    std::int64_t pull_every = 0;    // seconds between two pulls
    std::int64_t backup_every = 0;  // seconds between two backups
    std::optional<bool> live_answers;  // the live machine's last probe; none before the first
    bool operator==(const StandbyFacts&) const = default;
};

// Asterisk's own way into the database (the [quolix] data source of the odbc.ini in its
// configuration folder), tried from here with what that file holds. Never the password.
struct AsteriskDbRoute {
    enum class State {
        unknown,        // not tried: no such file or data source there, or the database was not reached
        works,          // the login went through
        unreachable,    // nothing answers at the host and port
        login_refused,  // the server answered and refused the role with that password
        no_database,    // the server knows no database of that name
    };
    State state = State::unknown;
    std::string user;
    std::string place;   // "host:port" as the file names them
    std::string dbname;
    std::string folder;  // Asterisk's configuration folder the file lies in
    bool operator==(const AsteriskDbRoute&) const = default;
};

// One pass's facts. The default value is the empty summary start-up keeps before the first pass:
// every flag false, every count 0, both lists empty, the optional facts absent.
struct StatusSummary {
    std::optional<std::int64_t> disk_percent;
    std::optional<std::int64_t> certificate_days;
    std::vector<TrunkEntry> trunks;     // registering trunks by name; empty when Asterisk was not asked
    std::vector<QueueWaiting> queues;   // queues where callers wait and nobody is there to take them
    std::optional<BackupFacts> backup;
    std::optional<StandbyFacts> standby;
    AsteriskDbRoute asterisk_db;
    std::int64_t extensions = 0;
    std::int64_t registered = 0;  // extensions with a registered phone
    std::int64_t wakeable = 0;    // extensions whose sleeping phone can be woken
    std::int64_t lately = 0;      // calls from outside in the last 3 hours
    std::int64_t a_week_ago = 0;  // calls from outside in the same 3 hours a week earlier
    bool asterisk_answers = false;
    bool database_answers = false;
    bool loading_copy = false;         // the database refused while a pulled copy was loading
    bool registrations_known = false;  // the trunk registrations were asked, or needed no asking
    bool day_off = false;
    bool operator==(const StatusSummary&) const = default;
};

}  // namespace quolix
