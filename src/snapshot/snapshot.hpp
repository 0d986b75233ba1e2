#pragma once
// The Snapshot: everything a screen or an API read may show, read afresh for one request and
// dropped with its answer. A plain owned value: it refers into neither the shared state nor the
// database.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "snapshot/call_counts.hpp"
#include "snapshot/call_figures.hpp"
#include "snapshot/call_rows.hpp"
#include "snapshot/mail_report.hpp"
#include "snapshot/move.hpp"
#include "snapshot/plugins.hpp"
#include "snapshot/records.hpp"

namespace quolix {

// A voicemail message waiting in the spool.
struct MessageRecord {
    std::string extension;
    std::string id;
    std::string caller;
    std::string left_at;  // as the voicemail system wrote it
    std::int64_t seconds = 0;
    bool operator==(const MessageRecord&) const = default;
};

// An uploaded sound: its reference "quolix/{name}" and its name.
struct SoundFile {
    std::string reference;
    std::string name;
    bool operator==(const SoundFile&) const = default;
};

struct BackupStatus {
    std::string destination;  // described; empty when none can be read
    std::string written_at;
    std::string away_at;
    std::string away_error;
    std::string left_out;      // what the last backup left out, a line each; empty when nothing
    std::string stale_before;  // two days before now
    bool destination_unreadable = false;
    // Seconds between two scheduled backups (QUOLIX_BACKUP_EVERY); none when nothing writes one by itself.
    std::optional<std::uint64_t> every;
    bool operator==(const BackupStatus&) const = default;
};

struct StandbyStatus {
    std::string standby_for;   // the live machine; empty on a live machine
    std::string last_archive;  // when the newest archive was written; empty when unknown
    std::string pulled_at;
    std::string caught_up_at;
    std::string seen_at;
    std::string now;
    std::uint64_t pull_every = 0;
    std::uint64_t backup_every = 0;
    std::optional<bool> live_answered;
    bool operator==(const StandbyStatus&) const = default;
};

// The first-steps card of a signed-in person.
struct FirstSteps {
    std::string username;
    std::string sip_domain;
    std::string https_domain;
    std::string https_state;
    bool password_changed = false;
    bool has_trunks = false;
    bool has_extensions = false;
    bool phone_paired = false;
    bool https_in_environment = false;
    std::optional<bool> hidden;
    bool operator==(const FirstSteps&) const = default;
};

// The parts of the snapshot that one read of the database fills, each named for what it holds.
enum class SnapshotPart {
    extensions,
    calls,
    schedules,
    settings,
    trunks,
    outbound_routes,
    inbound_numbers,
    ring_groups,
    queues,
    menus,
    days_off,
    people,
    callbacks,
    retention,
};

// Every part, in the order the load reads them.
inline constexpr SnapshotPart every_snapshot_part[] = {
    SnapshotPart::extensions,  SnapshotPart::calls,           SnapshotPart::schedules,       SnapshotPart::settings,
    SnapshotPart::trunks,      SnapshotPart::outbound_routes, SnapshotPart::inbound_numbers,
    SnapshotPart::ring_groups, SnapshotPart::queues,          SnapshotPart::menus,
    SnapshotPart::days_off,    SnapshotPart::people,          SnapshotPart::callbacks,
    SnapshotPart::retention,
};

// The size of every list the rail beside a screen counts, and the two settings it names, read in
// one statement by a load that reads only some of the lists; beside them what the live state
// knows of the queues. A statement that fails leaves every figure zero.
struct OfficeCounts {
    std::size_t extensions = 0;
    std::size_t recent_calls = 0;  // the newest calls the filter selects, at most the list's limit
    std::size_t inbound_numbers = 0;
    std::size_t days_off = 0;
    std::size_t schedules = 0;
    std::size_t trunks = 0;
    std::size_t outbound_routes = 0;
    std::size_t ring_groups = 0;
    std::size_t queues = 0;
    std::size_t agents_taking_calls = 0;  // signed in and not paused, once per queue they serve
    std::size_t menus = 0;
    std::size_t kinds_of_record = 0;
    std::size_t people = 0;
    std::size_t administrators = 0;
    std::string record_calls = "none";
    std::string voicemail_mode = "none";
    std::size_t active_queues = 0;
    std::int64_t waiting = 0;  // callers waiting in the active queues, as Asterisk last said
    bool operator==(const OfficeCounts&) const = default;
};

struct Snapshot {
    // The parts whose read failed: they are empty (or hold their defaults), which does not mean
    // that nothing is there. The screens show them empty; the API says it could not read them.
    std::set<SnapshotPart> unread;
    std::string record_calls;
    std::vector<EndpointRecord> endpoints;
    std::vector<CallRow> call_list;
    CallCounts call_counts;
    std::vector<ScheduleRecord> schedules;
    std::vector<std::string> uncarried_emergency;
    std::vector<TrunkRecord> trunks;
    std::vector<OutboundRecord> outbound;
    std::vector<InboundRecord> inbound;
    std::vector<GroupRecord> groups;
    std::vector<QueueRecord> queues;
    std::vector<MenuRecord> menus;
    CallFigures week;
    std::vector<HolidayRecord> holidays;
    std::string voicemail_mode;
    std::vector<MessageRecord> messages;
    std::string hold_music;
    std::vector<RetentionRecord> retention;
    BackupStatus backup;
    StandbyStatus standby;
    std::vector<SoundFile> sound_files;
    std::vector<UserRecord> users;
    MailSetup mail;
    ReportSetup report;
    std::vector<CallbackRecord> callbacks;
    std::string callback_announcement;
    std::vector<Contribution> contributions;
    std::string update_available;
    std::vector<QueueFigures> queue_figures;
    std::optional<FirstSteps> first_steps;
    std::optional<Move> moving;
    std::string watch_said_at;
    // The alert webhook's host alone, never its path or credentials; empty when none is set.
    std::string alert_host;
    // Read only by a narrow load asked for them; a whole load's lists say the same.
    std::optional<OfficeCounts> counts;
};

}  // namespace quolix
