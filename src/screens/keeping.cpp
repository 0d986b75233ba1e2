/*
 * Builds the screen on how long records are kept, how the backup stands and how this machine
 * relates to a standby. write_keeping appends the parts to one ScreenText in reading order: the
 * head with the retention sheet, the retention table, the backup section, and at most one of two
 * standby sections. The data comes from the snapshot, and ages are measured against the snapshot's
 * own "now" instead of the clock, so the ages on one screen agree with each other. Sections and
 * fact lists are opened and closed by separate calls, so each opening call needs its write_close
 * in the right order.
 */
#include "screens/keeping.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/env.hpp"
#include "screens/screen_words.hpp"
#include "snapshot/backup_facts.hpp"
#include "surface/widgets.hpp"

namespace quolix {
namespace {

// Calls kept this many days or fewer leave the watch too little to compare a quiet afternoon with
// the same hours a week before.
constexpr std::int32_t quiet_check_days = 7;


// A field that is missing and one that was sent empty both count as no text, so an untouched form
// does not open the sheet.
bool has_text(const FormValues& form, std::string_view name) {
    const auto found = form.find(name);
    return found != form.end() && !found->second.empty();
}

// Returns a copy of what was typed, or an empty string when the form has no such field, so the
// caller can fill an input without checking first.
std::string form_text(const FormValues& form, std::string_view name) {
    const auto found = form.find(name);
    return found == form.end() ? std::string() : found->second;
}

// Seconds from the stamp to now, 0 when negative; none when either cannot be read.
std::optional<std::int64_t> seconds_since(std::string_view stamp, std::string_view now) {
    // Both stamps are parsed before any arithmetic, so an empty or malformed one yields no age
    // instead of a wrong one. Callers turn that into words such as "never" or "none yet".
    const auto then = parse_timestamp(stamp);
    const auto at = parse_timestamp(now);
    if (!then || !at) return std::nullopt;
    // A stamp slightly ahead of now, as two machines' clocks can produce, counts as zero: 100
    // against a now of 95 gives 0, not -5.
    return std::max<std::int64_t>(0, *at - *then);
}

// Passes the legend and the value through translate alike. Callers hand in English phrases, stored
// data such as a destination, and phrases already put into the language.
std::string fact(Language language, std::string_view english_legend, std::string_view value) {
    return write_fact(translate(language, english_legend), translate(language, value), FactValue::words);
}

// Fills the sheet that changes one retention entry. The caller decides whether it is open, since
// write_keeping needs the same answer to place the message.
void write_retention_sheet(const Snapshot& snapshot, const FormValues& form, const std::optional<std::string>& said,
                           bool open, Language language, ScreenText& screen) {
    screen += write_sheet(language, "Change what is kept", "Keep it for how long",
                          "Days, counted from when the record was made. Zero keeps it forever.", SheetRole::primary,
                          open ? SheetState::open : SheetState::closed);
    // The counterpart of the check after the head in write_keeping: an open sheet shows the
    // message here, a closed one leaves it to the page, so it appears once.
    if (open && said) screen += write_note(language, *said);
    Options subjects;
    // The stored subject serves as both the value sent and the label shown, so the choice offers
    // just the kinds of record the snapshot has entries for.
    for (const RetentionRecord& entry : snapshot.retention) subjects.push_back({entry.subject, entry.subject});
    // The first entry is the starting choice. The check for an empty list is needed because
    // front() on an empty vector is undefined.
    const std::string first = snapshot.retention.empty() ? std::string() : snapshot.retention.front().subject;
    screen += write_current_choice(Form{form, language}, "What", "retention_subject", "Which kind of record", first,
                                   subjects);
    // Shows what was typed, not the stored number of days, because the entry it applies to is
    // picked in the choice above.
    screen += write_field(translated(language, "Kept for"), "retention_days",
                          translated(language, "Days, or 0 for forever"), form_text(form, "retention_days"));
    screen += write_action(translated(language, "Change it"), "retention.set", "ready", {});
    screen += write_close();
}

// 86400 seconds. Only exactly this interval is called nightly, both in scheduled_words and in the
// choice of note in write_backup.
constexpr std::uint64_t seconds_per_night = 24 * 60 * 60;

// What the note says of the archives where one is written each night, and where none is or another
// interval is set: the first sentence promises only what the schedule keeps.
constexpr std::string_view nightly_note =
    "One archive a night, kept here for a fortnight: the database, the recordings, the mailboxes, the announcements. "
    "Where it also goes is set on the machine, in {file}: QUOLIX_BACKUP_TO for the address and QUOLIX_BACKUP_KEY for "
    "the ssh key it is reached with. The key is never shown here and never leaves the machine.";
// Used when the interval is anything but one night, or is not set. It leaves out how often an
// archive is written but says the same of its contents and destination.
constexpr std::string_view kept_note =
    "Each archive holds the database, the recordings, the mailboxes and the announcements, and is kept here for a "
    "fortnight. Where it also goes is set on the machine, in {file}: QUOLIX_BACKUP_TO for the address and "
    "QUOLIX_BACKUP_KEY for the ssh key it is reached with. The key is never shown here and never leaves the machine.";

// How often the service writes an archive by itself: each night, at another interval, never on a
// standby (it pulls the live machine's instead), or not at all when QUOLIX_BACKUP_EVERY is unset.
std::string scheduled_words(std::optional<std::uint64_t> every, bool stands_by, Language language) {
    // Standing by is tested first, so it hides any interval that is set. The missing interval
    // comes next, because the lines below dereference it.
    if (stands_by) return translated(language, "not while this machine stands by");
    if (!every) return translated(language, "never: QUOLIX_BACKUP_EVERY is not set");
    if (*every == seconds_per_night) return translated(language, "every night");
    // The interval is unsigned and the span is signed, so a value above the signed maximum is
    // capped there; converting it directly could turn it negative. An interval of 21600 passes
    // unchanged, as six hours.
    const auto seconds = static_cast<std::int64_t>(std::min<std::uint64_t>(*every, std::numeric_limits<std::int64_t>::max()));
    return say(language, "every {span}", {{"span", describe_span(seconds, language)}});
}

// Writes the backup section: a list of facts, then notes that appear only when there is something
// to say, then one closing explanation. The list is closed before the notes, and the section after
// them.
void write_backup(const Snapshot& snapshot, Language language, ScreenText& screen) {
    const BackupStatus& backup = snapshot.backup;
    const StandbyStatus& standby = snapshot.standby;
    screen += write_section(translated(language, "The backup"));
    screen += write_facts();
    // A view is enough here: it points either at a literal or at the destination string in the
    // snapshot, and both outlive its use. An unreadable setting is tested first, so it wins over
    // whatever the destination holds.
    std::string_view goes_to = "nowhere else — it stays on this disk";
    if (backup.destination_unreadable) {
        goes_to = "set on this machine, in a spelling this cannot read";
    } else if (!backup.destination.empty()) {
        goes_to = backup.destination;
    }
    screen += fact(language, "Goes to", goes_to);
    screen += fact(language, "Last written", stamp_day(backup.written_at, language));
    // Without a destination nothing can arrive anywhere, so the line is left out instead of
    // reading "not yet".
    if (!backup.destination.empty()) screen += fact(language, "Last arrived", stamp_day(backup.away_at, language));
    // This age comes from the standby facts, while the written and arrived days above come from
    // the backup status.
    const auto age = seconds_since(standby.last_archive, standby.now);
    screen += fact(language, "Newest copy", age ? describe_age(*age, language) : translated(language, "none yet"));
    // A named machine to stand by for is what marks this one as a standby; write_keeping uses the
    // same test to pick its last section.
    const bool stands_by = !standby.standby_for.empty();
    screen += fact(language, "Written by itself", scheduled_words(backup.every, stands_by, language));
    screen += write_close();
    if (!backup.away_error.empty()) {
        screen += write_note(language, say(language, "The last one did not arrive: {why}", {{"why", backup.away_error}}));
    }
    if (!backup.left_out.empty()) {
        screen += write_note(language, say(language, "The last one left out what a backup does not keep: {what}",
                                           {{"what", backup.left_out}}));
    }
    // A standby is spared this warning, because having no schedule of its own is expected there.
    if (!backup.every && !stands_by) screen += write_note(language, unscheduled_backup_sentence(language));
    // An optional without a value compares unequal to any number, so an unset interval takes
    // kept_note without a separate check. Both texts contain {file}, which is filled in here.
    screen += write_soft_note(say(language, backup.every == seconds_per_night ? nightly_note : kept_note,
                                  {{"file", env_file_named(language)}}));
    screen += write_close();
}

// Returns an English template for each state. Three of the four use {name} for the machine stood
// by for, so the caller must translate and fill it before showing it.
std::string_view standby_note(StandbyState state) {
    switch (state) {
    case StandbyState::nothing_pulled:
        return "Nothing has been pulled yet, so there is nothing here to take over with. Check that this machine "
               "reaches the same backup destination as {name}.";
    case StandbyState::standing_by:
        return "This machine holds a copy of {name} and answers as no phone system while it stands by. Taking over is "
               "one command here: quolix takeover.";
    case StandbyState::behind:
        return "This machine has not been able to confirm for three pulls that it holds the newest copy of {name} "
               "there is, so more would be lost in a takeover than it promises. Either it cannot reach the backup "
               "destination or what it fetches will not load.";
    case StandbyState::live_gone:
        return "{name} is not answering. This machine does not take over by itself: two machines deciding that on "
               "their own is how both end up live and both register the trunk. Run quolix takeover here when you "
               "have decided.";
    }
    // Reached only by a value outside the four named states. Having no default case lets a
    // compiler warn when a new state is added without its text.
    return {};
}

// Written on a machine that stands by for another. The state is judged once and used for both the
// short fact and the longer note, so the two cannot disagree.
void write_standing_by(const StandbyStatus& standby, Language language, ScreenText& screen) {
    const StandbyState state = standby_state_of(standby);
    screen += write_section(translated(language, "Standing by"));
    screen += write_facts();
    screen += fact(language, "Stands by for", standby.standby_for);
    screen += fact(language, "This machine", describe_standby_state(state, language));
    // pulled_at is when this machine itself last pulled; write_a_standby reads seen_at instead,
    // which tells of another machine pulling from here.
    const auto pulled = seconds_since(standby.pulled_at, standby.now);
    screen += fact(language, "Last pulled", pulled ? describe_ago(*pulled, language) : translated(language, "never"));
    screen += write_close();
    screen += write_note(language, say(language, standby_note(state), {{"name", standby.standby_for}}));
    screen += write_soft_note(say(
        language,
        "A standby pulls the newest backup and restores it into itself, so it is that installation as of the last "
        "copy and nothing newer. It registers no trunk and answers no phone until somebody runs quolix takeover on "
        "it. Which installation it stands by for is one line on the machine, in {file}: QUOLIX_STANDBY_FOR.",
        {{"file", env_file_named(language)}}));
    screen += write_close();
}

// The view from the other side: written where this machine is not a standby but has a backup
// destination, since the note a standby leaves is read from there.
void write_a_standby(const StandbyStatus& standby, Language language, ScreenText& screen) {
    screen += write_section(translated(language, "A standby"));
    screen += write_facts();
    const auto seen = seconds_since(standby.seen_at, standby.now);
    screen += fact(language, "Last pulled a copy",
                   seen ? describe_ago(*seen, language) : translated(language, "no standby has ever pulled one"));
    screen += write_close();
    screen += write_soft_note(translated(
        language,
        "A second machine can be told to stand by for this one: it pulls these backups and restores them into itself, "
        "and one command on it makes it this phone system. What is read here is the note it leaves at the backup "
        "destination each time it pulls, so neither machine has to be able to reach the other."));
    screen += write_close();
}

}  // namespace

std::string stamp_day(std::string_view stamp, Language language) {
    // Without a "T", find returns npos and substr takes the whole stamp. An empty stamp, or one
    // starting with "T", leaves nothing and falls to "not yet".
    const std::string_view day = stamp.substr(0, stamp.find('T'));
    if (day.empty()) return translated(language, "not yet");
    return std::string(day);
}

std::vector<TableRow> retention_rows(const std::vector<RetentionRecord>& retention, Language language) {
    std::vector<TableRow> rows;
    for (const RetentionRecord& entry : retention) {
        TableRow row;
        // The quiet check compares calls, so the shortness warning below concerns this subject
        // alone.
        const bool calls = entry.subject == "calls";
        // Zero stands for no limit, so it must be handled before the comparison with
        // quiet_check_days, which it would otherwise pass as a very short time.
        if (entry.days == 0) {
            row.cells = {entry.subject, translated(language, "forever"), translated(language, "kept forever, deliberately")};
        } else {
            // Calls kept 7 days get the longer sentence and calls kept 8 days the plain one.
            // Another subject kept 7 days also gets the plain one.
            const std::string_view fate = calls && entry.days <= quiet_check_days
                                              ? "removed when older, too few days for the quiet check"
                                              : "removed when older";
            row.cells = {entry.subject, say(language, "{days} days", {{"days", std::to_string(entry.days)}}),
                         translated(language, fate)};
        }
        // The lower bound keeps calls kept forever, stored as 0, from being marked as too short.
        if (calls && entry.days >= 1 && entry.days <= quiet_check_days) row.tone = "ringing";
        rows.push_back(std::move(row));
    }
    return rows;
}

// Copies the snapshot's standby facts into the form judge_standby_state takes; the rules for each
// state are in that function.
StandbyState standby_state_of(const StandbyStatus& standby) {
    // Held as unsigned 64-bit because std::min needs both arguments of one type. The cap makes the
    // signed conversion below keep its value.
    constexpr std::uint64_t largest = std::numeric_limits<std::int64_t>::max();
    return judge_standby_state({.copy_written_at = standby.last_archive,
                                .caught_up_at = standby.caught_up_at,
                                .now = standby.now,
                                .pull_every = static_cast<std::int64_t>(std::min(standby.pull_every, largest)),
                                .live_answered = standby.live_answered});
}

void write_keeping(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                   Language language, ScreenText& screen) {
    const Snapshot& snapshot = input.snapshot;
    // Text in either field means a change was begun, so the sheet opens again with what was typed.
    // This one flag also decides where the message goes.
    const bool open = has_text(form, "retention_subject") || has_text(form, "retention_days");
    screen += write_area_head(language, "What is kept",
                              "How long each kind of record stays before it is removed by itself: calls, recordings, "
                              "messages, and the tokens of paired phones.",
                              Area::of(AreaKind::overview));
    write_retention_sheet(snapshot, form, said, open, language, screen);
    // Offered only where there is a destination to send to, and written before the head is closed
    // so that it stays inside it.
    if (!snapshot.backup.destination.empty()) {
        screen += write_action(translated(language, "Send the newest backup now"), "backup.send", std::nullopt, {});
    }
    screen += write_close();
    if (said && !open) screen += write_note(language, *said);

    if (!snapshot.retention.empty()) {
        write_table(screen, language, {{"What", "text"}, {"Kept for", "figure"}, {"", "sub"}},
                    retention_rows(snapshot.retention, language));
    }
    write_backup(snapshot, language, screen);
    // Being a standby takes precedence over having a destination. With neither, no standby section
    // is written at all.
    if (!snapshot.standby.standby_for.empty()) {
        write_standing_by(snapshot.standby, language, screen);
    } else if (!snapshot.backup.destination.empty()) {
        write_a_standby(snapshot.standby, language, screen);
    }
}

}  // namespace quolix
