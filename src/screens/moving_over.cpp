/*
 * Draws one of three views for carrying an old system over, picked by the snapshot's pending move:
 * the upload form without a move, the plan while the move has no report, and the report once it
 * has one. The views append widgets to one ScreenText in reading order, and a head, section or
 * fact list stays open until its write_close, so the order of the calls is the layout. The plan
 * shows recordings and steps as one run of rows cut into pages, with the page number read back
 * from the form.
 */
#include "screens/moving_over.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

#include "asterisk/sounds.hpp"
#include "core/text.hpp"
#include "moving/move_views.hpp"
#include "moving/plan.hpp"
#include "screens/forms.hpp"
#include "screens/screen_words.hpp"
#include "surface/widgets.hpp"

namespace quolix {
namespace {

constexpr std::string_view left_behind_note =
    "What the old system had and this one does not, or does differently. Each is a decision to make by hand, not a "
    "mistake.";


std::string count(std::size_t n) { return std::to_string(n); }

// The area's head, whose subtitle is filled after it was translated, with the crumb back to the
// Overview.
std::string moving_head(Language language, std::string_view subtitle) {
    const Area overview = Area::of(AreaKind::overview);
    // The head is left open: the plan and the report put their buttons behind it and then close it
    // with write_close.
    return write_head(translate(language, "Moving over"), subtitle,
                      Crumb{translated(language, area_title(overview)), area_key(overview)});
}

std::string fact(Language language, std::string_view english_legend, std::string_view value, FactValue kind) {
    return write_fact(translate(language, english_legend), translate(language, value), kind);
}

void write_said(const std::optional<std::string>& said, Language language, ScreenText& screen) {
    if (said) screen += write_note(language, *said);
}

// What did not come over: the soft note, then one line per text, title only.
void write_skipped(const Plan& plan, std::string_view english_title, Language language, ScreenText& screen) {
    // With nothing left behind the whole section goes, heading and note included.
    if (plan.skipped.empty()) return;
    screen += write_section(translated(language, english_title));
    screen += write_soft_note(translated(language, left_behind_note));
    for (const std::string& text : plan.skipped) screen += write_line(text);
    screen += write_close();
}

// One button, move.plan, serves all three uploads, so the files are told apart by their field
// names: threecx_file, freepbx_file and custom_file.
void write_upload_view(const std::optional<std::string>& said, Language language, ScreenText& screen) {
    screen += write_area_head(language, "Moving over",
                              "Upload what the old phone system had, and read what will come over before anything "
                              "changes. A 3CX is read from the backup its console makes; a FreePBX from a dump of its "
                              "asterisk database, made there with mysqldump asterisk. Pick one or the other.",
                              Area::of(AreaKind::overview));
    screen += write_close();
    write_said(said, language, screen);
    screen += write_section(translated(language, "The old system"));
    screen += write_upload(
        translated(language, "A 3CX backup"), "threecx_file",
        translated(language,
                   "The backup zip, or only the Db.xml out of it. Up to 200 MB: the recordings are what makes a backup "
                   "bigger than that, and the Db.xml alone carries the whole configuration, only the prompts then have "
                   "to be added by hand under Coming in."),
        "");
    screen += write_rule();
    screen += write_upload(
        translated(language, "A FreePBX dump"), "freepbx_file",
        translated(language,
                   "asterisk.sql, from mysqldump asterisk on the old machine. Its recordings do not come along this "
                   "way: the plan asks for each one, and the file is given right there."),
        "sql");
    screen += write_upload(
        translated(language, "Its extensions_custom.conf"), "custom_file",
        translated(language,
                   "Only when somebody wrote into it. A number that pointed into a hand written context is followed "
                   "to where that context sent the call."),
        "conf");
    screen += write_action(translated(language, "Read it"), "move.plan", "ready", {});
    screen += write_close();
}

// The rows of the plan's list shown at once: a plan of thousands of steps is read a page at a time,
// so that opening the screen never answers the whole of a big plan.
constexpr std::size_t rows_per_page = 200;

// The page of the list asked for ("move_page", counted from 1), within the pages there are.
std::size_t asked_page(const FormValues& form, std::size_t rows) {
    // Rounds up, so a started page counts: 200 rows make (200 + 199) / 200 = 1 page, 201 rows make
    // 2. An empty list still has one page, which keeps the clamp below from answering 0.
    const std::size_t pages = rows == 0 ? 1 : (rows + rows_per_page - 1) / rows_per_page;
    const std::optional<std::int32_t> asked = parse_whole_number(form_value(form, "move_page"));
    // A missing or unreadable number opens the first page. Values below 1 are caught before the
    // cast, since -1 turned into a size_t would be huge and land on the last page.
    if (!asked || *asked < 1) return 1;
    // A page past the end becomes the last one: page 9 of 450 rows gives 3.
    return std::min(static_cast<std::size_t>(*asked), pages);
}

// Under a list longer than a page: which rows these are, and the buttons to the pages around.
void write_page_turns(std::size_t page, std::size_t rows, Language language, ScreenText& screen) {
    if (rows <= rows_per_page) return;
    // Counted from 1 for the reader: page 3 of 450 rows runs from 2 * 200 + 1 = 401 to the smaller
    // of 450 and 600, so 450.
    const std::size_t first = (page - 1) * rows_per_page + 1;
    const std::size_t last = std::min(rows, page * rows_per_page);
    screen += write_line(say(language, "Rows {first} to {last} of {total}.",
                             {{"first", std::to_string(first)},
                              {"last", std::to_string(last)},
                              {"total", std::to_string(rows)}}));
    // The first page has nothing earlier and the last nothing later, so those buttons are left
    // out. asked_page reads the number a button carries.
    if (page > 1) {
        screen += write_action(translated(language, "Earlier"), "move.find", std::nullopt,
                               {{"move_page", std::to_string(page - 1)}});
    }
    if (last < rows) {
        screen += write_action(translated(language, "Later"), "move.find", std::nullopt,
                               {{"move_page", std::to_string(page + 1)}});
    }
}

void write_plan_view(const Move& move, const FormValues& form, const std::optional<std::string>& said,
                     Language language, ScreenText& screen) {
    const Plan& plan = move.plan;
    // Grouped once and used twice, for the counts in the facts and for the rows of the table, so
    // both go through the sections in the same order. The groups hold pointers to steps, so the
    // plan has to stay in place while they are used.
    const auto sections = moving::group_steps_by_section(plan);

    screen += moving_head(language, say(language,
                                        "Read from {source}. Nothing has changed yet: this is what carrying it over "
                                        "will do, in this order.",
                                        {{"source", move.source}}));
    screen += write_action(translated(language, "Carry it over"), "move.apply", "ready", {});
    screen += write_action(translated(language, "Discard"), "move.drop", std::nullopt, {});
    screen += write_close();
    write_said(said, language, screen);
    if (plan.cut) screen += write_soft_note(moving::plan_cut_words(language));
    screen += write_soft_note(translated(
        language,
        "Every step is pressed the way a person would press it and checked the same way. One that is refused is "
        "written down and the rest go on; the routing is applied once at the end. The report stays here until it is "
        "discarded."));

    screen += write_facts();
    screen += fact(language, "Read from", move.source, FactValue::words);
    if (!plan.sounds.empty()) screen += fact(language, "Recordings", count(plan.sounds.size()), FactValue::figures);
    for (const auto& section : sections) {
        screen += fact(language, section.section, count(section.steps.size()), FactValue::figures);
    }
    if (!plan.skipped.empty()) screen += fact(language, "Left behind", count(plan.skipped.size()), FactValue::figures);
    screen += write_close();

    screen += write_section(translated(language, "What will come over"));
    // Remembers whether at least one upload was written, so that the button for adding recordings
    // does not stand there alone.
    bool asked = false;
    for (const PlanSound& sound : plan.sounds) {
        // move_recording_rows makes the opposite choice with the same test, so a recording is
        // either asked for here or listed in the table below, not both.
        if (moving::move_has_sound(move, sound.name)) continue;
        screen += write_upload(
            say(language, "recording {name}", {{"name", sound.name}}), "move_sound_" + asterisk::make_sound_name(sound.name),
            say(language, "From {path}.wav on the old machine, which a dump does not carry. Pick the WAV and it comes along.",
                {{"path", sound.path}}),
            "wav");
        asked = true;
    }
    if (asked) screen += write_action(translated(language, "Add the recordings"), "move.sound", std::nullopt, {});
    std::vector<TableRow> rows = move_recording_rows(move, language);
    const std::size_t recordings = rows.size();
    const std::size_t total = recordings + plan.steps.size();
    // Recordings and steps share one numbering from 0, with first included and end not. With 30
    // recordings and 400 steps the total is 430, so three pages; page 2 covers positions 200 to
    // 399, which is none of the recordings and the steps from the 171st to the 370th.
    const std::size_t page = asked_page(form, total);
    const std::size_t first = (page - 1) * rows_per_page;
    const std::size_t end = first + rows_per_page;
    // The recordings come first; only the rows of the page are made.
    if (rows.size() > end) rows.resize(end);
    // The tail was cut first so that first still counts from the start of the list. When the page
    // begins behind the last recording, min stops the erase at the end of the vector: on page 2
    // with 30 recordings, all 30 go.
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(first, rows.size())));
    // Position in the whole list, starting right behind the recordings.
    std::size_t index = recordings;
    for (const auto& section : sections) {
        const std::string kind = translated(language, section.section);
        for (const Step* step : section.steps) {
            if (index >= first && index < end) rows.push_back({.cells = {step->what, "", kind, ""}});
            // Moves on for steps outside the page too; otherwise first and end would be compared
            // with the wrong position.
            ++index;
        }
    }
    write_table(screen, language, {{"What", "text"}, {"", "sub"}, {"Kind", "text"}, {"State", "chip"}}, rows);
    // Takes the total and not rows.size(), which by now is no more than one page.
    write_page_turns(page, total, language, screen);
    screen += write_close();

