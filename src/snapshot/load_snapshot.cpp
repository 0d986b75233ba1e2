#include "snapshot/load_snapshot.hpp"
#include "snapshot/load_parts.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "asterisk/dial_patterns.hpp"
#include "asterisk/sounds.hpp"
#include "asterisk/voicemail_spool.hpp"
#include "core/alert_url.hpp"
#include "core/settings.hpp"
#include "snapshot/backup_facts.hpp"
#include "snapshot/folder_facts.hpp"
#include "snapshot/call_filter.hpp"
#include "snapshot/contributions.hpp"
#include "snapshot/counted_week.hpp"
#include "snapshot/list_helpers.hpp"
#include "snapshot/statement.hpp"

namespace quolix {
namespace {

// Whether an outbound route can carry anything at all, and the patterns of the routes that are
// live: switched on, over a trunk that exists and is switched on, by position and pattern.
constexpr const char* emergency_facts_sql =
    "SELECT EXISTS (SELECT 1 FROM trunks WHERE is_active) AS has_trunk,\n"
    "COALESCE((SELECT ARRAY_AGG(o.pattern ORDER BY o.position, o.pattern)\n"
    "          FROM outbound_routes o\n"
    "          WHERE o.is_active\n"
    "          AND EXISTS (SELECT 1 FROM trunks t WHERE t.is_active AND (t.name = o.trunk_name\n"
    "                      OR t.name IN (SELECT trim(f) FROM unnest(string_to_array(o.fallback_trunks, ',')) AS f)))),\n"
    "         '{}') AS patterns";

// The size of every list the rail counts and the two settings it names, in one statement. The
// newest calls the filter selects are counted up to the list's limit, as the list holds them; the
// filter's condition stands in place of {} and the limit is its last parameter (the braces are
// doubled for the two formats the text goes through). Agents are
// counted once per queue they serve, as the queues list them.
constexpr const char* office_counts_sql =
    "SELECT (SELECT count(*) FROM endpoints) AS extensions,\n"
    "       (SELECT count(*) FROM (SELECT 1 FROM calls c WHERE {{}} LIMIT {}) AS listed) AS recent_calls,\n"
    "       (SELECT count(*) FROM inbound_routes) AS inbound_numbers,\n"
    "       (SELECT count(*) FROM holidays) AS days_off,\n"
    "       (SELECT count(*) FROM schedules) AS schedules,\n"
    "       (SELECT count(*) FROM trunks) AS trunks,\n"
    "       (SELECT count(*) FROM outbound_routes) AS outbound_routes,\n"
    "       (SELECT count(*) FROM ring_groups) AS ring_groups,\n"
    "       (SELECT count(*) FROM call_queues) AS queues,\n"
    "       (SELECT count(*) FROM call_queue_members m JOIN call_queues q ON q.number = m.queue_number\n"
    "        WHERE m.signed_in AND NOT m.paused) AS agents_taking_calls,\n"
    "       (SELECT count(*) FROM menus) AS menus,\n"
    "       (SELECT count(*) FROM retention) AS kinds_of_record,\n"
    "       (SELECT count(*) FROM users) AS people,\n"
    "       (SELECT count(*) FROM users WHERE is_admin) AS administrators,\n"
    "       COALESCE((SELECT value FROM settings WHERE key = 'record_calls'), 'none') AS record_calls,\n"
    "       COALESCE((SELECT value FROM settings WHERE key = 'voicemail'), 'none') AS voicemail_mode,\n"
    "       COALESCE((SELECT ARRAY_AGG(number ORDER BY number) FROM call_queues WHERE is_active), '{{{{}}}}')\n"
    "           AS active_queues";

constexpr std::uint64_t backup_every_unscheduled = 86400;
constexpr std::uint64_t stale_after_days = 2;

// Everything the database statements give, filled one statement after the other; what a failed
// statement would have filled keeps its empty default.
struct DatabaseRead {
    // Every part until its statement went through: a broken connection leaves the rest unread.
    std::set<SnapshotPart> unread{std::begin(every_snapshot_part), std::end(every_snapshot_part)};
    std::vector<EndpointRecord> endpoints;
    CountedCalls counted;
    bool counted_figures_unread = false;
    std::vector<ScheduleRecord> schedules;
    bool has_active_trunk = false;
    std::vector<std::string> live_patterns;
    SettingsMap settings;
    std::vector<TrunkRecord> trunks;
    std::vector<OutboundRecord> outbound;
    std::vector<InboundRecord> inbound;
    std::vector<GroupRecord> groups;
    std::vector<QueueRecord> queues;
    CallFigures week;
    std::vector<MenuRecord> menus;
    std::vector<HolidayRecord> holidays;
    std::vector<UserRecord> users;
    std::vector<PluginHook> hooks;
    std::vector<CallbackRecord> callbacks;
    std::vector<RetentionRecord> retention;
    std::vector<TodayQueueRow> today_per_queue;
    std::optional<OfficeCounts> counts;
    std::vector<std::string> active_queues;
};

// What lives outside the database: the spool, the sounds, the environment, the archives, the move.
struct OutsideRead {
    std::vector<SoundFile> sounds;
    std::vector<MessageRecord> messages;
    std::optional<BackupDestination> destination;
    bool destination_unreadable = false;
    std::optional<std::string> newest_archive_name;
    std::uint64_t pull_every = default_standby_every;
    std::optional<std::uint64_t> backup_every;
    std::string now;
    std::string stale_before;
    std::optional<Move> move;
    std::string alert_host;
};

bool wants_charts(SnapshotArea area) { return area == SnapshotArea::overview || area == SnapshotArea::everything; }

// Runs one part's read and marks the part read when it went through.
template <class F>
void read_part(std::set<SnapshotPart>& unread, SnapshotPart part, F&& read) {
    if (!attempt_statement(std::forward<F>(read))) unread.erase(part);
}

template <class Reader>
void read_list(pqxx::connection& connection, DatabaseRead& out, SnapshotPart part, const char* sql, Reader reader,
               auto& into) {
    read_part(out.unread, part, [&] { into = read_rows(run_prepared(connection, sql), reader); });
}

// The people, then every phone in one statement handed to its person; when the phones cannot be
// read, the people are listed without them, and the part counts as unread.
void read_users(pqxx::connection& connection, DatabaseRead& out) {
    std::vector<std::int64_t> ids;
    read_part(out.unread, SnapshotPart::people, [&] {
        std::vector<UserRecord> read;
        std::vector<std::int64_t> read_ids;
        for (const auto& row : run_prepared(connection, record_sql::users)) {
            read_ids.push_back(row["id"].as<std::int64_t>());
            read.push_back(read_user(row));
        }
        out.users = std::move(read);
        ids = std::move(read_ids);
    });
    if (out.users.empty()) return;
    const bool phones_failed = attempt_statement([&] {
        std::unordered_map<std::int64_t, std::vector<PhoneRecord>> phones;
        for (const auto& row : run_prepared(connection, record_sql::phones)) {
            phones[row["user_id"].as<std::int64_t>()].push_back(read_phone(row));
        }
        for (std::size_t i = 0; i < out.users.size(); ++i) {
            if (auto found = phones.find(ids[i]); found != phones.end()) out.users[i].phones = std::move(found->second);
        }
    }).has_value();
    if (phones_failed) out.unread.insert(SnapshotPart::people);
}

// Stamps the first registration of the extensions that have a contact and no stamp yet. The
// endpoints were just read with both facts, so the write runs only when one of them needs it.
void mark_first_registrations(pqxx::connection& connection, std::vector<EndpointRecord>& endpoints) {
    const bool any_unmarked = std::any_of(endpoints.begin(), endpoints.end(),
                                          [](const EndpointRecord& e) { return e.registered && !e.ever_registered; });
    if (!any_unmarked) return;
    attempt_statement([&] {
        std::unordered_set<std::string> stamped;
        for (const auto& row : run_statement(connection, record_sql::mark_first_registrations)) {
            stamped.insert(row["extension"].as<std::string>());
        }
        for (auto& endpoint : endpoints) {
            if (stamped.contains(endpoint.extension)) endpoint.ever_registered = true;
        }
    });
}

// What one load's statements cover: the parts, and beside them the facts that only a whole load
// reads (the emergency numbers, the week's call figures), today's queue figures, the charts and
// the plugins' hooks.
struct DatabaseReach {
    std::set<SnapshotPart> parts;
    std::int64_t listed_calls = listed_calls_limit;
    bool whole = false;
    bool queue_figures = false;
    bool charts = false;
    bool hooks = false;
    std::function<bool(pqxx::connection&)> first;  // see SnapshotReach
    bool counts = false;
    bool has(SnapshotPart part) const { return parts.contains(part); }
};

DatabaseReach whole_reach(SnapshotArea area) {
    return {
        .parts = {std::begin(every_snapshot_part), std::end(every_snapshot_part)},
        .whole = true,
        .queue_figures = true,
        .charts = wants_charts(area),
        .hooks = area == SnapshotArea::overview,
    };
}

// The week's totals and top answerers. With no filter the counted calls are exactly the week's,
// so their figures are taken over instead of counting the same calls again.
CallFigures week_figures(pqxx::connection& connection, const CallsFilter& filter, const DatabaseReach& reach,
                         const CountedCalls& counted, bool figures_unread) {
    if (reach.has(SnapshotPart::calls) && !figures_unread && selects_last_week(filter)) {
        return {.answered_by = counted.counts.figures.answered_by, .totals = counted.counts.figures.totals};
    }
    return count_week(connection);
}

// The rail's counts in one statement; all zero when it fails.
void read_office_counts(pqxx::connection& connection, const CallsFilter& filter, std::int64_t listed_calls,
                        DatabaseRead& out) {
    OfficeCounts counts;
    attempt_statement([&] {
        CallsCondition condition = build_calls_condition(filter);
        condition.params.push_back(std::to_string(listed_calls));
        const std::string sql = fmt::format(fmt::runtime(office_counts_sql), fmt::format("${}", condition.params.size()));
        const auto rows = run_with_condition(connection, sql.c_str(), condition);
        if (rows.empty()) return;
        const auto& row = rows[0];
        const auto size = [&](const char* column) { return row[column].as<std::size_t>(); };
        OfficeCounts read{
            .extensions = size("extensions"),
            .recent_calls = size("recent_calls"),
            .inbound_numbers = size("inbound_numbers"),
            .days_off = size("days_off"),
            .schedules = size("schedules"),
            .trunks = size("trunks"),
            .outbound_routes = size("outbound_routes"),
            .ring_groups = size("ring_groups"),
            .queues = size("queues"),
            .agents_taking_calls = size("agents_taking_calls"),
            .menus = size("menus"),
            .kinds_of_record = size("kinds_of_record"),
            .people = size("people"),
            .administrators = size("administrators"),
            .record_calls = row["record_calls"].as<std::string>(),
            .voicemail_mode = row["voicemail_mode"].as<std::string>(),
        };
        out.active_queues = read_text_array(row["active_queues"]);
        read.active_queues = out.active_queues.size();
        counts = std::move(read);
    });
    out.counts = std::move(counts);
}

void read_database(pqxx::connection& connection, const CallsFilter& filter, const DatabaseReach& reach,
                   DatabaseRead& out) {
    if (reach.has(SnapshotPart::extensions)) {
        read_part(out.unread, SnapshotPart::extensions,
                  [&] { out.endpoints = read_endpoints(run_prepared(connection, record_sql::endpoints)); });
        mark_first_registrations(connection, out.endpoints);
    }
    if (reach.has(SnapshotPart::calls)) {
        out.counted = count_calls(connection, filter, reach.listed_calls, out.counted_figures_unread);
        if (!out.counted.list_unread) out.unread.erase(SnapshotPart::calls);
    }
    if (reach.has(SnapshotPart::schedules)) {
        read_list(connection, out, SnapshotPart::schedules, record_sql::schedules, read_schedule, out.schedules);
    }
    if (reach.whole) {
        attempt_statement([&] {
            auto rows = run_statement(connection, emergency_facts_sql);
            if (rows.empty()) return;
            auto patterns = read_text_array(rows[0]["patterns"]);
            out.has_active_trunk = rows[0]["has_trunk"].as<bool>();
            out.live_patterns = std::move(patterns);
        });
    }
    // Every setting the snapshot shows comes from this one table; one statement reads them all.
    if (reach.has(SnapshotPart::settings)) {
        read_part(out.unread, SnapshotPart::settings, [&] {
            pqxx::nontransaction work(connection);
            SettingsMap settings;
            for (auto& setting : read_settings(work, SettingFamily::all)) settings[setting.key] = std::move(setting.value);
            out.settings = std::move(settings);
        });
    }
    const auto list = [&](SnapshotPart part, const char* sql, auto reader, auto& into) {
        if (reach.has(part)) read_list(connection, out, part, sql, reader, into);
    };
    list(SnapshotPart::trunks, record_sql::trunks, read_trunk, out.trunks);
    list(SnapshotPart::outbound_routes, record_sql::outbound, read_outbound, out.outbound);
    list(SnapshotPart::inbound_numbers, record_sql::inbound, read_inbound, out.inbound);
    list(SnapshotPart::ring_groups, record_sql::groups, read_group, out.groups);
    list(SnapshotPart::queues, record_sql::queues, read_queue, out.queues);
    if (reach.whole) out.week = week_figures(connection, filter, reach, out.counted, out.counted_figures_unread);
    if (reach.charts) {
        count_charts(connection, out.week);
    }
    list(SnapshotPart::menus, record_sql::menus, read_menu, out.menus);
    list(SnapshotPart::days_off, record_sql::holidays, read_holiday, out.holidays);
    if (reach.has(SnapshotPart::people)) read_users(connection, out);
    if (reach.hooks) out.hooks = find_hooked_plugins(connection, HookColumn::surface_url, "contribute");
    list(SnapshotPart::callbacks, record_sql::callbacks, read_callback, out.callbacks);
    list(SnapshotPart::retention, record_sql::retention, read_retention, out.retention);
    if (reach.queue_figures) out.today_per_queue = count_today_per_queue(connection);
    if (reach.counts) read_office_counts(connection, filter, reach.listed_calls, out);
}

// The backups' destination, the newest archive and the standby's rhythm.
void read_backup_facts(const AppState& state, OutsideRead& out) {
    out.destination = read_backup_destination();
    out.destination_unreadable = backup_to_unreadable();
    if (!state.live_machine) {
        if (auto newest = folder_newest_file(backups_directory())) {
            out.newest_archive_name = newest->filename().string();
        }
    }
    out.pull_every = standby_every();
    out.backup_every = backup_every();
}

OutsideRead read_outside(const AppState& state, MoveSource* moves, FolderReach reach) {
    OutsideRead out;
    out.now = format_now();
    out.stale_before = format_days_ago(stale_after_days);
    if (reach.sounds) {
        for (auto& sound : folder_sounds(state.sounds)) {
            out.sounds.push_back({std::move(sound.reference), std::move(sound.name)});
        }
    }
    if (reach.move && moves) out.move = moves->load_move(state.moves);
    if (reach.alert_host) out.alert_host = strip_url_to_host(read_alert_url());
    if (reach.spool) {
        for (auto& message : spool_messages(state.voicemail)) {
            out.messages.push_back({
                .extension = std::move(message.extension),
                .id = std::move(message.id),
                .caller = std::move(message.caller),
                .left_at = std::move(message.origdate),
                .seconds = message.duration,
            });
        }
    }
    if (reach.backups) read_backup_facts(state, out);
    return out;
}

std::string setting_or(const SettingsMap& settings, const char* key, std::string fallback) {
    auto found = settings.find(key);
    return found == settings.end() ? std::move(fallback) : found->second;
}

std::vector<QueueFigures> figure_queues(AppState& state, const std::vector<QueueRecord>& queues,
                                        const std::vector<TodayQueueRow>& today) {
    auto figure = [&](const LiveStatus& live) {
        std::vector<QueueFigures> figures;
        for (const auto& queue : queues) {
            if (queue.is_active) figures.push_back(queue_stats_object(queue, today, live));
        }
        return figures;
    };
    if (!state.live) return figure(LiveStatus{});
    // Held only for the counting; the event reader thread takes the same lock to change it.
    return state.live->with([&](LiveStatus& live) { return figure(live); });
}

// Callers waiting in the active queues, as the live state last heard.
std::int64_t count_waiting(AppState& state, const std::vector<std::string>& active_queues) {
    if (!state.live || active_queues.empty()) return 0;
    return state.live->with([&](LiveStatus& live) {
        std::int64_t waiting = 0;
        for (const auto& queue : active_queues) waiting += lookup_live_waiting(live, queue);
        return waiting;
    });
}

std::vector<std::string> find_uncarried_emergency(const DatabaseRead& read) {
    if (!read.has_active_trunk) return {};
    asterisk::RoutingTables tables;
    tables.trunk = asterisk::DialTrunk{};
    for (const auto& pattern : read.live_patterns) tables.routes.push_back({.pattern = pattern});
    return asterisk::find_uncarried_numbers(std::span<const std::string_view>(asterisk::emergency_numbers), tables);
}

BackupStatus backup_status(const SettingsMap& settings, const OutsideRead& outside) {
    // How sending went to the destination set now: another destination's state is not its own.
    const SendingState sending = outside.destination ? read_sending_state(settings, *outside.destination) : SendingState{};
    return {
        .destination = outside.destination ? describe_destination(*outside.destination) : std::string(),
        .written_at = setting_or(settings, "backup_written_at", ""),
        .away_at = sending.away_at,
        .away_error = sending.away_error,
        .left_out = setting_or(settings, "backup_left_out", ""),
        .stale_before = outside.stale_before,
        .destination_unreadable = outside.destination_unreadable,
        .every = outside.backup_every,
    };
}

StandbyStatus standby_status(AppState& state, const SettingsMap& settings, const OutsideRead& outside) {
    StandbyStatus standby;
    if (!state.live_machine) {
        std::optional<std::string> written;
        if (outside.newest_archive_name) written = archive_written_at(*outside.newest_archive_name);
        standby.last_archive = written ? *written : setting_or(settings, "backup_written_at", "");
    } else {
        standby.last_archive = archive_written_at(setting_or(settings, "standby_archive", "")).value_or("");
    }
    standby.standby_for = state.live_machine.value_or("");
    standby.pulled_at = setting_or(settings, "standby_pulled_at", "");
    standby.caught_up_at = setting_or(settings, "standby_caught_up_at", "");
    standby.seen_at = setting_or(settings, "standby_seen_at", "");
    standby.live_answered = state.live_probe.copy();
    standby.pull_every = outside.pull_every;
    standby.backup_every = outside.backup_every.value_or(backup_every_unscheduled);
    standby.now = outside.now;
    return standby;
}

FirstSteps first_steps(AppState& state, const std::string& user_name, const Snapshot& snapshot,
                       const SettingsMap& settings) {
    FirstSteps steps{
        .username = user_name,
        .sip_domain = state.current_sip_domain(),
        .https_domain = setting_or(settings, "https_domain", ""),
        .https_state = setting_or(settings, "https_state", ""),
        .password_changed = settings.contains("first_steps_password_changed"),
        .has_trunks = !snapshot.trunks.empty(),
        .has_extensions = !snapshot.endpoints.empty(),
        .https_in_environment = state.https_from_env,
    };
    for (const auto& user : snapshot.users) {
        if (!user.phones.empty()) steps.phone_paired = true;
    }
    if (auto hidden = settings.find("first_steps_hidden"); hidden != settings.end()) {
        steps.hidden = hidden->second == "yes";
    }
    return steps;
}

}  // namespace

SnapshotSources service_snapshot_sources() {
    return {std::make_shared<PluginContributions>(), nullptr};
}

namespace {

// The load itself: the statements `reach` covers on one connection, then the plugins'
// contributions when the area shows them and the folders when asked.
Task<Snapshot> load(AppState& state, DatabaseReach reach, FolderReach folders, SnapshotArea area,
                    const nlohmann::json& arguments, std::optional<std::string> user_name, SnapshotSources sources) {
    const CallsFilter filter = read_calls_filter(text_entries(arguments));

    DatabaseRead read;
    OutsideRead outside;
    // The folders are read in the statements' job, which runs where blocking calls may: one hand-over
    // for the whole load. Without a database, or when its job did not get that far, on their own.
    bool outside_read = !folders.any();
    MoveSource* moves = sources.moves.get();
    if (state.db) {
        // A broken connection ends the statements early; what was read before it stays.
        static_cast<void>(co_await state.db->run([&](pqxx::connection& connection) {
            if (reach.first && !reach.first(connection)) {
                outside_read = true;  // refused: nothing else is read
                return;
            }
            read_database(connection, filter, reach, read);
            if (!outside_read) {
                outside = read_outside(state, moves, folders);
                outside_read = true;
            }
        }));
    }
    if (!outside_read) {
        outside = co_await run_blocking([&state, moves, folders] { return read_outside(state, moves, folders); });
    }
    std::vector<Contribution> contributions;
    if (area == SnapshotArea::overview && sources.contributions) {
        contributions = co_await sources.contributions->ask(read.hooks);
    }

    const SettingsMap& settings = read.settings;
    Snapshot snapshot;
    snapshot.unread = std::move(read.unread);
    snapshot.record_calls = setting_or(settings, "record_calls", "none");
    snapshot.endpoints = std::move(read.endpoints);
    snapshot.call_list = std::move(read.counted.calls);
    snapshot.call_counts = std::move(read.counted.counts);
    snapshot.schedules = std::move(read.schedules);
    snapshot.uncarried_emergency = find_uncarried_emergency(read);
    snapshot.trunks = std::move(read.trunks);
    snapshot.outbound = std::move(read.outbound);
    snapshot.inbound = std::move(read.inbound);
    snapshot.groups = std::move(read.groups);
    snapshot.queues = std::move(read.queues);
    snapshot.menus = std::move(read.menus);
    snapshot.week = std::move(read.week);
    snapshot.holidays = std::move(read.holidays);
    snapshot.voicemail_mode = setting_or(settings, "voicemail", "none");
    snapshot.messages = std::move(outside.messages);
    snapshot.hold_music = setting_or(settings, "hold_music", "");
    snapshot.retention = std::move(read.retention);
    snapshot.backup = backup_status(settings, outside);
    snapshot.standby = standby_status(state, settings, outside);
    snapshot.sound_files = std::move(outside.sounds);
    snapshot.users = std::move(read.users);
    snapshot.mail = mail_setup(read_mail_settings(settings));
    snapshot.report = report_setup(read_report_settings(settings));
    snapshot.callbacks = std::move(read.callbacks);
    snapshot.callback_announcement = setting_or(settings, "callback_announcement", "");
    if (snapshot.callback_announcement.empty()) snapshot.callback_announcement = "vm-goodbye";
    snapshot.contributions = std::move(contributions);
    snapshot.update_available = setting_or(settings, "update_available", "");
    if (reach.queue_figures) snapshot.queue_figures = figure_queues(state, snapshot.queues, read.today_per_queue);
    snapshot.moving = std::move(outside.move);
    if (user_name) snapshot.first_steps = first_steps(state, *user_name, snapshot, settings);
    snapshot.watch_said_at = setting_or(settings, "watch_said_at", "");
    snapshot.alert_host = std::move(outside.alert_host);
    if (read.counts) {
        snapshot.counts = std::move(read.counts);
        snapshot.counts->waiting = count_waiting(state, read.active_queues);
    }
    co_return snapshot;
}

}  // namespace

Task<Snapshot> load_snapshot(AppState& state, SnapshotArea area, nlohmann::json arguments,
                             std::optional<std::string> user_name, SnapshotSources sources) {
    co_return co_await load(state, whole_reach(area), FolderReach::every(), area, arguments, std::move(user_name),
                            std::move(sources));
}

Task<Snapshot> load_snapshot_parts(AppState& state, SnapshotReach reach, nlohmann::json arguments,
                                   std::optional<std::string> user_name, SnapshotSources sources) {
    DatabaseReach database{.parts = {reach.parts.begin(), reach.parts.end()},
                           .listed_calls = reach.listed_calls,
                           .queue_figures = reach.queue_figures,
                           .first = std::move(reach.first),
                           .counts = reach.counts};
    co_return co_await load(state, std::move(database), reach.folders, SnapshotArea::other, arguments,
                            std::move(user_name), std::move(sources));
}

}  // namespace quolix
