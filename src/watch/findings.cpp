/*
 * Turns a StatusSummary into a list of findings in the language asked for. list_findings fills one
 * Judging: a refusing database ends the list at once, and after that the checks depend on the
 * machine's role. Calls, backup and the standby's pulls are judged on the live machine, the copy
 * on a standby, and Asterisk's database, the disk and the certificate on both. needs_attention and
 * KeptFindings both start from copy_watch_memory(state), so they go through the same judging.
 */
#include "watch/findings.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/env.hpp"
#include "manager/refused_login.hpp"
#include "snapshot/backup_facts.hpp"
#include "snapshot/backup_times.hpp"

namespace quolix {
namespace {

constexpr std::string_view tone_live = "live";
constexpr std::string_view tone_ringing = "ringing";
// Only fills the sentence. The counts lately and a_week_ago arrive finished, so they have to be
// taken over this same number of hours.
constexpr std::int64_t quiet_hours = 3;
constexpr std::int64_t quiet_before_at_least = 5;
constexpr std::int64_t disk_full_percent = 90;
constexpr std::int64_t certificate_warning_days = 15;

std::string number(std::int64_t value) { return fmt::format("{}", value); }

// What makes a machine the standby is a live machine named in its facts. Facts with an empty live
// can be there on the live machine too, where they serve judge_standby_pull.
bool is_standby(const StatusSummary& summary) { return summary.standby && !summary.standby->live.empty(); }

// A stamp is earlier than another when it sorts before it byte by byte; an empty one always is.
bool earlier(const std::string& stamp, const std::string& than) { return stamp.empty() || stamp < than; }

// Collects the findings of one pass. It refers to the summary and does not copy it, so the summary
// has to outlive it.
struct Judging {
    const StatusSummary& summary;
    Language language;
    std::vector<Finding> found;

    // Title and state come in as English text and are translated here; the sentence has to arrive
    // translated, because the caller fills in its values. The key becomes the check key of an
    // alert, so it must stay the same while the same thing is wrong and hold no figure that moves.
    void add(std::string key, std::string_view title, std::string sentence, std::string_view state,
             std::optional<std::string> area, std::string_view tone) {
        found.push_back(Finding{.key = std::move(key),
                                .title = std::string(translate(language, title)),
                                .sentence = std::move(sentence),
                                .state = std::string(translate(language, state)),
                                .area = std::move(area),
                                .tone = std::string(tone)});
    }

    // For titles that carry a name: they have been through say already and must not be translated
    // again.
    void add_titled(std::string key, std::string title, std::string sentence, std::string_view state,
                    std::optional<std::string> area) {
        found.push_back(Finding{.key = std::move(key),
                                .title = std::move(title),
                                .sentence = std::move(sentence),
                                .state = std::string(translate(language, state)),
                                .area = std::move(area),
                                .tone = std::string(tone_live)});
    }

    // Phones, trunks, queues and quiet: only where Asterisk answers and this is the live machine.
    void judge_calls() {
        // Needs at least one extension, so an empty installation is not told that nobody can be
        // rung. Anything registered or wakeable, or a day off, also keeps it silent.
        if (summary.extensions >= 1 && summary.registered == 0 && summary.wakeable == 0 && !summary.day_off) {
            add("phones", "Phones",
                say(language, "Not one of the {count} extensions has a phone registered, so nobody here can be rung.",
                    {{"count", number(summary.extensions)}}),
                "none registered", "extensions", tone_live);
        }
        // Each trunk that is down gets a finding of its own, with its name in the key, so that two
        // of them are told apart and each can get well alone.
        for (const auto& trunk : summary.trunks) {
            if (trunk.registered) continue;
            add_titled("trunk:" + trunk.name, say(language, "Trunk {trunk}", {{"trunk", trunk.name}}),
                       say(language, "{trunk} is not registered with the provider, so nothing can be dialled out over it.",
                           {{"trunk", trunk.name}}),
                       "not registered", "getting-out");
        }
        // Nothing is tested here: each queue in the summary becomes a finding. Whoever fills
        // summary.queues must therefore list only those with callers waiting and nobody signed in.
        for (const auto& queue : summary.queues) {
            add_titled("queue:" + queue.queue, say(language, "Queue {queue}", {{"queue", queue.queue}}),
                       say(language, "{waiting} waiting and nobody signed in to take them.",
                           {{"waiting", number(queue.waiting)}}),
                       "nobody there", "queue:" + queue.queue);
        }
        // Silence counts only against a week ago that was busy enough: 0 calls now and 5 then
        // gives a finding, 0 and 4 gives none.
        if (summary.lately == 0 && summary.a_week_ago >= quiet_before_at_least && !summary.day_off) {
            add("quiet", "Calls",
                say(language,
                    "Nothing has come through for {hours} hours, while the same hours a week ago carried {before} calls.",
                    {{"hours", number(quiet_hours)}, {"before", number(summary.a_week_ago)}}),
                "quiet", "calls", tone_live);
        }
    }

