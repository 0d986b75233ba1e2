/*
 * Gathers the facts about phones, calls, trunks, backups, standby and the machine itself into one
 * StatusSummary. build_status_summary starts with a single SQL row, and without that row it
 * returns the bare summary of database_failed_summary and asks nothing further. With it, the trunk
 * names are checked against Asterisk's registrations, the day-off rules are matched against the
 * row's date, and disk and environment facts are read through run_blocking. The backup facts come
 * before the standby facts, which may fall back on them. One process-wide flag keeps repeated
 * registration failures from repeating their log line.
 */
#include "watch/status_summary.hpp"

#include <atomic>

#include <fmt/format.h>

#include "core/certificate_end.hpp"
#include "core/files.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "manager/ami_actions.hpp"
#include "snapshot/backup_facts.hpp"
#include "snapshot/statement.hpp"
#include "watch/asterisk_db_route.hpp"
#include "watch/day_off.hpp"

namespace quolix {
namespace {

// Used as the backup interval in the standby facts when backup_every() gives none; BackupFacts
// reports that same case separately as `unscheduled`.
constexpr std::int64_t backup_every_unscheduled = 86400;

// The hours looked back for calls from outside, and the days back to the same hours to compare.
constexpr const char* hours_back = "3";
// Seven days back lands on the same weekday, which the day-off reasoning in the query relies on.
// Both values are text because the SQL joins them to ' hours' and ' days' before casting to an
// interval.
constexpr const char* days_back = "7";

// $1 is the hours and $2 the days. With 3 and 7, a run on Friday at 11:00 counts calls from after
// 08:00 today as `lately`, and calls from after 08:00 up to 11:00 on the Friday before as
// `a_week_ago`. Both windows must stay equally long and filter callers alike, or the two counts
// cannot be compared. The outer SELECT has no FROM, so empty tables still give one row, with
// counts of 0 and NULL for the aggregated names and rules. The column aliases are the names
// read_summary_row looks up.
constexpr const char* summary_sql =
    "SELECT (SELECT count(*) FROM endpoints) AS extensions,\n"
    "                    (SELECT count(*) FROM endpoints e\n"
    "                      WHERE EXISTS (SELECT 1 FROM registered_contacts c\n"
    "                                     WHERE c.endpoint = e.extension)) AS registered,\n"
    "                    -- The other way to reach a phone. An app that sleeps is\n"
    "                    -- rendered with qualify_frequency 0 and renews no\n"
    "                    -- registration while it is asleep, which alias_for calls\n"
    "                    -- the ordinary case on the day after a phone was set up;\n"
    "                    -- quolix-dial wakes it before every ring, so a remembered\n"
    "                    -- alias is a phone that rings.\n"
    "                    (SELECT count(*) FROM endpoints e\n"
    "                      WHERE e.wake_driver <> 'none'\n"
    "                        AND EXISTS (SELECT 1 FROM wake_aliases w\n"
    "                                     WHERE w.extension = e.extension)) AS wakeable,\n"
    "                    -- Only what came in, on both halves of the comparison.\n"
    "                    -- The finding says nothing has come through, and the\n"
    "                    -- paragraph this module opens with is about a customer\n"
    "                    -- saying they have been ringing all morning: both are\n"
    "                    -- inbound. Counting every direction meant the check fired\n"
    "                    -- on total silence alone, so a dead DID or an inbound\n"
    "                    -- route edited to match nothing said nothing at all in an\n"
    "                    -- office that also dials out -- and the trunk stays\n"
    "                    -- registered through both of those, so trunk: says\n"
    "                    -- nothing either. There is no direction column and the\n"
    "                    -- schema cannot grow one cheaply; a call whose caller is\n"
    "                    -- one of our own extensions is one of ours going out or\n"
    "                    -- across. NOT EXISTS rather than NOT IN because an\n"
    "                    -- anonymous caller has no number at all and is still a\n"
    "                    -- caller.\n"
    "                    (SELECT count(*) FROM calls c\n"
    "                      WHERE c.started_at > now() - ($1 || ' hours')::interval\n"
    "                        AND NOT EXISTS (SELECT 1 FROM endpoints e\n"
    "                                         WHERE e.extension = c.from_number)) AS lately,\n"
    "                    (SELECT count(*) FROM calls c\n"
    "                      WHERE c.started_at > now() - ($2 || ' days')::interval\n"
    "                                                - ($1 || ' hours')::interval\n"
    "                        AND c.started_at <= now() - ($2 || ' days')::interval\n"
    "                        AND NOT EXISTS (SELECT 1 FROM endpoints e\n"
    "                                         WHERE e.extension = c.from_number)) AS a_week_ago,\n"
    "                    (SELECT string_agg(name, ',' ORDER BY name) FROM trunks\n"
    "                      WHERE is_active AND registers) AS trunks,\n"
    "                    -- The days off, as rules, and today as this clock spells\n"
    "                    -- it. The silence below is measured against the same\n"
    "                    -- weekday a week ago, which says nothing about a public\n"
    "                    -- holiday: a week before the third of October is an\n"
    "                    -- ordinary working Friday. Asterisk's own spelling, since\n"
    "                    -- these are the spans the dial plan hands to GotoIfTime.\n"
    "                    (SELECT string_agg(spec, ',,' ORDER BY name) FROM holidays\n"
    "                      WHERE is_active) AS days_off,\n"
    "                    trim(lower(to_char(now(), 'Dy'))) AS weekday,\n"
    "                    extract(day FROM now())::bigint AS today,\n"
    "                    trim(lower(to_char(now(), 'Mon'))) AS this_month";

// The one row of the summary query.
struct SummaryRow {
    std::int64_t extensions = 0;
    std::int64_t registered = 0;
    std::int64_t wakeable = 0;
    // Calls of the last three hours whose caller is not one of our extensions; `a_week_ago` is the
    // same count seven days earlier.
    std::int64_t lately = 0;
    std::int64_t a_week_ago = 0;
    // Names joined by single commas in name order; empty when no active trunk registers.
    std::string trunks;
    // Day-off rules joined by a double comma, since a rule may hold single commas of its own;
    // empty when none is active.
    std::string days_off;
    // Lower case and abbreviated, such as "fri"; `this_month` is spelled the same way, such as
    // "oct". Both follow the database's clock, not this process's.
    std::string weekday;
    std::int64_t today = 0;
    std::string this_month;
};

// The registrations line is written once per run of failures: on the first after start or after
// a success, not again until a success.
std::atomic<bool> registrations_reported{false};

// A failed query and an empty result both come back as none, so the caller has one case to handle.
Task<std::optional<SummaryRow>> read_summary_row(DbClient& db) {
    auto read = co_await db.run([](pqxx::connection& connection) -> std::optional<SummaryRow> {
        auto rows = run_statement(connection, summary_sql, hours_back, days_back);
        if (rows.empty()) return std::nullopt;
        const auto& row = rows[0];
        return SummaryRow{
            .extensions = row["extensions"].as<std::int64_t>(),
            .registered = row["registered"].as<std::int64_t>(),
            .wakeable = row["wakeable"].as<std::int64_t>(),
            .lately = row["lately"].as<std::int64_t>(),
            .a_week_ago = row["a_week_ago"].as<std::int64_t>(),
            .trunks = row["trunks"].as<std::string>(""),
            .days_off = row["days_off"].as<std::string>(""),
            .weekday = row["weekday"].as<std::string>(),
            .today = row["today"].as<std::int64_t>(),
            .this_month = row["this_month"].as<std::string>(),
        };
    });
    // The outer result says whether the query ran, the inner optional whether it had a row; this
    // folds the two into one.
    co_return read ? std::move(*read) : std::nullopt;
}

// Empty pieces are dropped, so an empty column gives no names at all rather than one nameless
// trunk. "east,west" gives two names.
std::vector<std::string> split_trunk_names(std::string_view text) {
    std::vector<std::string> names;
    for (auto& name : split(text, ',')) {
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

// Each trunk registered when some registration of exactly its name is.
std::vector<TrunkEntry> match_registrations(const std::vector<std::string>& names,
                                            const std::vector<manager::AmiRegistration>& registrations) {
    // A trunk that Asterisk does not list is still entered, as not registered, so it can be
    // reported rather than vanish. The order of the names is kept.
    std::vector<TrunkEntry> trunks;
    for (const auto& name : names) {
        const bool registered = std::any_of(registrations.begin(), registrations.end(), [&](const auto& registration) {
            return registration.name == name && registration.registered;
        });
        trunks.push_back({.name = name, .registered = registered});
    }
    return trunks;
}

// Asks Asterisk for the registrations of the trunks; false when that failed.
Task<bool> ask_registrations(AppState& state, const std::vector<std::string>& names, const manager::AmiTimes& times,
                             StatusSummary& summary) {
    // Begins as an error so that `listed` holds a definite outcome before the try block; the call
    // or the handler then replaces it.
    Result<std::vector<manager::AmiRegistration>> listed = Error::io("the manager session did not run");
    try {
        // The login and the times are captured by copy, so the work on the blocking pool does not
        // reach back into `state` or this coroutine's parameters.
        listed = co_await run_blocking([login = state.ami, times] { return manager::list_registrations(login, times); });
    } catch (const std::exception& e) {
        listed = Error::io(e.what());
    }
    if (!listed) {
        // exchange returns the earlier value: the first failure sees false and prints, while later
        // ones see true and stay quiet.
        if (!registrations_reported.exchange(true)) {
            print_err(fmt::format("watch     could not ask about the registrations: {}", listed.error().text()));
        }
        co_return false;
    }
    // A success arms the message again, so the next run of failures is written once too.
    registrations_reported = false;
    // Filled only on success. After a failure the list is left alone and the caller records
    // registrations_known as false, which makes unjudged_prefixes hold back the trunk: checks
    // instead of telling them well again.
    summary.trunks = match_registrations(names, *listed);
    co_return true;
}

// A setting without a value and one stored as empty text both read as "", so callers cannot tell
// them apart.
Task<std::string> setting_text(DbClient& db, std::string_view key) {
    co_return (co_await read_setting(db, key)).value_or("");
}

// What the disk and the environment say: the destination, the newest local archive, the intervals.
struct OutsideFacts {
    std::optional<BackupDestination> destination;
    // The destination in words; stays empty when none is set.
    std::string away;
    bool unreadable = false;
    // File name only, without its directory, because archive_written_at works out the time from
    // the name. None on a standby, or when no newest file is found.
    std::optional<std::string> newest_archive;
};

// Reads files, so it is called through run_blocking and hands everything back by value for the
// coroutines to use afterwards.
OutsideFacts read_outside_facts(bool standby) {
    OutsideFacts facts;
    facts.destination = read_backup_destination();
    if (facts.destination) facts.away = describe_destination(*facts.destination);
    facts.unreadable = backup_to_unreadable();
    // A standby judges its copy by the archive named in the setting standby_archive, so its own
    // backup directory is not searched.
    if (!standby) {
        if (auto newest = newest_file(backups_directory())) facts.newest_archive = newest->filename().string();
    }
    return facts;
}

// Combines the facts already read from outside with what the settings table remembers about the
// last backup and its sending.
Task<BackupFacts> gather_backup_facts(DbClient& db, const OutsideFacts& outside) {
    BackupFacts backup{.away = outside.away, .unreadable = outside.unreadable, .unscheduled = !backup_every()};
    backup.written_at = co_await setting_text(db, "backup_written_at");
    // How sending went to the destination set now: another destination's state is not its own.
    if (outside.destination) {
        // read_sending_state takes a map from key to value, so the list of settings is moved into
        // one first.
        std::map<std::string, std::string> settings;
        for (Setting& setting : co_await read_settings(db, SettingFamily::all)) {
            settings[std::move(setting.key)] = std::move(setting.value);
        }
        const SendingState sending = read_sending_state(settings, *outside.destination);
        backup.away_at = sending.away_at;
        backup.away_error = sending.away_error;
    }
    backup.left_out = co_await setting_text(db, "backup_left_out");
    backup.two_days_ago = format_days_ago(2);
    co_return backup;
}

// Filled in on both kinds of machine. `live` tells them apart: it is empty on the live machine,
// which is what is_standby_machine in open_alerts.cpp tests.
Task<StandbyFacts> gather_standby_facts(AppState& state, const OutsideFacts& outside, const BackupFacts& backup) {
    StandbyFacts standby;
    if (!state.live_machine) {
        std::optional<std::string> written;
        if (outside.newest_archive) written = archive_written_at(*outside.newest_archive);
        // The time in the newest local archive's name comes first. With no archive, or a name that
        // gives no time, the backup_written_at setting already held in `backup` is used.
        standby.copy_written_at = written ? *written : backup.written_at;
    } else {
        // Here the copy is the archive last named in the settings; an absent or unreadable name
        // leaves the time empty.
        standby.copy_written_at = archive_written_at(co_await setting_text(*state.db, "standby_archive")).value_or("");
    }
    standby.live = state.live_machine.value_or("");
    standby.pulled_at = co_await setting_text(*state.db, "standby_pulled_at");
    standby.caught_up_at = co_await setting_text(*state.db, "standby_caught_up_at");
    standby.seen_at = co_await setting_text(*state.db, "standby_seen_at");
    // `now` is taken here, after the settings above were awaited and in the same read as the
    // probe, so it is not older than the times it is compared with.
    state.live_probe.read([&](const std::optional<bool>& probe) {
        standby.live_answers = probe;
        standby.pull_every = static_cast<std::int64_t>(standby_every());
        const auto every = backup_every();
        // Without a schedule this becomes 86400, so the field always holds a number.
        standby.backup_every = every ? static_cast<std::int64_t>(*every) : backup_every_unscheduled;
        standby.now = format_now();
    });
    co_return standby;
}

}  // namespace

// While a pulled copy is loading, a failed query does not count as the database refusing:
// copy_loading true gives database_answers true and loading_copy true, and false gives false for
// both. In either case unjudged_prefixes answers with "", so no open check is told well again on
// the strength of this summary.
StatusSummary database_failed_summary(bool asterisk_answers, bool copy_loading) {
    StatusSummary summary;
    summary.asterisk_answers = asterisk_answers;
    summary.database_answers = copy_loading;
    summary.loading_copy = copy_loading;
    return summary;
}

// The row must come first, since the trunk names and day-off rules are taken from it and its
// absence ends the work early.
Task<StatusSummary> build_status_summary(AppState& state, SummaryProbes probes) {
    StatusSummary summary;
    // With no ami_up flag at all, Asterisk counts as not answering.
    summary.asterisk_answers = state.ami_up && state.ami_up->load();

    const std::optional<SummaryRow> row = co_await read_summary_row(*state.db);
    if (!row) co_return database_failed_summary(summary.asterisk_answers, state.copy_loading.load());

    const std::vector<std::string> trunk_names = split_trunk_names(row->trunks);
    // Starts true because with no registering trunks there is nothing left unknown. It also stays
    // true when Asterisk does not answer, but unjudged_prefixes covers trunk: for that case before
    // it looks at this flag.
    summary.registrations_known = true;
    if (summary.asterisk_answers && !trunk_names.empty()) {
        summary.registrations_known = co_await ask_registrations(state, trunk_names, probes.manager, summary);
    }

    summary.extensions = row->extensions;
    summary.registered = row->registered;
    summary.wakeable = row->wakeable;
    summary.lately = row->lately;
    summary.a_week_ago = row->a_week_ago;
    // The weekday, day and month come from the same row as the rules, so a day off is judged by
    // the clock that also set the call windows.
    summary.day_off = match_day_spec(split_day_specs(row->days_off), row->weekday, row->today, row->this_month);
    summary.disk_percent = co_await read_disk_use(state.recordings, probes.disk);
    summary.certificate_days = co_await run_blocking([] { return certificate_days(); });
    summary.asterisk_db =
        co_await run_blocking([folder = state.asterisk_config] { return check_asterisk_db_route(folder); });

    // The environment file and the archive directory are read on the blocking pool.
    const OutsideFacts outside =
        co_await run_blocking([standby = state.live_machine.has_value()] { return read_outside_facts(standby); });
    // Must precede the next step, which dereferences summary.backup and may take the copy's time
    // from it.
    summary.backup = co_await gather_backup_facts(*state.db, outside);
    summary.standby = co_await gather_standby_facts(state, outside, *summary.backup);

    // Without a live status the queues keep their default; otherwise they are sorted and copied
    // out inside with().
    if (state.live) summary.queues = state.live->with([](LiveStatus& live) { return sort_live_entries(live); });
    summary.database_answers = true;
    summary.loading_copy = false;
    co_return summary;
}

}  // namespace quolix
