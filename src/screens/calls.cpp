// The Calls section: the head with the report sheet, "Which calls", "In that time" and "The calls".

#include "screens/calls.hpp"


#include "core/durations.hpp"
#include "screens/forms.hpp"
#include "screens/screen_words.hpp"
#include "surface/widgets.hpp"

namespace quolix {
namespace {

// The width given to the grid of figure tiles in write_in_that_time, which is the only user of
// this value here.
constexpr int tile_width = 170;


// The report sheet opens again when one of its own fields came back with something in it.
bool report_sheet_open(const FormValues& form) {
    // A missing field and one that came back empty count the same, through value_or(""). With
    // report_mail empty and report_hour "7" the third name opens the sheet; with all three empty
    // or absent it stays closed. Picking "off" also counts, since that is a non-empty value of
    // report_when.
    for (const std::string_view name : {"report_mail", "report_when", "report_hour"}) {
        if (!held_form_value(form, name).value_or("").empty()) return true;
    }
    return false;
}

// Writes the sheet from top to bottom: the saved state in words, then the fields, then the two
// actions. The caller works out `open` and passes it in, because write_calls needs the same answer
// to decide where the last action's sentence goes.
void write_report_sheet(const ReportSetup& report, const FormValues& form, const std::optional<std::string>& said,
                        bool open, Language language, ScreenText& screen) {
    screen += write_sheet(language, "Report by mail", "The report by mail",
                          "Daily covers yesterday, weekly the last seven days, on Monday. Send now mails the calls "
                          "picked on the page, with every call as a file.",
                          SheetRole::secondary, open ? SheetState::open : SheetState::closed);
    // Inside an open sheet the sentence stands next to the fields it concerns. When the sheet is
    // closed write_calls puts it on the page instead, so it appears once either way.
    if (open && said) screen += write_note(language, *said);
    screen += write_fact(translated(language, "Goes out"), describe_report_times(report, language), FactValue::words);
    // out_at and sent_at are read separately: the first is shown as the last report that went out,
    // the second as the last try. Both are empty before anything has happened, and then neither
    // line is written.
    if (!report.out_at.empty()) {
        screen += write_fact(translated(language, "Last sent"), report.out_at, FactValue::words);
    }
    // Shown only when the last try differs from the last success. With out_at "Monday" and sent_at
    // "Tuesday" both lines appear; with both "Tuesday" the attempt succeeded and "Last sent" says
    // enough. If nothing ever went out, this line stands alone.
    if (!report.sent_at.empty() && report.sent_at != report.out_at) {
        screen += write_fact(translated(language, "Last attempt"),
                             say(language, "{day}, and none of it went out", {{"day", report.sent_at}}),
                             FactValue::words);
    }
    // A value held by the form wins over the saved one, so an address just typed is not replaced
    // by the stored one when the screen is written again. The hour below follows the same rule.
    screen += write_field(translated(language, "To"), "report_mail",
                          translated(language, "One address, or several with commas between"),
                          held_form_value(form, "report_mail").value_or(report.mail));
    // The values are the ones describe_report_times compares with: "weekly" and "daily" get their
    // own sentence, and "off", like any other value, reads as never by itself.
    const Options how_often = {{"off", "Not by itself"}, {"daily", "Every day"}, {"weekly", "Every Monday"}};
    screen += write_current_choice(Form{form, language}, "How often", "report_when",
                                   "Daily covers yesterday, weekly the last seven days, on Monday", report.when,
                                   how_often);
    screen += write_field(translated(language, "At"), "report_hour",
                          translated(language, "The hour of the day, 0 to 23, on the server's clock"),
                          held_form_value(form, "report_hour").value_or(report.hour));
    screen += write_action(translated(language, "Save the report"), "report.set", "ready", {});
    screen += write_action(translated(language, "Send now"), "report.send", std::nullopt, {});
    // Closes the sheet only. The page head around it is still open and is closed by write_calls.
    screen += write_close();
}

// "Which calls": the filter's four values as they came back (no value marked when they did not,
// although the snapshot then holds the last seven days of every kind), and the download.
void write_which_calls(const ScreenInput& input, const FormValues& form, Language language, ScreenText& screen) {
    // Pairs the form with the language, so the choices below take their marked value and their
    // wording from one argument.
    const Form choices{form, language};
    screen += write_section(translated(language, "Which calls"));
    screen += write_form_choice(choices, "When", "calls_since", "How far back", "",
                                {{"today", "Today"},
                                 {"7", "The last seven days"},
                                 {"30", "The last thirty days"},
                                 {"all", "Everything that is kept"}});
    screen += write_form_choice(choices, "Only", "calls_only", "Which kind", "",
                                {{"all", "Every call"},
                                 {"answered", "Answered by somebody"},
                                 {"missed", "Nobody picked up"},
                                 {"abandoned", "Gave up waiting"},
                                 {"recorded", "Recorded"}});
    // The empty value comes first and sets no queue; join_label_details then appends the real
    // ones. A queue 600 labelled "Sales" becomes the value "600" shown as "600 · Sales".
    Options queues = {{"", "Any queue, or none"}};
    join_label_details(queues, input.snapshot.queues);
    screen += write_form_choice(choices, "Through", "calls_queue", "Which queue", "", queues);
    screen += write_field(translated(language, "Number or name"), "calls_filter",
                          translated(language, "Who called, who was called, or who answered; part of it is enough"),
                          held_form_value(form, "calls_filter").value_or(""));
    screen += write_action(translated(language, "Find"), "calls.find", std::nullopt, {});
    // The link is built from the same form values that fill the fields above, so the download asks
    // for what the fields show when the screen is written, not for changes typed since.
    screen += write_link_line(translated(language, "Download as a spreadsheet"),
                              translated(language, "every call that matches, as CSV"),
                              calls_spreadsheet_link(input.public_url, form));
    screen += write_close();
}

// Must not be called with zero calls, because the share of answered calls divides by that total.
// write_in_that_time keeps this rule by writing its soft note instead.
void write_count_tiles(const CallCounts& counts, Language language, ScreenText& screen) {
    const TotalsRow& totals = counts.figures.totals;
    screen += write_tile(language, "call", "Calls", decimal(totals.calls));
    // Multiplying by 100 before dividing keeps the share from collapsing to zero in whole numbers,
    // and the rest is cut off, not rounded: 2 answered of 3 gives 200 / 3 = 66, shown as "66%".
    screen += write_tile(language, "incoming", "Answered",
                         say(language, "{answered} of {calls}",
                             {{"answered", decimal(totals.answered)}, {"calls", decimal(totals.calls)}}),
                         decimal(totals.answered * 100 / totals.calls) + "%");
    if (totals.missed > 0) {
        screen += write_tile(language, "call", "Nobody picked up", decimal(totals.missed), std::nullopt, "ringing");
    }
    // One waiting tile at most. With 2 callers who gave up, the tile counts them and gives the
    // longest wait as its caption. With none, but a longest wait above zero, it shows the average
    // with the worst beside it. With neither, no tile is written.
    if (totals.abandoned > 0) {
        screen += write_tile(language, "queue", "Gave up waiting", decimal(totals.abandoned),
                             say(language, "longest wait {wait}", {{"wait", format_duration(totals.longest_wait)}}),
                             "live");
    } else if (totals.longest_wait > 0) {
        screen += write_tile(language, "queue", "Waiting", format_duration(totals.average_wait),
                             say(language, "{worst} at worst", {{"worst", format_duration(totals.longest_wait)}}));
    }
    // One tile for each answerer, in the order of the figures. A single call has its own catalogue
    // sentence, because the "{calls} calls" pattern has only a plural form.
    for (const AnsweredByRow& answerer : counts.figures.answered_by) {
        const std::string caption = answerer.calls == 1
                                        ? translated(language, "1 call")
                                        : say(language, "{calls} calls", {{"calls", decimal(answerer.calls)}});
        screen += write_tile(language, "extension", "Answered by", answerer.answered_by, caption);
    }
}

void write_in_that_time(const CallCounts& counts, Language language, ScreenText& screen) {
    screen += write_section(translated(language, "In that time"));
    // This check also protects write_count_tiles, which divides by the number of calls.
    if (counts.figures.totals.calls == 0) {
        screen += write_soft_note(translated(language, "No call matches."));
    } else {
        screen += write_grid(tile_width);
        write_count_tiles(counts, language, screen);
        screen += write_close();
        // Built before the table so that a span in which no call reached a queue shows no empty
        // table.
        const std::vector<TableRow> rows = waiting_rows(counts.queues, language);
        if (!rows.empty()) {
            // The seven headings must keep the order and number of the cells that waiting_rows
            // puts in each row.
            write_table(screen, language,
                        {{"Queue", "figure"},
                         {"Calls", "figure"},
                         {"Answered", "figure"},
                         {"Gave up", "figure"},
                         {"Waited on average", "figure"},
                         {"At worst", "figure"},
                         {"State", "chip"}},
                        rows);
        }
    }
    // Closes the section on both paths; the grid has already been closed in its own branch.
    screen += write_close();
}

void write_the_calls(const ScreenInput& input, Language language, ScreenText& screen) {
    const Snapshot& snapshot = input.snapshot;
    screen += write_section(translated(language, "The calls"));
    if (snapshot.call_list.empty()) {
        screen += write_soft_note(translated(language, "No call matches."));
    } else {
        const CallCounts& counts = snapshot.call_counts;
        // The test for a positive count comes before the cast, since a negative number would turn
        // into a huge unsigned one and bring up the note. With 340 matched and 100 listed it reads
        // "The newest 100 of 340"; with 40 of 40 there is no note.
        if (counts.matched > 0 && static_cast<std::uint64_t>(counts.matched) > counts.listed) {
            screen += write_soft_note(say(language, "The newest {listed} of {matched}. Narrow it down, or download all of them.",
                                          {{"listed", std::to_string(counts.listed)}, {"matched", decimal(counts.matched)}}));
        }
        // The eight headings match the eight cells of call_rows one for one, so a column added
        // here needs its cell there at the same place.
        write_table(screen, language,
                    {{"When", "figure"},
                     {"From", "figure"},
                     {"To", "figure"},
                     {"Answered by", "figure"},
                     {"Waited", "text"},
                     {"Duration", "figure"},
                     {"Recording", "text"},
                     {"State", "chip"}},
                    call_rows(snapshot.call_list, language, input.public_url));
    }
    screen += write_close();
}

}  // namespace

// Writes the parts in the order they are read on the page. Each one appends to the same text, so
// every opened part has to be closed before the next begins.
void write_calls(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                 Language language, ScreenText& screen) {
    const bool open = report_sheet_open(form);
    // The head stays open after this call so that the report sheet lands inside it; the
    // write_close after the sheet ends it.
    screen += write_area_head(language, "Calls",
                              "Every call that came through, found and counted over a chosen span. A recorded call "
                              "opens its audio.",
                              Area::of(AreaKind::overview));
    write_report_sheet(input.snapshot.report, form, said, open, language, screen);
    screen += write_close();
    // Follows the closing of the head, so the sentence stands on the page itself, above the
    // filter.
    if (said && !open) screen += write_note(language, *said);
    write_which_calls(input, form, language, screen);
    write_in_that_time(input.snapshot.call_counts, language, screen);
    write_the_calls(input, language, screen);
}

}  // namespace quolix
