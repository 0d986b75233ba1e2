// "What needs attention": the watch's findings, then the Overview's own checks over the snapshot.

#include <algorithm>
#include <string_view>

#include "core/command_line.hpp"
#include "core/text.hpp"
#include "core/versions.hpp"
#include "screens/forms.hpp"
#include "screens/overview.hpp"
#include "screens/queue_words.hpp"
#include "surface/table_writer.hpp"
#include "surface/widgets.hpp"

namespace quolix {
namespace {

constexpr std::string_view uploaded_sound = "quolix/";

std::string thing(ThingKind kind, const std::string& key) { return area_key(Area::of_thing(kind, key)); }

// An announcement of an uploaded sound that is not there; Asterisk's own sounds are never missing.
bool is_missing_recording(const Snapshot& snapshot, const std::string& announcement) {
    // Anything without the prefix counts as present, an empty announcement included. With it, the
    // whole reference has to match: "quolix/closed" is missing when no sound file has exactly that
    // reference.
    if (!starts_with(announcement, uploaded_sound)) return false;
    return std::none_of(snapshot.sound_files.begin(), snapshot.sound_files.end(),
                        [&](const SoundFile& sound) { return sound.reference == announcement; });
}

// Keys are compared whole, e.g. "queue:600", the form the queue check below asks for.
bool watch_found(const std::vector<Finding>& findings, const std::string& key) {
    return std::any_of(findings.begin(), findings.end(), [&](const Finding& finding) { return finding.key == key; });
}

// The rows of what needs attention, written straight into the table: an Overview of a thousand
// extensions that never registered has a thousand rows.
void write_attention_rows(const ScreenInput& input, Language language, TableWriter& table) {
    const Snapshot& snapshot = input.snapshot;
    // Title and sentence must come in ready in the language; only the state is looked up here.
    const auto add = [&](std::string_view title, std::string_view sentence, std::string_view tone,
                         std::string_view state, std::optional<std::string_view> area) {
        table.row({title, sentence, translate(language, state)}, tone, area);
    };

    for (const Finding& finding : input.findings) {
        // finding_row has already translated the state, so the row goes to the table directly; add
        // would look the translated word up again.
        const TableRow row = finding_row(language, finding.title, finding.sentence, finding.tone, finding.state, finding.area);
        table.row(row.cells, row.tone, row.area);
    }
    if (!snapshot.uncarried_emergency.empty()) {
        // All the numbers share one row: 110 and 112 give "110 or 112" in English, as the title
        // and inside the sentence.
        const std::string numbers = join_texts(snapshot.uncarried_emergency, translate(language, " or "));
        add(numbers, say(language, "Nothing carries {numbers} out of this system.", {{"numbers", numbers}}), "live",
            "cannot be dialled", area_key(Area::of(AreaKind::getting_out)));
    }
    if (is_newer_version(snapshot.update_available, version_text)) {
        add(translate(language, "Version"),
            say(language,
                "newer: {version}; to upgrade, back up, put the new program in place and run quolix install "
                "(docs/deploying.md, Upgrading)",
                {{"version", snapshot.update_available}}), "ringing",
            "update", std::nullopt);
    }
    for (const QueueRecord& queue : snapshot.queues) {
        // A queue the watch has reported under its key is passed over, so that it does not get a
        // second row.
        if (someone_takes_calls(queue) || watch_found(input.findings, "queue:" + queue.number)) continue;
        add(say(language, "Queue {number}", {{"number", queue.number}}),
            translate(language, "nobody is taking calls — everybody is out or paused"), "live", "waiting",
            thing(ThingKind::queue, queue.number));
    }
    for (const GroupRecord& group : snapshot.groups) {
        if (!group.members.empty()) continue;
        add(say(language, "Group {number}", {{"number", group.number}}),
            translate(language, "nobody in it — a call here rings no phone at all"), "live", "empty",
            thing(ThingKind::group, group.number));
    }
    for (const MenuRecord& menu : snapshot.menus) {
        if (!menu.choices.empty()) continue;
        add(say(language, "Menu {number}", {{"number", menu.number}}), translate(language, "no keys — it is not in the dial plan"),
            "live", "empty", thing(ThingKind::menu, menu.number));
    }
    for (const ScheduleRecord& schedule : snapshot.schedules) {
        if (!is_missing_recording(snapshot, schedule.closed_announcement)) continue;
        add(schedule.name,
            say(language, "plays {sound} outside its hours, and there is no such recording",
                {{"sound", schedule.closed_announcement}}),
            "live", "missing", thing(ThingKind::schedule, schedule.name));
    }
    // A pass of its own, apart from the one for keys: a menu with no keys and a missing recording
    // gets two rows, and the rows stay together by kind of trouble.
    for (const MenuRecord& menu : snapshot.menus) {
        if (!is_missing_recording(snapshot, menu.announcement)) continue;
        add(say(language, "Menu {number}", {{"number", menu.number}}),
            say(language, "plays {sound}, and there is no such recording", {{"sound", menu.announcement}}), "live",
            "missing", thing(ThingKind::menu, menu.number));
    }
    // The one check that meets every extension: its texts are looked up once, its title and
    // area made in buffers used again for each row.
    const std::string_view never_registered = translate(language, "no phone has ever registered as it");
    // assign replaces the text and can reuse the buffer. Both strings are overwritten in the next
    // round, so a row has to be done with them by the time add returns.
    std::string title;
    std::string area;
    for (const EndpointRecord& endpoint : snapshot.endpoints) {
        if (endpoint.ever_registered) continue;
        title.assign(endpoint.extension).append(" · ").append(endpoint.display_name);
        // Put together by hand in place of thing(), so it has to keep the form area_key gives.
        area.assign(thing_kind_word(ThingKind::extension)).append(":").append(endpoint.extension);
        add(title, never_registered, "ringing", "never registered", area);
    }
    // With fewer than two schedules there is no choice to point out. With Standard and Holidays, a
    // number on Standard is told that Holidays is there, while one already on Holidays is passed
    // over.
    if (snapshot.schedules.size() >= 2) {
        const std::string others = join_texts(schedule_names_but_standard(snapshot.schedules), ", ");
        for (const InboundRecord& inbound : snapshot.inbound) {
            if (inbound.schedule != "Standard") continue;
            // An empty did stands for the numbers with no entry of their own. Both branches are
            // views so that the choice has one type.
            add(inbound.did.empty() ? translate(language, "any other number") : std::string_view(inbound.did),
                say(language, "keeps the Standard hours, while {others} is there to keep", {{"others", others}}),
                "ringing", "Standard", thing(ThingKind::inbound, inbound.did));
        }
    }
}

}  // namespace

TableRow finding_row(Language language, const std::string& title, const std::string& sentence, const std::string& tone,
                     const std::string& state, const std::optional<std::string>& area) {
    return TableRow{.cells = {title, sentence, std::string(translate(language, state))}, .tone = tone, .area = area};
}

std::vector<std::string> schedule_names_but_standard(const std::vector<ScheduleRecord>& schedules) {
    std::vector<std::string> names;
    for (const ScheduleRecord& schedule : schedules) {
        // An exact comparison: "standard" in small letters would stay in the list.
        if (schedule.name != "Standard") names.push_back(schedule.name);
    }
    return names;
}

void write_attention(const ScreenInput& input, Language language, ScreenText& screen) {
    screen += write_section(std::string(translate(language, "What needs attention")));
    // Whether there are rows is known only after the checks have run, and the table may have
    // written its head by then. The mark lets the empty case take that back.
    const std::size_t before_table = screen.mark();
    TableWriter table(screen, language, {{"What", "text"}, {"", "sub"}, {"State", "chip"}});
    write_attention_rows(input, language, table);
    if (table.rows() == 0) {
        screen.back_to(before_table);
        screen += write_soft_note(std::string(translate(language, "Nothing needs attention right now.")));
    } else {
        // Only a table that stays is finished; in the other branch its beginning is already gone.
        table.finish();
    }
    screen += write_close();
}

}  // namespace quolix