    void judge_standby_copy_of(const StandbyFacts& standby) {
        switch (judge_standby_copy(standby)) {
        case CopyJudgement::unconfirmed:
        case CopyJudgement::behind: {
            // Both verdicts share this key and sentence, so moving from one to the other stays one
            // check.
            const auto written = parse_timestamp(standby.copy_written_at);
            const auto now = parse_timestamp(standby.now);
            // A copy stamped later than now, as two clocks that disagree can make it, counts as
            // age 0. Where either stamp cannot be read there is no age to give.
            const std::string old = written && now ? describe_age(std::max<std::int64_t>(0, *now - *written), language)
                                                   : std::string(translate(language, "not here at all"));
            add("standby:copy", "The copy",
                say(language,
                    "This machine has not been able to confirm for three pulls that it holds the newest copy of "
                    "{live} there is. The newest it has is {old}, so that is what a takeover would lose. Either it "
                    "cannot reach the backup destination or what it fetches will not load.",
                    {{"live", standby.live}, {"old", old}}),
                "behind", "keeping", tone_ringing);
            break;
        }
        case CopyJudgement::live_silent:
            add("standby:live", "The live machine",
                say(language,
                    "{live} is not answering. This machine holds a copy of it and does not take over by itself: run "
                    "quolix takeover here once somebody has decided that it should.",
                    {{"live", standby.live}}),
                "not answering", "keeping", tone_live);
            break;
        case CopyJudgement::fresh: break;
        }
    }

    // A backup that reaches its destination, and a standby that has stopped leaving its note there.
    void judge_standby_pull(const BackupFacts& backup, const StandbyFacts& standby) {
        // Where the backup itself does not arrive, the pull is not judged: the backup finding
        // already tells it. Together with the next line this is the opposite of the tests in
        // describe_backup_reach, so "backup" and "standby:pull" do not stand in one list. Change
        // both places together.
        if (backup.away.empty() || backup.unreadable || !backup.away_error.empty()) return;
        if (earlier(backup.away_at, backup.two_days_ago)) return;
        const PullGap gap = pull_is_stale(standby.seen_at, backup.away_at, standby.pull_every, standby.backup_every);
        if (!gap.stale) return;
        add("standby:pull", "The standby",
            say(language,
                "Nothing has pulled a copy of this machine for {span}. A standby leaves a note at {away} every time it "
                "pulls, and this one has stopped, so a takeover over there would stand on a copy that old.",
                {{"span", describe_span(gap.seconds, language)}, {"away", backup.away}}),
            "not pulling", "keeping", tone_ringing);
    }

