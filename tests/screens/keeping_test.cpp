// The What is kept area written from snapshots made in memory: the retention rows and their sheet,
// the backup's facts by destination, and the standby side of a live and of a standing-by machine.

#include "screens/keeping.hpp"

#include <gtest/gtest.h>

#include "core/env.hpp"
#include "screens/build_screen.hpp"
#include "screens_fixture.hpp"
#include "support/languages.hpp"
#include "support/widget_text_check.hpp"
#include "support/widget_outline.hpp"

namespace quolix {
namespace {

using testing::find_widgets;
using testing::lines_with;
using testing::outline_of;
using testing::read_widget_text;
using testing::table_rows;
using testing::WidgetTextReading;
using Texts = std::vector<std::string>;

using quolix::testing::en;
// The fixed time that ages are counted from, so they do not depend on the clock: an archive of
// 10:00 this day is 2 hours old in each run.
constexpr const char* now = "2026-03-04T12:00:00Z";

// Renders the area straight from the snapshot and parses the widget text back. The check is an
// EXPECT because ASSERT cannot leave a function that returns a value, so after a failure the
// broken reading still goes to the caller. The form comes before the sentence here, but after it
// in render_admin_area.
WidgetTextReading keeping_of(const ScreenInput& input, const FormValues& form = {},
                             std::optional<std::string> said = std::nullopt, Language language = en) {
    const ScreenAnswer answer = render_admin_area(input, Area::of(AreaKind::keeping), said, form, language);
    auto reading = read_widget_text(answer.widgets);
    EXPECT_TRUE(reading.ok()) << reading.describe() << "\n" << answer.widgets;
    return reading;
}

// The outline from the first widget whose outline line is `from` up to (not with) `to`.
Texts part_of(const Texts& outline, const std::string& from, const std::string& to = "") {
    // Both ends are compared as whole lines, indentation included. `to` counts once `from` was
    // met, so the same line further up does not end the part. An empty `to`, or one that does not
    // come, runs to the end of the screen. A `from` that is not there gives an empty part, which
    // the tests use to tell that a section was not written.
    Texts part;
    bool in = false;
    for (const auto& line : outline) {
        if (line == from) in = true;
        if (in && !to.empty() && line == to) break;
        if (in) part.push_back(line);
    }
    return part;
}

ScreenInput live_machine() {
    // Calls at 7 days draw the warning and recordings at 90 do not, so the table has one row with
    // a tone and one without. Neither a destination nor a machine to stand by for is set; tests
    // that need one add it.
    ScreenInput input;
    input.snapshot.retention = {{"calls", 7}, {"recordings", 90}};
    input.snapshot.standby.now = now;
    return input;
}

// The note names the environment file this program reads.
constexpr std::string_view backup_note_text =
    "One archive a night, kept here for a fortnight: the database, the recordings, the mailboxes, the announcements. "
    "Where it also goes is set on the machine, in {file}: QUOLIX_BACKUP_TO for the address and QUOLIX_BACKUP_KEY for "
    "the ssh key it is reached with. The key is never shown here and never leaves the machine.";
// The path is asked for and not spelled out, so the expected text holds wherever the environment
// file is.
std::string backup_note() { return "Note~ " + say(Language::english, backup_note_text, {{"file", env_file_path()}}); }
// Where no archive is written each night, the note promises none.
std::string kept_note() {
    return "Note~ " + say(Language::english,
                          "Each archive holds the database, the recordings, the mailboxes and the announcements, and is "
                          "kept here for a fortnight. Where it also goes is set on the machine, in {file}: "
                          "QUOLIX_BACKUP_TO for the address and QUOLIX_BACKUP_KEY for the ssh key it is reached with. The "
                          "key is never shown here and never leaves the machine.",
                          {{"file", env_file_path()}});
}
std::string unscheduled_note() {
    return "Note Nothing writes an archive by itself here: QUOLIX_BACKUP_EVERY is not set. Set QUOLIX_BACKUP_EVERY=1440 "
           "in " + env_file_path() + " (the minutes between two archives: 1440 is one a night) and restart quolix "
           "(systemctl restart quolix).";
}
// The snapshot has the schedule in seconds, while QUOLIX_BACKUP_EVERY is given in minutes: 1440 *
// 60 = 86400.
constexpr std::uint64_t night = 86400;
// Already carries the two blanks of its place inside a section, unlike the notes above, which the
// tests indent themselves.
const std::string a_standby_note =
    "  Note~ A second machine can be told to stand by for this one: it pulls these backups and restores them into "
    "itself, and one command on it makes it this phone system. What is read here is the note it leaves at the backup "
    "destination each time it pulls, so neither machine has to be able to reach the other.";

// The warning goes with the subject calls and few days: 1 and 7 have it, 8 does not. 0 means
// forever, so it is not too few. The subject is compared exactly, which is why "Calls" with 3 days
// goes without a warning. A single day is written "1 days" as well.
TEST(Keeping, RetentionRows) {
    struct Case {
        RetentionRecord entry;
        Texts cells;
        std::optional<std::string> tone;
    } cases[] = {
        {{"recordings", 0}, {"recordings", "forever", "kept forever, deliberately"}, std::nullopt},
        {{"calls", 0}, {"calls", "forever", "kept forever, deliberately"}, std::nullopt},
        {{"voicemail", 30}, {"voicemail", "30 days", "removed when older"}, std::nullopt},
        {{"calls", 7}, {"calls", "7 days", "removed when older, too few days for the quiet check"}, "ringing"},
        {{"calls", 1}, {"calls", "1 days", "removed when older, too few days for the quiet check"}, "ringing"},
        {{"calls", 8}, {"calls", "8 days", "removed when older"}, std::nullopt},
        {{"recordings", 3}, {"recordings", "3 days", "removed when older"}, std::nullopt},
        {{"Calls", 3}, {"Calls", "3 days", "removed when older"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto rows = retention_rows({c.entry}, en);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].cells, c.cells) << c.entry.subject << " " << c.entry.days;
        EXPECT_EQ(rows[0].tone, c.tone) << c.entry.subject << " " << c.entry.days;
        EXPECT_FALSE(rows[0].area || rows[0].url);
    }
    const auto german = retention_rows({{"calls", 30}, {"sessions", 0}}, Language::german);
    EXPECT_EQ(german[0].cells, (Texts{"calls", "30 Tage", "entfernt, wenn älter"})) << "the subject is not translated";
    EXPECT_EQ(german[1].cells, (Texts{"sessions", "für immer", "absichtlich für immer aufbewahrt"}));
}

// The day is whatever stands before the first capital T, with no check that it is a date. Where
// nothing stands before it, as in "T12:00:00Z", the answer is the same as for an empty stamp.
TEST(Keeping, StampDay) {
    EXPECT_EQ(stamp_day("2026-03-04T12:30:00Z", en), "2026-03-04");
    EXPECT_EQ(stamp_day("", en), "not yet");
    EXPECT_EQ(stamp_day("", Language::german), "noch nicht");
    EXPECT_EQ(stamp_day("T12:00:00Z", en), "not yet");
    EXPECT_EQ(stamp_day("yesterday", en), "yesterday") << "a text without T stands whole";
    EXPECT_EQ(stamp_day("2026-03-04tT1", en), "2026-03-04t") << "cut at the first capital T";
}

TEST(Keeping, TheHeadTheSheetAndTheTable) {
    const auto reading = keeping_of(live_machine());
    const Texts outline = outline_of(reading);
    // Seven lines are taken from the front below, so a shorter outline has to stop the test here.
    ASSERT_GE(outline.size(), 7u);
    // The choice already stands on calls, the first entry, although no form was sent, while the
    // days have no value.
    const Texts want = {
        "Head What is kept",
        "  Sheet Keep it for how long closed",
        "    Choice retention_subject=calls",
        "    Field retention_days",
        "    Action Change it -> retention.set (ready)",
        "Table of 2",
        "Section The backup",
    };
    EXPECT_EQ(Texts(outline.begin(), outline.begin() + 7), want);
    const auto tables = find_widgets(reading, "Table");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(testing::table_columns(*tables[0]), (Texts{"What:text", "Kept for:figure", ":sub"}));
    EXPECT_EQ(table_rows(*tables[0]),
              (Texts{"calls | 7 days | removed when older, too few days for the quiet check ~ ringing",
                     "recordings | 90 days | removed when older"}));
    const auto choice = find_widgets(reading, "Choice");
    ASSERT_EQ(choice.size(), 1u);
    // One option for each retention entry, so the choice offers what the table lists.
    EXPECT_EQ(choice[0]->member("options")->items.size(), 2u);
}

// Days alone open the sheet, and the choice then stands on the first subject. Values that came
// back empty leave it closed, yet the empty subject still counts as sent, so the choice loses its
// "=calls". The quotes in the sentence have to survive being written as widget text and read back.
TEST(Keeping, WhereTheSentenceStands) {
    struct Case {
        const char* name;
        FormValues form;
        Texts head;
    } cases[] = {
        {"a plain answer stands after the head",
         {},
         {"Head What is kept", "  Sheet Keep it for how long closed", "    Choice retention_subject=calls",
          "    Field retention_days", "    Action Change it -> retention.set (ready)", "Note Refused \"x\".",
          "Table of 2"}},
        {"a refused form opens with what was typed and the sentence inside",
         {{"retention_subject", "recordings"}, {"retention_days", "-1"}},
         {"Head What is kept", "  Sheet Keep it for how long open", "    Note Refused \"x\".",
          "    Choice retention_subject=recordings", "    Field retention_days=-1",
          "    Action Change it -> retention.set (ready)", "Table of 2"}},
        {"days alone open it", {{"retention_days", "5"}},
         {"Head What is kept", "  Sheet Keep it for how long open", "    Note Refused \"x\".",
          "    Choice retention_subject=calls", "    Field retention_days=5",
          "    Action Change it -> retention.set (ready)", "Table of 2"}},
        {"empty values leave it closed", {{"retention_subject", ""}, {"retention_days", ""}},
         {"Head What is kept", "  Sheet Keep it for how long closed", "    Choice retention_subject",
          "    Field retention_days", "    Action Change it -> retention.set (ready)", "Note Refused \"x\".",
          "Table of 2"}},
    };
    for (const auto& c : cases) {
        const Texts outline = outline_of(keeping_of(live_machine(), c.form, "Refused \"x\"."));
        ASSERT_GE(outline.size(), c.head.size()) << c.name;
        // Compares as many lines as the case lists, which keeps the sections below the table out
        // of it. The cast is there because iterator steps are signed and size() is not.
        EXPECT_EQ(Texts(outline.begin(), outline.begin() + static_cast<long>(c.head.size())), c.head) << c.name;
    }
}

TEST(Keeping, NoRetentionEntries) {
    ScreenInput input = live_machine();
    input.snapshot.retention.clear();
    const auto reading = keeping_of(input);
    EXPECT_TRUE(find_widgets(reading, "Table").empty());
    EXPECT_TRUE(find_widgets(reading, "Choice").empty()) << "a choice of nothing is its empty note";
    // The part stops before the days, so it holds the sheet's own line and the one that stands
    // where the choice would be.
    EXPECT_EQ(part_of(outline_of(reading), "  Sheet Keep it for how long closed", "    Field retention_days"),
              (Texts{"  Sheet Keep it for how long closed", "    Note~ "}));
}

// In these cases a destination has to be there and readable before the screen tells when a copy
// last arrived, offers to send one, or has a section about a standby. An unreadable one is told
// apart from none in "Goes to" but gets none of the three. The other facts stay the same.
TEST(Keeping, TheBackupByItsDestination) {
    struct Case {
        const char* name;
        std::string destination;
        bool unreadable;
        Texts facts;
        bool send;
        bool a_standby;
    } cases[] = {
        {"no destination",
         "",
         false,
         {"Fact Goes to=nowhere else — it stays on this disk", "Fact Last written=2026-03-04",
          "Fact Newest copy=2 hours old", "Fact Written by itself=every night"},
         false,
         false},
        {"a readable destination",
         "backup@store:/srv",
         false,
         {"Fact Goes to=backup@store:/srv", "Fact Last written=2026-03-04", "Fact Last arrived=not yet",
          "Fact Newest copy=2 hours old", "Fact Written by itself=every night"},
         true,
         true},
        {"an unreadable destination",
         "",
         true,
         {"Fact Goes to=set on this machine, in a spelling this cannot read", "Fact Last written=2026-03-04",
          "Fact Newest copy=2 hours old", "Fact Written by itself=every night"},
         false,
         false},
    };
    for (const auto& c : cases) {
        ScreenInput input = live_machine();
        input.snapshot.backup = {.destination = c.destination,
                                 .written_at = "2026-03-04T03:00:00Z",
                                 .destination_unreadable = c.unreadable,
                                 .every = night};
        // "Last written" and "Newest copy" have different sources: the first is the day of
        // written_at, the second the age of last_archive, 12:00 less 10:00. Taken from written_at,
        // the age would be 9 hours.
        input.snapshot.standby.last_archive = "2026-03-04T10:00:00Z";
        const Texts outline = outline_of(keeping_of(input));
        Texts facts;
        // substr(6) takes off the leading "Note~ ", which is put back with the indentation of a
        // section. The facts lose their four blanks below, so the cases list them without.
        for (const auto& line : part_of(outline, "Section The backup", "  Note~ " + backup_note().substr(6))) {
            if (line.rfind("    Fact ", 0) == 0) facts.push_back(line.substr(4));
        }
        EXPECT_EQ(facts, c.facts) << c.name;
        const bool send = std::find(outline.begin(), outline.end(), "  Action Send the newest backup now -> backup.send") !=
                          outline.end();
        EXPECT_EQ(send, c.send) << c.name;
        const auto section_a_standby = part_of(outline, "Section A standby");
        EXPECT_EQ(!section_a_standby.empty(), c.a_standby) << c.name;
        if (!c.a_standby) EXPECT_EQ(outline.back(), "  " + backup_note()) << c.name << ": the backup ends the screen";
    }
}

// There is no written_at and no last_archive, hence "not yet" and "none yet", while away_at still
// gives a day. The notes keep an order: what did not arrive, what was left out, that nothing is
// scheduled, and the general one last. The whole section is compared, so it also holds that no
// send action stands in it, although a destination is set.
TEST(Keeping, TheBackupsStampsAndError) {
    ScreenInput input = live_machine();
    input.snapshot.backup = {.destination = "/mnt/backups",
                             .away_at = "2026-03-02T03:00:00Z",
                             .away_error = "scp said \"no\""};
    input.snapshot.backup.left_out = "recordings/2026/03/a.wav: 300 MiB of holes, more than one file may have";
    const Texts backup = part_of(outline_of(keeping_of(input)), "Section The backup", "Section A standby");
    const Texts want = {
        "Section The backup",
        "  Facts",
        "    Fact Goes to=/mnt/backups",
        "    Fact Last written=not yet",
        "    Fact Last arrived=2026-03-02",
        "    Fact Newest copy=none yet",
        "    Fact Written by itself=never: QUOLIX_BACKUP_EVERY is not set",
        "  Note The last one did not arrive: scp said \"no\"",
        "  Note The last one left out what a backup does not keep: recordings/2026/03/a.wav: 300 MiB of holes, more "
        "than one file may have",
        "  " + unscheduled_note(),
        "  " + kept_note(),
    };
    EXPECT_EQ(backup, want);
}

// What the service writes by itself, and the note that says how to have it written when nothing
// is: a standby writes nothing of its own whatever is set, and needs no telling.
TEST(Keeping, WhatIsWrittenByItself) {
    // One day in seconds reads "every night", 3600 comes out as 60 minutes and two nights as 2
    // days. The note that promises one archive a night goes with the nightly schedule; the other
    // schedules, and none, get the one without that promise. A standby picks between these two
    // notes in the same way, but its fact reads the same whether a schedule is set or not, and it
    // gets no hint to set one.
    struct Case {
        const char* name;
        std::optional<std::uint64_t> every;
        const char* standby_for;
        const char* written;
        Texts notes;
    } cases[] = {
        {"each night", night, "", "every night", {"  " + backup_note()}},
        {"each hour", 3600, "", "every 60 minutes", {"  " + kept_note()}},
        {"every two days", 2 * night, "", "every 2 days", {"  " + kept_note()}},
        {"nothing scheduled", std::nullopt, "", "never: QUOLIX_BACKUP_EVERY is not set",
         {"  " + unscheduled_note(), "  " + kept_note()}},
        {"a standby with nothing scheduled", std::nullopt, "pbx-live", "not while this machine stands by",
         {"  " + kept_note()}},
        {"a standby with the nightly schedule", night, "pbx-live", "not while this machine stands by",
         {"  " + backup_note()}},
    };
    for (const auto& c : cases) {
        ScreenInput input = live_machine();
        input.snapshot.backup.every = c.every;
        input.snapshot.standby.standby_for = c.standby_for;
        // The dereference gives the first character, so this asks whether the name is empty. A
        // standby has a further section with notes of its own, which must not be collected here.
        // On the live machine, which has no destination in this test, the backup ends the screen,
        // and an empty end marker runs that far.
        const Texts backup = part_of(outline_of(keeping_of(input)), "Section The backup",
                                     *c.standby_for ? "Section Standing by" : "");
        EXPECT_EQ(lines_with(backup, "Fact Written by itself="),
                  (Texts{std::string("    Fact Written by itself=") + c.written}))
            << c.name;
        Texts notes;
        for (const auto& line : backup) {
            if (line.rfind("  Note", 0) == 0) notes.push_back(line);
        }
        EXPECT_EQ(notes, c.notes) << c.name;
    }
    ScreenInput german = live_machine();
    // Two lines name this variable, the fact and the hint; the general note names the other two
    // variables and is not picked up. The variable, its value and the command stay untranslated.
    EXPECT_EQ(lines_with(outline_of(keeping_of(german, {}, std::nullopt, Language::german)), "QUOLIX_BACKUP_EVERY"),
              (Texts{"    Fact Von selbst geschrieben=nie: QUOLIX_BACKUP_EVERY ist nicht gesetzt",
                     "  Note Hier schreibt nichts von selbst ein Archiv: QUOLIX_BACKUP_EVERY ist nicht gesetzt. Setze "
                     "QUOLIX_BACKUP_EVERY=1440 in " + env_file_path() + " (die Minuten zwischen zwei Archiven: 1440 "
                     "ist eines pro Nacht) und starte quolix neu (systemctl restart quolix)."}));
}

TEST(Keeping, ALiveMachineAndItsStandby) {
    ScreenInput input = live_machine();
    // Without a destination the section about a standby would not be written.
    input.snapshot.backup.destination = "/mnt/backups";
    const Texts never = part_of(outline_of(keeping_of(input)), "Section A standby");
    EXPECT_EQ(never, (Texts{"Section A standby", "  Facts", "    Fact Last pulled a copy=no standby has ever pulled one",
                            a_standby_note}));
    input.snapshot.standby.seen_at = "2026-03-04T11:00:00Z";
    // Index 2 is the one fact, after the section's line and "Facts". 12:00 less 11:00 is a full
    // hour, still given in minutes.
    EXPECT_EQ(part_of(outline_of(keeping_of(input)), "Section A standby")[2], "    Fact Last pulled a copy=60 minutes ago");
    // This is 23 hours after `now`: the age is held at 0 rather than going negative or wrapping
    // round.
    input.snapshot.standby.seen_at = "2026-03-05T11:00:00Z";
    EXPECT_EQ(part_of(outline_of(keeping_of(input)), "Section A standby")[2],
              "    Fact Last pulled a copy=less than a minute ago")
        << "a note from the future is 0 ago";
}

TEST(Keeping, AStandingByMachine) {
    // This state sits right on the limit: caught_up_at lies 3 hours before now, 10800 seconds,
    // which is three pulls of 3600 and still counts as standing by. Each case changes a copy of
    // it. The quotes in the name have to come through the widget text as they are.
    const StandbyStatus standing{.standby_for = "pbx \"live\"",
                                 .last_archive = "2026-03-03T12:00:00Z",
                                 .pulled_at = "2026-03-04T09:00:00Z",
                                 .caught_up_at = "2026-03-04T09:00:00Z",
                                 .now = now,
                                 .pull_every = 3600,
                                 .live_answered = true};
    // One second earlier makes it 10801, more than three pulls, and the state turns to "behind". A
    // live machine that does not answer is reported although the copy is still within the limit.
    // "Last pulled" counts from pulled_at, so it stays at 3 hours in both cases.
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below must not capture anything.
        void (*change)(StandbyStatus&);
        const char* state;
        const char* pulled;
        const char* note;
    } cases[] = {
        {"caught up three pulls ago", [](StandbyStatus&) {}, "standing by", "3 hours ago",
         "This machine holds a copy of pbx \"live\" and answers as no phone system while it stands by. Taking over is "
         "one command here: quolix takeover."},
        {"one second more", [](StandbyStatus& s) { s.caught_up_at = "2026-03-04T08:59:59Z"; }, "behind", "3 hours ago",
         "This machine has not been able to confirm for three pulls that it holds the newest copy of pbx \"live\" there "
         "is, so more would be lost in a takeover than it promises. Either it cannot reach the backup destination or "
         "what it fetches will not load."},
        {"the live machine did not answer, however fresh", [](StandbyStatus& s) { s.live_answered = false; },
         "the live machine is gone", "3 hours ago",
         "pbx \"live\" is not answering. This machine does not take over by itself: two machines deciding that on "
         "their own is how both end up live and both register the trunk. Run quolix takeover here when you have "
         "decided."},
        {"nothing pulled",
         [](StandbyStatus& s) {
             // caught_up_at stays at 09:00 and the live machine still answers, yet the state is
             // "nothing pulled yet": without an archive, having caught up counts for nothing.
             s.last_archive = "";
             s.pulled_at = "";
         },
         "nothing pulled yet", "never",
         "Nothing has been pulled yet, so there is nothing here to take over with. Check that this machine reaches the "
         "same backup destination as pbx \"live\"."},
    };
    for (const auto& c : cases) {
        ScreenInput input = live_machine();
        // Replaces the whole status, so `now` has to come with `standing`; the one set by
        // live_machine is gone.
        input.snapshot.standby = standing;
        c.change(input.snapshot.standby);
        const Texts section = part_of(outline_of(keeping_of(input)), "Section Standing by");
        // The section's line, "Facts", three facts and two notes. The first six are compared word
        // for word below, the last note by its beginning.
        ASSERT_EQ(section.size(), 7u) << c.name;
        EXPECT_EQ(Texts(section.begin(), section.begin() + 6),
                  (Texts{"Section Standing by", "  Facts", "    Fact Stands by for=pbx \"live\"",
                         std::string("    Fact This machine=") + c.state, std::string("    Fact Last pulled=") + c.pulled,
                         std::string("  Note ") + c.note}))
            << c.name;
        EXPECT_EQ(section[6].rfind("  Note~ A standby pulls the newest backup", 0), 0u) << c.name;
        EXPECT_TRUE(part_of(outline_of(keeping_of(input)), "Section A standby").empty()) << c.name;
    }

