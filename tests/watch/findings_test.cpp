/*
 * Feeds hand-made status summaries to the code that turns them into findings, and checks which
 * findings come out, in what order and in what words. Most tests start from well() or
 * standby_machine(), which give no findings, and change only the fields under test. Times are
 * fixed texts inside the facts, the present included, so limits can be tried to the second.
 * judge_standby_copy and describe_backup_reach are also tested directly, and the last test judges
 * the summary kept in the state. One input lies outside the summary: the flag for a refused
 * manager login, which a test must put back.
 */
#include "watch/findings.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "core/env.hpp"
#include "manager/refused_login.hpp"
#include "support/test_state.hpp"

namespace quolix {
namespace {

// A live machine where everything is well: the database and Asterisk answer, phones registered.
StatusSummary well() {
    StatusSummary summary;
    summary.database_answers = true;
    summary.asterisk_answers = true;
    summary.registrations_known = true;
    // One registered phone out of the 4 is enough to keep the phones finding away; it takes 0
    // registered, no phone that can be woken and no day off to raise it.
    summary.extensions = 4;
    summary.registered = 3;
    // Quiet needs no calls lately and at least 5 in the same hours a week ago, so 2 and 9 are
    // clear of it. The disk speaks up from 90 percent and the certificate from 14 days down.
    summary.lately = 2;
    summary.a_week_ago = 9;
    summary.disk_percent = 40;
    summary.certificate_days = 80;
    // The backup stays silent because away_at is later than two_days_ago and no error is noted.
    // Both have to hold: an error is reported even after a recent arrival.
    summary.backup = BackupFacts{.away = "/mnt/backups",
                                 .written_at = "2026-03-04T01:00:00Z",
                                 .away_at = "2026-03-04T01:00:05Z",
                                 .away_error = "",
                                 .two_days_ago = "2026-03-02T12:00:00Z",
                                 .unreadable = false};
    // An empty live means that this is the live machine; a name there makes it the standby of that
    // machine. live_answers has three values, and nullopt means there is no answer to judge either
    // way.
    summary.standby = StandbyFacts{.live = "",
                                   .copy_written_at = "2026-03-04T01:00:00Z",
                                   .pulled_at = "",
                                   .caught_up_at = "",
                                   .seen_at = "2026-03-04T01:30:00Z",
                                   .now = "2026-03-04T12:00:00Z",
                                   .pull_every = 3600,
                                   .backup_every = 86400,
                                   .live_answers = std::nullopt};
    return summary;
}

// The copy is one hour old at the fixed now of 12:00, within the limit of three hourly pulls, so
// this summary gives no findings either.
StatusSummary standby_machine() {
    StatusSummary summary = well();
    // Reading through the optional relies on well() having filled in the standby facts.
    summary.standby->live = "pbx-main.example";
    summary.standby->copy_written_at = "2026-03-04T11:00:00Z";
    return summary;
}

// Keeps the order of the list, so comparing keys also checks the order in which findings are
// shown.
std::vector<std::string> keys_of(const std::vector<Finding>& findings) {
    std::vector<std::string> keys;
    for (const auto& finding : findings) keys.push_back(finding.key);
    return keys;
}

using Change = std::function<void(StatusSummary&)>;

// The limits are tried from both sides (89 and 90 percent, 15 and 14 days, 4 and 5 calls), so
// moving one by a single step breaks a case. Other cases set several bad values at once to show
// which finding suppresses others and which comes first.
TEST(Findings, SummaryToKeys) {
    struct Case {
        const char* name;
        StatusSummary base;
        Change change;
        std::vector<std::string> want;
    } cases[] = {
        {"all well", well(), [](StatusSummary&) {}, {}},
        {"the empty summary kept before the first pass", StatusSummary{}, [](StatusSummary&) {}, {"database"}},
        {"a refusing database hides everything else", well(),
         [](StatusSummary& s) {
             // Disk, certificate and trunk would each give a finding of their own here; the list
             // must stop at the database all the same.
             s.database_answers = false;
             s.disk_percent = 99;
             s.certificate_days = -3;
             s.trunks = {{"sipgate", false}};
         },
         {"database"}},
        {"Asterisk silent: no phones, trunk, queue or quiet, the rest still judged", well(),
         [](StatusSummary& s) {
             // Phones, trunks, queues and quiet are known through Asterisk, so their bad values
             // are not judged while it is silent. Disk and certificate sit exactly on their
             // limits, and an empty away_at with a destination set means that the backup never
             // arrived.
             s.asterisk_answers = false;
             s.registered = 0;
             s.trunks = {{"sipgate", false}};
             s.queues = {{"700", 2}};
             s.lately = 0;
             s.disk_percent = 90;
             s.certificate_days = 14;
             s.backup->away_at = "";
         },
         {"asterisk", "backup", "disk", "certificate"}},
        {"a standby judges no phones, trunks, queues, quiet, backup or pull", standby_machine(),
         [](StatusSummary& s) {
             // On a live machine each of these values would count: no phones, a trunk down,
             // callers waiting, no calls, a backup that never arrived and a standby last seen in
             // 2020. On a standby none of them does.
             s.registered = 0;
             s.trunks = {{"sipgate", false}};
             s.queues = {{"700", 2}};
             s.lately = 0;
             s.backup->away_at = "";
             s.standby->seen_at = "2020-01-01T00:00:00Z";
         },
         {}},
        {"no extensions, no phones finding", well(), [](StatusSummary& s) { s.extensions = 0; s.registered = 0; }, {}},
        {"nothing registered", well(), [](StatusSummary& s) { s.registered = 0; }, {"phones"}},
        {"nothing registered but a sleeping phone can be woken", well(),
         [](StatusSummary& s) { s.registered = 0; s.wakeable = 1; }, {}},
        {"a day off: no phones, no quiet", well(),
         [](StatusSummary& s) { s.registered = 0; s.lately = 0; s.day_off = true; }, {}},
        {"quiet with 4 a week ago is not enough", well(), [](StatusSummary& s) { s.lately = 0; s.a_week_ago = 4; }, {}},
        {"quiet with 5 a week ago", well(), [](StatusSummary& s) { s.lately = 0; s.a_week_ago = 5; }, {"quiet"}},
        {"disk at 89", well(), [](StatusSummary& s) { s.disk_percent = 89; }, {}},
        {"disk at 90", well(), [](StatusSummary& s) { s.disk_percent = 90; }, {"disk"}},
        {"disk unknown", well(), [](StatusSummary& s) { s.disk_percent.reset(); }, {}},
        {"certificate at 15 days", well(), [](StatusSummary& s) { s.certificate_days = 15; }, {}},
        {"certificate at 14 days", well(), [](StatusSummary& s) { s.certificate_days = 14; }, {"certificate"}},
        {"two trunks down and a queue unattended, before the disk", well(),
         [](StatusSummary& s) {
             // The trunks come out in the order of the summary, b-trunk before a-trunk, and are
             // not sorted; the registered one is skipped. The disk comes last although it is set
             // first, so the order belongs to list_findings.
             s.disk_percent = 97;
             s.trunks = {{"b-trunk", false}, {"ok", true}, {"a-trunk", false}};
             s.queues = {{"700", 3}};
         },
         {"trunk:b-trunk", "trunk:a-trunk", "queue:700", "disk"}},
        {"a pull within the limit", well(), [](StatusSummary& s) { s.standby->seen_at = "2026-03-01T01:00:06Z"; }, {}},
        {"a standby that stopped pulling comes after the live findings", well(),
         [](StatusSummary& s) {
             // Four days and 11 hours before now, which is past the limit for pulls. The case
             // above, at 2026-03-01T01:00:06Z, is still within it, although that is more than
             // three days before now.
             s.standby->seen_at = "2026-02-28T01:00:00Z";
             s.registered = 0;
         },
         {"phones", "standby:pull"}},
        {"an old backup gives the backup finding and no pull finding", well(),
         [](StatusSummary& s) {
             // This arrival is older than two_days_ago (2026-03-02T12:00:00Z), so the backup is
             // reported. The standby's note from 2020 would be a finding by itself but is held
             // back while the backup one stands.
             s.backup->away_at = "2026-03-01T00:00:00Z";
             s.standby->seen_at = "2020-01-01T00:00:00Z";
         },
         {"backup"}},
        {"a failed sending gives the backup finding", well(), [](StatusSummary& s) { s.backup->away_error = "scp: refused"; },
         {"backup"}},
        {"what the last archive left out is a finding of its own", well(),
         [](StatusSummary& s) { s.backup->left_out = "/var/spool/asterisk/monitor/x is a link, so it was left out"; },
         {"backup:left-out"}},
        {"no standby facts: no pull judged", well(),
         [](StatusSummary& s) {
             // With the facts gone altogether, list_findings must not read through the empty
             // optional.
             s.standby.reset();
             s.backup->away_at = "2026-03-04T01:00:05Z";
         },
         {}},
        {"a standby that is behind, with a disk finding after it", standby_machine(),
         [](StatusSummary& s) {
             // 36 hours before now, against a limit of three hours.
             s.standby->copy_written_at = "2026-03-03T00:00:00Z";
             s.disk_percent = 95;
         },
         {"standby:copy", "disk"}},
        {"a standby whose live machine is silent: live before the disk", standby_machine(),
         [](StatusSummary& s) {
             // The copy is still fresh here, so the finding comes from the silence of the live
             // machine alone.
             s.standby->live_answers = false;
             s.disk_percent = 95;
         },
         {"standby:live", "disk"}},
        {"Asterisk and disk: Asterisk first", well(),
         [](StatusSummary& s) {
             s.asterisk_answers = false;
             s.disk_percent = 91;
         },
         {"asterisk", "disk"}},
    };
    for (const auto& c : cases) {
        // The change works on a copy, so the case itself stays as written.
        StatusSummary summary = c.base;
        c.change(summary);
        EXPECT_EQ(keys_of(list_findings(summary, Language::english)), c.want) << c.name;
    }
}

// Raises seven findings in one summary, so the full order of a live machine is checked along with
// the wording. The database and Asterisk have to answer, or most of these would be suppressed.
TEST(Findings, ExactEnglish) {
    StatusSummary summary = well();
    summary.registered = 0;
    summary.lately = 0;
    summary.a_week_ago = 5;
    summary.trunks = {{"sipgate", false}};
    summary.queues = {{"700", 2}};
    summary.disk_percent = 93;
    summary.certificate_days = -1;
    // Earlier than two_days_ago, so the backup is reported; the sentence shows only the date part,
    // 2026-03-01.
    summary.backup->away_at = "2026-03-01T09:15:00Z";
    const auto findings = list_findings(summary, Language::english);
    // An ASSERT, because the checks below index findings[0] to findings[6].
    ASSERT_EQ(keys_of(findings), (std::vector<std::string>{"phones", "trunk:sipgate", "queue:700", "quiet", "backup",
                                                            "disk", "certificate"}));
    // Comparing the whole struct catches a changed area or tone as well as a changed text.
    EXPECT_EQ(findings[0], (Finding{.key = "phones",
                                    .title = "Phones",
                                    .sentence = "Not one of the 4 extensions has a phone registered, so nobody here can be rung.",
                                    .state = "none registered",
                                    .area = "extensions",
                                    .tone = "live"}));
    EXPECT_EQ(findings[1], (Finding{.key = "trunk:sipgate",
                                    .title = "Trunk sipgate",
                                    .sentence = "sipgate is not registered with the provider, so nothing can be dialled out over it.",
                                    .state = "not registered",
                                    .area = "getting-out",
                                    .tone = "live"}));
    EXPECT_EQ(findings[2], (Finding{.key = "queue:700",
                                    .title = "Queue 700",
                                    .sentence = "2 waiting and nobody signed in to take them.",
                                    .state = "nobody there",
                                    .area = "queue:700",
                                    .tone = "live"}));
    EXPECT_EQ(findings[3].sentence,
              "Nothing has come through for 3 hours, while the same hours a week ago carried 5 calls.");
    EXPECT_EQ(findings[3].area, "calls");
    EXPECT_EQ(findings[4].sentence, "The backup has not reached /mnt/backups since 2026-03-01.");
    EXPECT_EQ(findings[4].area, "keeping");
    // The disk finding carries no area, while the five before it name one. Its tone is "ringing"
    // where phones, trunk and queue have "live".
    EXPECT_EQ(findings[5], (Finding{.key = "disk",
                                    .title = "Disk",
                                    .sentence = "The disk is 93 percent full. Recordings and the nightly archive are "
                                                "written onto it, and a database on a full disk stops taking writes.",
                                    .state = "nearly full",
                                    .area = std::nullopt,
                                    .tone = "ringing"}));
    EXPECT_EQ(findings[6].sentence,
              "The certificate on this machine has expired, so every browser refuses the interface until a new one is "
              "put there and the service is restarted.");

    // A certificate with 0 days left has not expired yet: -1 gave the expired sentence above, 0
    // still counts down. The certificate is the last finding, so back() finds it.
    summary.certificate_days = 0;
    EXPECT_EQ(list_findings(summary, Language::english).back().sentence,
              "The certificate on this machine expires in 0 days, and nothing here renews it. Replacing the file is "
              "half of it: the one being presented is the one read at the last restart.");

    // Keys, areas and tones stay as they are in German; the texts are the catalogue's.
    const auto german = list_findings(summary, Language::german);
    // The keys have to match before german is indexed by the same positions.
    ASSERT_EQ(keys_of(german), keys_of(findings));
    EXPECT_EQ(german[1].title, "Trunk sipgate");
    EXPECT_EQ(german[2].title, "Warteschlange 700");
    EXPECT_EQ(german[5].state, "fast voll");
    EXPECT_EQ(german[5].tone, "ringing");
}

// Asterisk that answers and refuses the login is told as that, not as an Asterisk that is silent:
// the secret it has not read yet and the restart that reads it are named.
TEST(Findings, AsteriskRefusingTheLoginIsToldAsThat) {
    StatusSummary summary = well();
    summary.asterisk_answers = false;
    // This flag is shared by the whole process and is not part of the summary. It changes the
    // wording of the asterisk finding, while the key stays the same.
    manager::event_login_refused()->store(true);
    const auto findings = list_findings(summary, Language::english);
    ASSERT_EQ(keys_of(findings), std::vector<std::string>{"asterisk"});
    EXPECT_EQ(findings[0].state, "refusing the login");
    EXPECT_EQ(findings[0].sentence,
              "Asterisk answers the manager connection and refuses the login: the secret it holds is not "
              "QUOLIX_AMI_SECRET, most often because it has not read the manager.conf written with it. Restart "
              "Asterisk (systemctl restart asterisk); until then nothing here knows what the phones are doing and no "
              "call is being recorded or counted.");
    const auto german = list_findings(summary, Language::german);
    ASSERT_EQ(keys_of(german), std::vector<std::string>{"asterisk"});
    EXPECT_EQ(german[0].state, "lehnt die Anmeldung ab");
    EXPECT_NE(german[0].sentence.find("QUOLIX_AMI_SECRET"), std::string::npos);
    EXPECT_NE(german[0].sentence.find("systemctl restart asterisk"), std::string::npos);

    // Putting the flag back keeps it from reaching other tests, and the unchanged summary then
    // shows the other wording, which proves that the flag alone made the difference.
    manager::event_login_refused()->store(false);
    EXPECT_EQ(list_findings(summary, Language::english)[0].state, "not answering");
}

TEST(Findings, StandbySentences) {
    StatusSummary summary = standby_machine();
    // Exactly two days before now, hence "2 days old"; the "three pulls" in the sentence are the
    // limit the copy has passed.
    summary.standby->copy_written_at = "2026-03-02T12:00:00Z";
    auto copy = list_findings(summary, Language::english);
    ASSERT_EQ(keys_of(copy), std::vector<std::string>{"standby:copy"});
    EXPECT_EQ(copy[0].sentence,
              "This machine has not been able to confirm for three pulls that it holds the newest copy of "
              "pbx-main.example there is. The newest it has is 2 days old, so that is what a takeover would lose. "
              "Either it cannot reach the backup destination or what it fetches will not load.");
    EXPECT_EQ(copy[0].tone, "ringing");

    // With no copy there is no age to give, so the sentence puts "not here at all" in its place.
    summary.standby->copy_written_at = "";
    copy = list_findings(summary, Language::english);
    ASSERT_EQ(keys_of(copy), std::vector<std::string>{"standby:copy"});
    EXPECT_NE(copy[0].sentence.find("The newest it has is not here at all, so"), std::string::npos);

    // The copy is still missing at this point, but a silent live machine takes precedence, and one
    // finding comes out instead of two.
    summary.standby->live_answers = false;
    auto live = list_findings(summary, Language::english);
    ASSERT_EQ(keys_of(live), std::vector<std::string>{"standby:live"});
    EXPECT_EQ(live[0].sentence,
              "pbx-main.example is not answering. This machine holds a copy of it and does not take over by itself: "
              "run quolix takeover here once somebody has decided that it should.");

    StatusSummary pulling = well();
    // Now is 2026-03-04T12:00:00Z, so this is 4 days and 11 hours ago; the sentence counts whole
    // days and says 4.
    pulling.standby->seen_at = "2026-02-28T01:00:00Z";
    auto pull = list_findings(pulling, Language::english);
    ASSERT_EQ(keys_of(pull), std::vector<std::string>{"standby:pull"});
    EXPECT_EQ(pull[0].sentence,
              "Nothing has pulled a copy of this machine for 4 days. A standby leaves a note at /mnt/backups every "
              "time it pulls, and this one has stopped, so a takeover over there would stand on a copy that old.");
}

// The limit is three pulls: 3 x 3600 seconds, or 3 hours. With now at 12:00, a copy of 09:00 is
// exactly on it and fresh, and one of 08:59:59 is behind.
TEST(Findings, JudgeStandbyCopy) {
    const StandbyFacts base{.live = "pbx-main",
                            .copy_written_at = "2026-03-04T09:00:00Z",
                            .pulled_at = "",
                            .caught_up_at = "",
                            .seen_at = "",
                            .now = "2026-03-04T12:00:00Z",
                            .pull_every = 3600,
                            .backup_every = 86400,
                            .live_answers = std::nullopt};
    struct Case {
        const char* name;
        std::function<void(StandbyFacts&)> change;
        CopyJudgement want;
    } cases[] = {
        {"exactly three pulls old is fresh", [](StandbyFacts&) {}, CopyJudgement::fresh},
        {"one second more is behind", [](StandbyFacts& s) { s.copy_written_at = "2026-03-04T08:59:59Z"; },
         CopyJudgement::behind},
        {"a pull interval of 0 means 3 hours", [](StandbyFacts& s) { s.pull_every = 0; }, CopyJudgement::fresh},
        {"a pull interval of 0, one second over 3 hours",
         [](StandbyFacts& s) {
             // Three times 0 would leave no time at all and make any past copy behind, so an
             // interval of 0 falls back to a limit of 3 hours, tried here one second over.
             s.pull_every = 0;
             s.copy_written_at = "2026-03-04T08:59:59Z";
         },
         CopyJudgement::behind},
        {"a copy from the future is fresh", [](StandbyFacts& s) { s.copy_written_at = "2026-03-05T00:00:00Z"; },
         CopyJudgement::fresh},
        {"a recent confirmation counts from when it came",
         [](StandbyFacts& s) {
             // When a confirmation is present, its time is judged instead of the copy's: the copy
             // is three days old, but it was confirmed an hour ago. The next case shows the
             // reverse, where an old confirmation outweighs a copy that is recent enough.
             s.copy_written_at = "2026-03-01T00:00:00Z";
             s.caught_up_at = "2026-03-04T11:00:00Z";
         },
         CopyJudgement::fresh},
        {"an old confirmation makes a fresh copy behind", [](StandbyFacts& s) { s.caught_up_at = "2026-03-03T00:00:00Z"; },
         CopyJudgement::behind},
        {"a confirmation alone establishes no age",
         [](StandbyFacts& s) {
             // A confirmation needs a copy to speak for. Without one the answer is unconfirmed,
             // however recent the confirmation.
             s.copy_written_at = "";
             s.caught_up_at = "2026-03-04T11:00:00Z";
         },
         CopyJudgement::unconfirmed},
        {"an unreadable now", [](StandbyFacts& s) { s.now = "now"; }, CopyJudgement::unconfirmed},
        {"the live machine answered", [](StandbyFacts& s) { s.live_answers = true; }, CopyJudgement::fresh},
        {"the live machine is silent, the copy fresh", [](StandbyFacts& s) { s.live_answers = false; },
         CopyJudgement::live_silent},
        {"the live machine is silent, no copy",
         [](StandbyFacts& s) {
             // Silence of the live machine is decided ahead of the copy's age, so a missing copy
             // does not change the answer.
             s.live_answers = false;
             s.copy_written_at = "";
         },
         CopyJudgement::live_silent},
    };
    for (const auto& c : cases) {
        StandbyFacts facts = base;
        c.change(facts);
        EXPECT_EQ(judge_standby_copy(facts), c.want) << c.name;
    }
}

// No text means that there is nothing to report, either because no destination is set or because
// the last arrival is later than two_days_ago and no error is noted. A destination that cannot be
// read is reported even after a recent arrival. The date in a sentence is the part of the stamp
// before the T, or the whole stamp if it has none.
TEST(Findings, DescribeBackupReach) {
    const BackupFacts base{.away = "backup@vault.example:/srv/quolix",
                           .written_at = "",
                           .away_at = "2026-03-04T01:00:00Z",
                           .away_error = "",
                           .two_days_ago = "2026-03-02T12:00:00Z",
                           .unreadable = false};
    struct Case {
        const char* name;
        std::function<void(BackupFacts&)> change;
        std::optional<std::string> want;
    } cases[] = {
        {"reached recently", [](BackupFacts&) {}, std::nullopt},
        {"no destination", [](BackupFacts& b) { b.away = ""; b.away_at = ""; }, std::nullopt},
        {"never reached", [](BackupFacts& b) { b.away_at = ""; },
         "The backup has never reached backup@vault.example:/srv/quolix."},
        {"three days old", [](BackupFacts& b) { b.away_at = "2026-03-01T12:00:00Z"; },
         "The backup has not reached backup@vault.example:/srv/quolix since 2026-03-01."},
        {"a failed sending after a recent one says why", [](BackupFacts& b) { b.away_error = "ssh: timed out"; },
         "The backup has not reached backup@vault.example:/srv/quolix since 2026-03-04. The last one did not arrive: "
         "ssh: timed out"},
        {"a stamp without T is its own date", [](BackupFacts& b) { b.away_at = "2026-03-01"; },
         "The backup has not reached backup@vault.example:/srv/quolix since 2026-03-01."},
        {"unreadable even when recent", [](BackupFacts& b) { b.unreadable = true; },
         "A destination is set on this machine that cannot be read, so the backup goes nowhere."},
        {"reached recently by hand, nothing scheduled", [](BackupFacts& b) { b.unscheduled = true; }, std::nullopt},
        {"never reached, and nothing writes one",
         [](BackupFacts& b) {
             // Both changes are needed: the case before shows that a missing schedule alone is not
             // reported while a recent archive has arrived. It only adds advice to a complaint
             // that is already due. The path comes from env_file_path(), so the case holds
             // wherever the environment file is, and 1440 minutes are 24 hours.
             b.away_at = "";
             b.unscheduled = true;
         },
         "The backup has never reached backup@vault.example:/srv/quolix. Nothing writes an archive by itself here: "
         "QUOLIX_BACKUP_EVERY is not set. Set QUOLIX_BACKUP_EVERY=1440 in " + env_file_path() +
             " (the minutes between two archives: 1440 is one a night) and restart quolix (systemctl restart quolix)."},
    };
    for (const auto& c : cases) {
        // Each case changes its own copy of the base, so none depends on the one before.
        BackupFacts facts = base;
        c.change(facts);
        EXPECT_EQ(describe_backup_reach(facts, Language::english), c.want) << c.name;
    }
}

// Goes through the state, where one pass leaves its summary for later readers, and checks that
// needs_attention and KeptFindings agree about it. Nothing is measured here; set() puts the
// summary in place.
TEST(Findings, TheKeptSummaryIsJudged) {
    testing::TestState t;
    EXPECT_TRUE(needs_attention(*t.state)) << "before the first pass the kept summary is of a refusing database";
    EXPECT_EQ(keys_of(KeptFindings().list_findings(*t.state, Language::english)), std::vector<std::string>{"database"});
    // Replaces the kept summary as a whole, so the refusing database of the start is gone and
    // nothing is left to report.
    t.state->latest_summary.set(well());
    EXPECT_FALSE(needs_attention(*t.state));
    StatusSummary disk = well();
    disk.disk_percent = 92;
    t.state->latest_summary.set(disk);
    EXPECT_TRUE(needs_attention(*t.state));
    const auto german = KeptFindings().list_findings(*t.state, Language::german);
    // Guards the index below and shows that the disk at 92 percent is the only finding. The
    // language is chosen when the findings are listed; the kept summary is the same for both.
    ASSERT_EQ(german.size(), 1u);
    EXPECT_EQ(german[0].title, "Platte");
}

}  // namespace
}  // namespace quolix