    write_skipped(plan, "What will not", language, screen);
}

// Draws the outcome without pages: each entry of the report gets a row. The move is needed beside
// the report for its source and for the plan's skipped texts.
void write_report_view(const Move& move, const MoveReport& report, const std::optional<std::string>& said,
                       Language language, ScreenText& screen) {
    const std::string done = count(report.done.size());
    const std::string refused = count(report.refused.size());
    screen += moving_head(language, say(language, "{done} done and {refused} refused, from {source}.",
                                        {{"done", done}, {"refused", refused}, {"source", move.source}}));
    screen += write_action(translated(language, "Discard the report"), "move.drop", std::nullopt, {});
    screen += write_close();
    write_said(said, language, screen);
    screen += write_soft_note(translated(
        language,
        "Discarding removes the upload, the plan and this report from this machine. What was carried over stays."));

    screen += write_facts();
    screen += fact(language, "Read from", move.source, FactValue::words);
    screen += fact(language, "Done", done, FactValue::figures);
    screen += fact(language, "Refused", refused, FactValue::figures);
    screen += write_close();

    std::vector<TableRow> rows;
    const std::string refused_word = translated(language, "refused");
    const std::string done_word = translated(language, "done");
    // Refused entries go in ahead of the done ones, so they stand at the top however many steps
    // went through.
    for (const ReportEntry& entry : report.refused) {
        rows.push_back({.cells = {entry.what, entry.said, refused_word}, .tone = "live"});
    }
    for (const ReportEntry& entry : report.done) {
        rows.push_back({.cells = {entry.what, entry.said, done_word}, .tone = "ready"});
    }
    screen += write_section(translated(language, "Carried over"));
    write_table(screen, language, {{"What", "text"}, {"", "sub"}, {"State", "chip"}}, rows);
    screen += write_close();

    write_skipped(move.plan, "Left behind", language, screen);
}

}  // namespace

std::vector<TableRow> move_recording_rows(const Move& move, Language language) {
    // One answer for all rows, taken from the ending of the source's name: a source ending in .zip
    // is said to hold the recordings itself, while with any other source a recording the move has
    // counts as given by hand.
    const std::string where = translated(language, ends_with(move.source, ".zip") ? "in the backup" : "given here");
    const std::string kind = translated(language, "Recordings");
    std::vector<TableRow> rows;
    for (const PlanSound& sound : move.plan.sounds) {
        if (!moving::move_has_sound(move, sound.name)) continue;
        rows.push_back({.cells = {say(language, "recording {name}", {{"name", sound.name}}),
                                  say(language, "from {path}", {{"path", sound.path}}), kind, where},
                        .tone = "ready"});
    }
    return rows;
}

void write_moving_over(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                       Language language, ScreenText& screen) {
    const auto& move = input.snapshot.moving;
    if (!move) {
        write_upload_view(said, language, screen);
    } else if (!move->report) {
        write_plan_view(*move, form, said, language, screen);
    } else {
        write_report_view(*move, *move->report, said, language, screen);
    }
}

}  // namespace quolix