    // Asterisk's own login to the database, which quolix's working connection says nothing about.
    void judge_asterisk_db() {
        const AsteriskDbRoute& route = summary.asterisk_db;
        const std::string file = env_file_named(language);
        // All five values are handed over whichever sentence is used, and each sentence takes what
        // it names: the refused login has no {dbname}, the unreachable server no {user}.
        const auto add_route = [&](std::string_view sentence, std::string_view state) {
            add("asterisk:database", "Asterisk's database",
                say(language, sentence,
                    {{"user", route.user}, {"place", route.place}, {"dbname", route.dbname}, {"file", file},
                     {"folder", route.folder}}),
                state, std::nullopt, tone_live);
        };
        switch (route.state) {
        case AsteriskDbRoute::State::login_refused:
            add_route("Asterisk cannot log in to its database: PostgreSQL at {place} refuses the role {user} with the "
                      "password Asterisk's odbc.ini gives it, so no phone can register and no call gets through. Set "
                      "QUOLIX_DB_PASSWORD in {file} to that role's password, then run quolix config write {folder} "
                      "and restart Asterisk.",
                      "login refused");
            break;
        case AsteriskDbRoute::State::no_database:
            add_route("Asterisk cannot open its database: PostgreSQL at {place} has no database {dbname}, so no phone "
                      "can register and no call gets through. Set QUOLIX_DB_NAME in {file} to the database quolix "
                      "uses, then run quolix config write {folder} and restart Asterisk.",
                      "no such database");
            break;
        case AsteriskDbRoute::State::unreachable:
            add_route("Asterisk cannot reach its database: nothing answers at {place}, where Asterisk's odbc.ini sends "
                      "it, so no phone can register and no call gets through. Set QUOLIX_DB_HOST and QUOLIX_DB_PORT "
                      "in {file} to where PostgreSQL listens, then run quolix config write {folder} and restart "
                      "Asterisk.",
                      "not reached");
            break;
        // Without an odbc.ini or its data source there is no route to judge, so unknown stays as
        // silent as works.
        case AsteriskDbRoute::State::unknown:
        case AsteriskDbRoute::State::works: break;
        }
    }