    ScreenInput german = live_machine();
    german.snapshot.standby = standing;
    const Texts section = part_of(outline_of(keeping_of(german, {}, std::nullopt, Language::german)), "Section In Bereitschaft");
    ASSERT_GE(section.size(), 5u);
    EXPECT_EQ(section[3], "    Fact Diese Maschine=in Bereitschaft");
    EXPECT_EQ(section[4], "    Fact Zuletzt geholt=vor 3 Stunden");
}

// These tests build the screen from stored rows and the environment instead of a snapshot made by
// hand, so they also cover how the settings reach the area.
class KeepingScreen : public testing::ScreensTest {};

// The stored rows of a fresh installation and the backup of a machine that sends it nowhere.
TEST_F(KeepingScreen, TheStoredRowsAndABackupThatStaysHere) {
    const ScreenAnswer answer = build(Area::of(AreaKind::keeping));
    const auto reading = read_widget_text(answer.widgets);
    ASSERT_TRUE(reading.ok()) << reading.describe();
    const auto tables = find_widgets(reading, "Table");
    ASSERT_EQ(tables.size(), 1u);
    // Calls are kept for 365 days here, far above the 7 that draw the warning, so no row has a
    // tone. The subjects come in the order of the alphabet.
    EXPECT_EQ(table_rows(*tables[0]), (Texts{"app_tokens | 365 days | removed when older",
                                             "calls | 365 days | removed when older",
                                             "plugins | 365 days | removed when older",
                                             "recordings | 90 days | removed when older",
                                             "voicemail | 180 days | removed when older"}));
    const Texts outline = outline_of(reading);
    EXPECT_EQ(part_of(outline, "Section The backup"),
              (Texts{"Section The backup", "  Facts", "    Fact Goes to=nowhere else — it stays on this disk",
                     "    Fact Last written=not yet", "    Fact Newest copy=none yet",
                     "    Fact Written by itself=never: QUOLIX_BACKUP_EVERY is not set", "  " + unscheduled_note(),
                     "  " + kept_note()}))
        << "nothing follows: no send action, no standby";
    EXPECT_TRUE(lines_with(outline, "backup.send").empty());
}

TEST_F(KeepingScreen, ADestinationAndAStoredBackup) {
    // Both have to be set before the screen is built. The 1440 minutes become the nightly
    // schedule, which is why the part below can end at the German form of the nightly note.
    env_.set("QUOLIX_BACKUP_TO", "ssh://backup@store:2200/srv").set("QUOLIX_BACKUP_EVERY", "1440");
    // The stored 'soon' is no time stamp. The last check of this test shows that it reads the same
    // as if no standby had pulled a copy.
    execute(R"sql(INSERT INTO settings (key, value) VALUES ('backup_written_at', '2026-03-04T03:00:00Z'),
                  ('backup_away_at', '2026-03-03T03:00:00Z'), ('standby_seen_at', 'soon'))sql");
    const Texts outline = outline_of(read_widget_text(build(Area::of(AreaKind::keeping), {}, std::nullopt,
                                                            std::nullopt, Language::german)
                                                          .widgets));
    const Texts backup = part_of(outline, "Section Die Sicherung",
                                 "  Note~ " + say(Language::german, backup_note_text, {{"file", env_file_path()}}));
    ASSERT_GE(backup.size(), 5u);
    // The address is shown without its scheme, keeps its port and gets a colon before the path.
    // The two days are cut from the stored stamps.
    EXPECT_EQ(Texts(backup.begin(), backup.begin() + 5),
              (Texts{"Section Die Sicherung", "  Facts", "    Fact Geht an=backup@store:2200:/srv",
                     "    Fact Zuletzt geschrieben=2026-03-04", "    Fact Zuletzt angekommen=2026-03-03"}));
    EXPECT_EQ(lines_with(outline, "Von selbst geschrieben"), (Texts{"    Fact Von selbst geschrieben=jede Nacht"}))
        << "the schedule the service was started with";
    EXPECT_EQ(lines_with(outline, "backup.send"), (Texts{"  Action Neueste Sicherung jetzt senden -> backup.send"}));
    EXPECT_EQ(lines_with(outline, "Zuletzt eine Kopie"),
              (Texts{"    Fact Zuletzt eine Kopie geholt=noch keine Ersatzmaschine hat eine geholt"}))
        << "a note that cannot be read is no note";
}

}  // namespace
}  // namespace quolix