    void judge_disk_and_certificate() {
        // A missing figure is passed over and not taken for zero. 90 itself already counts as
        // nearly full.
        if (summary.disk_percent && *summary.disk_percent >= disk_full_percent) {
            add("disk", "Disk",
                say(language,
                    "The disk is {percent} percent full. Recordings and the nightly archive are written onto it, and a "
                    "database on a full disk stops taking writes.",
                    {{"percent", number(*summary.disk_percent)}}),
                "nearly full", std::nullopt, tone_ringing);
        }
        if (summary.certificate_days && *summary.certificate_days < certificate_warning_days) {
            const std::int64_t days = *summary.certificate_days;
            // Zero days still counts as not yet expired: -1 takes the first sentence, 0 and 14 the
            // second, and 15 does not get this far.
            std::string sentence =
                days < 0 ? std::string(translate(language,
                                                 "The certificate on this machine has expired, so every browser refuses "
                                                 "the interface until a new one is put there and the service is "
                                                 "restarted."))
                         : say(language,
                               "The certificate on this machine expires in {days} days, and nothing here renews it. "
                               "Replacing the file is half of it: the one being presented is the one read at the last "
                               "restart.",
                               {{"days", number(days)}});
            add("certificate", "Certificate", std::move(sentence), "expiring", std::nullopt, tone_ringing);
        }
    }
};

}  // namespace

std::vector<Finding> list_findings(const StatusSummary& summary, Language language) {
    Judging judging{.summary = summary, .language = language, .found = {}};
    // This return comes before every other check, so that figures which could not be read are not
    // told as faults of their own.
    if (!summary.database_answers) {
        judging.add("database", "Database",
                    std::string(translate(language,
                                          "The database is refusing. Nothing can be read or written, and nothing else "
                                          "about this machine can be judged until it answers again.")),
                    "refusing", std::nullopt, tone_live);
        // found is a member and not a local variable, so without std::move the return would copy
        // the vector.
        return std::move(judging.found);
    }
    const bool standby = is_standby(summary);
    judging.judge_asterisk_db();
    // Asterisk that answers and refuses the login is told apart from one that is silent: what
    // mends it differs. The event reader knows which, at this moment.
    if (!summary.asterisk_answers && manager::event_login_refused()->load()) {
        judging.add("asterisk", "Asterisk",
                    std::string(translate(language,
                                          "Asterisk answers the manager connection and refuses the login: the secret "
                                          "it holds is not QUOLIX_AMI_SECRET, most often because it has not read the "
                                          "manager.conf written with it. Restart Asterisk (systemctl restart asterisk); "
                                          "until then nothing here knows what the phones are doing and no call is "
                                          "being recorded or counted.")),
                    "refusing the login", std::nullopt, tone_live);
    } else if (!summary.asterisk_answers) {
        // The same key as for the refused login above, so passing from silence to refusal stays
        // one check and does not look like one thing mended and another broken.
        judging.add("asterisk", "Asterisk",
                    std::string(translate(language,
                                          "Asterisk is not answering the manager connection, so nothing here knows what "
                                          "the phones are doing and no call is being recorded or counted.")),
                    "not answering", std::nullopt, tone_live);
    } else if (!standby) {
        judging.judge_calls();
    }
    if (summary.backup && !standby) {
        if (auto sentence = describe_backup_reach(*summary.backup, language)) {
            judging.add("backup", "Backup", std::move(*sentence), "not arrived", "keeping", tone_live);
        }
        // Asked apart from the reach: a backup can arrive and still have left something out, so
        // both findings can stand at once under different keys.
        if (!summary.backup->left_out.empty()) {
            judging.add("backup:left-out", "Backup",
                        say(language, "The last one left out what a backup does not keep: {what}",
                            {{"what", summary.backup->left_out}}),
                        "left out", "keeping", tone_ringing);
        }
    }
    // is_standby has made sure that summary.standby holds a value. The next line needs its own
    // test, since a live machine may have no standby facts.
    if (standby) judging.judge_standby_copy_of(*summary.standby);
    if (!standby && summary.backup && summary.standby) judging.judge_standby_pull(*summary.backup, *summary.standby);
    judging.judge_disk_and_certificate();

    // The checks above already run with the live tones first; this keeps that rule when a check is
    // added or moved. The stable form leaves the order within each tone as it was.
    std::stable_partition(judging.found.begin(), judging.found.end(),
                          [](const Finding& finding) { return finding.tone == tone_live; });
    return std::move(judging.found);
}

CopyJudgement judge_standby_copy(const StandbyFacts& standby) {
    switch (judge_standby_state({.copy_written_at = standby.copy_written_at,
                                 .caught_up_at = standby.caught_up_at,
                                 .now = standby.now,
                                 .pull_every = standby.pull_every,
                                 .live_answered = standby.live_answers})) {
    // Having pulled nothing is not fresh: it ends in the standby:copy finding.
    case StandbyState::nothing_pulled: return CopyJudgement::unconfirmed;
    case StandbyState::standing_by: return CopyJudgement::fresh;
    case StandbyState::behind: return CopyJudgement::behind;
    case StandbyState::live_gone: return CopyJudgement::live_silent;
    }
    // Reached only by a value outside the four cases. It counts as unconfirmed, so it gets told
    // and not passed over.
    return CopyJudgement::unconfirmed;
}

// None means there is nothing to tell: no destination is set, or the last arrival is recent and
// without an error. unreadable is asked before away, so a destination that cannot be read is told
// even when away is empty.
std::optional<std::string> describe_backup_reach(const BackupFacts& backup, Language language) {
    if (backup.unreadable) {
        return std::string(
            translate(language, "A destination is set on this machine that cannot be read, so the backup goes nowhere."));
    }
    if (backup.away.empty()) return std::nullopt;
    // Either fault is enough: a recent away_at with an error beside it is told too, and an empty
    // away_at counts as too old.
    if (backup.away_error.empty() && !earlier(backup.away_at, backup.two_days_ago)) return std::nullopt;
    // Keeps what stands before the T, the date of the stamp. Without a T the whole stamp stays; an
    // empty one stays empty and picks the sentence for a backup that never arrived.
    const std::string since = backup.away_at.substr(0, backup.away_at.find('T'));
    std::string sentence =
        since.empty() ? say(language, "The backup has never reached {away}.", {{"away", backup.away}})
                      : say(language, "The backup has not reached {away} since {since}.",
                            {{"away", backup.away}, {"since", since}});
    // Where no archive is written at all, no sending can mend it: the schedule is what is missing.
    if (backup.unscheduled) sentence += " " + unscheduled_backup_sentence(language);
    if (!backup.away_error.empty()) {
        sentence += " " + say(language, "The last one did not arrive: {why}", {{"why", backup.away_error}});
    }
    return sentence;
}

// The language changes the words and not which findings there are, so any would do for asking
// whether the list is empty.
bool needs_attention(const AppState& state) { return !list_findings(copy_watch_memory(state), Language::english).empty(); }

std::vector<Finding> KeptFindings::list_findings(const AppState& state, Language language) {
    // The quolix:: is needed: inside the class the member's own name hides the free function. The
    // list is judged anew on each call.
    return quolix::list_findings(copy_watch_memory(state), language);
}

}  // namespace quolix
