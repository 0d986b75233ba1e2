/*
 * Appends the whole area to one growing screen text: a head that holds three add sheets and a
 * button to the schedules, then a section each for numbers, days off and recordings.
 * write_coming_in first works out from the returned form which sheets stand open, then passes one
 * SaidPlace through the sheets, so the last action's sentence lands in the first open sheet or
 * else after the head. The row functions only turn snapshot records into cells and leave the
 * screen alone. What is opened here is closed by a write_close further down, so the order of the
 * appends is the nesting of the screen.
 */
#include "screens/coming_in.hpp"

#include "screens/choices.hpp"
#include "screens/forms.hpp"
#include "screens/routing_words.hpp"
#include "screens/screen_words.hpp"
#include "screens/sections.hpp"
#include "surface/widgets.hpp"

namespace quolix {
namespace {


// The number as a person reads it: the catch-all number has none of its own.
std::string number_words(const std::string& did, Language language) {
    return did.empty() ? translated(language, "any other number") : did;
}

// An empty announcement is a setting of its own here, not missing data: the number leaves the
// choice to its schedule. played_by reads an empty reference the same way.
std::string announcement_words(const std::string& announcement, Language language) {
    return announcement.empty() ? translated(language, "the schedule's own announcement") : announcement;
}

// What a day off plays: its own announcement, or whatever the schedule gives outside its hours.
std::string day_off_words(const std::string& announcement, Language language) {
    return announcement.empty() ? translated(language, "what the schedule gives outside its hours") : announcement;
}

// Writes the sheet from its opening to its write_close. The field names are a contract with
// write_coming_in, which lists them to decide whether the sheet comes back open: a field added
// here but not there would not reopen the sheet when it alone was filled in.
void write_number_sheet(const Snapshot& snapshot, const Form& form, SheetState state, SaidPlace& said,
                        ScreenText& screen) {
    const Language language = form.language;
    screen += write_sheet(language, "Add a number", "A new number",
                          "Which number arrives, where it rings, and which hours it keeps.", SheetRole::primary, state);
    // Has to follow write_sheet directly, because the note is meant to be the sheet's first child.
    // The call also uses the sentence up, so a later sheet gets an empty text.
    screen += said.inside_sheet(state);
    screen += write_form_field(form, "Number", "inbound_did", "Empty catches everything not named here");
    screen += write_form_choice(form, "Rings", "inbound_target", "Pick where this number goes",
                                "Add an extension first, and this number will have somewhere to ring.",
                                target_options(snapshot.endpoints, snapshot.groups, snapshot.queues, snapshot.menus,
                                               language));
    write_number_fields(screen, form, snapshot.schedules, snapshot.sound_files);
    screen += write_action(translated(language, "Route it"), "inbound.add", "ready", {});
    screen += write_close();
}

// Same build as the number sheet: open, place the sentence, fields, action, close. Its four field
// names are the ones write_coming_in checks for this sheet.
void write_holiday_sheet(const Snapshot& snapshot, const Form& form, SheetState state, SaidPlace& said,
                         ScreenText& screen) {
    const Language language = form.language;
    screen += write_sheet(language, "Add a day off", "A new day off",
                          "Checked before the hours, because a day off that falls on a Tuesday is inside them. On it "
                          "a caller gets what the schedule gives outside its hours: the number that rings instead, "
                          "after this announcement, or else this announcement. A day off repeats every year.",
                          SheetRole::secondary, state);
    screen += said.inside_sheet(state);
    screen += write_form_field(form, "Day off", "holiday_name", "What it is, e.g. Christmas");
    screen += write_form_field(form, "Day of the month", "holiday_day", "1 to 31");
    screen += write_form_choice(form, "Month", "holiday_month", "Which month", "", month_options());
    screen += write_form_choice(form, "They hear", "holiday_announcement", "What a caller hears on that day", "",
                                own_announcement_options(snapshot.sound_files));
    screen += write_action(translated(language, "Add the day off"), "holiday.add", "ready", {});
    screen += write_close();
}

// Needs no snapshot, since nothing in it is picked from what exists already. The upload gets no
// value back from the form, unlike the name field, so a refused recording returns with its name
// filled in while the file has to be chosen again.
void write_recording_sheet(const Form& form, SheetState state, SaidPlace& said, ScreenText& screen) {
    const Language language = form.language;
    screen += write_sheet(language, "Add a recording", "A new recording",
                          "What a caller hears: outside the hours, on a day off, in front of a menu. Record it on a "
                          "phone or a laptop, as a WAV, and put it here.",
                          SheetRole::secondary, state);
    screen += said.inside_sheet(state);
    screen += write_form_field(form, "Name", "sound_name", "e.g. Closed, or Christmas");
    screen += write_upload(translated(language, "The recording"), "sound_file",
                           translated(language, "A WAV file. Any rate, mono or stereo; it is converted here."), "wav");
    screen += write_action(translated(language, "Add the recording"), "announcement.upload", "ready", {});
    screen += write_close();
}

}  // namespace

// Keeps the order of the snapshot. The cells must stay in the order of the five columns that
// write_coming_in declares, because nothing but position ties them together.
std::vector<TableRow> number_rows(const std::vector<InboundRecord>& inbound, Language language) {
    std::vector<TableRow> rows;
    for (const InboundRecord& number : inbound) {
        // The cell shows words, the area key takes the raw did. For the catch-all number the cell
        // reads "any other number" in the person's language while the key is built from the empty
        // did, so the key does not change with the language.
        rows.push_back({
            .cells = {number_words(number.did, language), number.target, number.schedule,
                      announcement_words(number.announcement, language), switched_off_words(number.is_active, language)},
            .tone = switched_off_tone(number.is_active),
            .area = area_key(Area::of_thing(ThingKind::inbound, number.did)),
        });
    }
    return rows;
}

// Four cells, in the order of the days off columns. A row's key is built from the name, so the
// name is what tells one day off from another when a row is opened.
std::vector<TableRow> holiday_rows(const std::vector<HolidayRecord>& holidays, Language language) {
    std::vector<TableRow> rows;
    for (const HolidayRecord& holiday : holidays) {
        rows.push_back({
            .cells = {holiday.name, describe_day_off(holiday.spec, language),
                      day_off_words(holiday.announcement, language), switched_off_words(holiday.is_active, language)},
            .tone = switched_off_tone(holiday.is_active),
            .area = area_key(Area::of_thing(ThingKind::holiday, holiday.name)),
        });
    }
    return rows;
}

// Compares the reference for exact equality against each kind of record, in a fixed order that the
// reader sees in the cell. is_active is not looked at, so a number or day off that is switched off
// still counts as a player.
std::vector<std::string> played_by(const Snapshot& snapshot, std::string_view reference, Language language) {
    std::vector<std::string> players;
    // An empty announcement is the schedule's own: it names no sound.
    if (reference.empty()) return players;
    for (const ScheduleRecord& schedule : snapshot.schedules) {
        if (schedule.closed_announcement == reference) players.push_back(say(language, "schedule {name}", {{"name", schedule.name}}));
    }
    for (const HolidayRecord& holiday : snapshot.holidays) {
        if (holiday.announcement == reference) players.push_back(holiday.name);
    }
    for (const InboundRecord& number : snapshot.inbound) {
        if (number.announcement == reference) players.push_back(number_words(number.did, language));
    }
    for (const MenuRecord& menu : snapshot.menus) {
        if (menu.announcement == reference) players.push_back(say(language, "Menu {number}", {{"number", menu.number}}));
    }
    // The installation has one call back announcement, so this adds at most one entry. An unset
    // one cannot match, as the reference is known to be non-empty by now.
    if (snapshot.callback_announcement == reference) players.push_back(translated(language, "the call back"));
    return players;
}

// Every sound walks the snapshot's schedules, days off, numbers and menus again, so the work grows
// with sounds times records. No tone and no area are set on these rows.
std::vector<TableRow> recording_rows(const std::vector<SoundFile>& sounds, const Snapshot& snapshot, Language language) {
    std::vector<TableRow> rows;
    for (const SoundFile& sound : sounds) {
        const auto players = played_by(snapshot, sound.reference, language);
        // Two players, a schedule "Office" and a day off "Christmas", give "schedule Office,
        // Christmas" in English. A sound without players gets words instead of an empty cell.
        rows.push_back({.cells = {sound.name, sound.reference,
                                  players.empty() ? translated(language, "nothing yet, ready to be picked")
                                                  : join_texts(players, ", ")}});
    }
    return rows;
}

void write_coming_in(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                     Language language, ScreenText& screen) {
    const Snapshot& snapshot = input.snapshot;
    // The three states are settled before anything is written, because SaidPlace must know up
    // front whether some sheet is open. With only holiday_name filled in, the number and recording
    // sheets are closed and the day off sheet is open.
    const SheetState number_sheet =
        sheet_state_of(form, {"inbound_did", "inbound_target", "inbound_schedule", "inbound_announcement", "inbound_priority"});
    const SheetState holiday_sheet =
        sheet_state_of(form, {"holiday_name", "holiday_day", "holiday_month", "holiday_announcement"});
    const SheetState recording_sheet = sheet_state_of(form, {"sound_name", "sound_file_name"});
    // A new sheet has to be added to this condition and also call inside_sheet. If it were only
    // added here, after_head would stay silent for a sheet that never took the sentence, and the
    // sentence would be lost.
    SaidPlace said_place(said, language,
                         number_sheet == SheetState::open || holiday_sheet == SheetState::open ||
                             recording_sheet == SheetState::open);
    const Form values{form, language};

    // Opens the head, which stays open across the three sheets and the button below, so all of
    // them are its children.
    screen += write_area_head(language, "Coming in",
                              "The numbers that arrive from outside and where each one rings, the days nobody picks up, "
                              "and the recordings a caller hears. A row opens the number or the day off.",
                              Area::of(AreaKind::overview));
    write_number_sheet(snapshot, values, number_sheet, said_place, screen);
    write_holiday_sheet(snapshot, values, holiday_sheet, said_place, screen);
    write_recording_sheet(values, recording_sheet, said_place, screen);
    screen += write_action(translated(language, "Schedules"), "open", std::nullopt,
                           {{"area", area_key(Area::of(AreaKind::schedules))}});
    screen += write_close();  // the head
    // Comes after the head's write_close so that the note stands beside the head and not in it. It
    // is empty when a sheet is open or there is no sentence.
    screen += said_place.after_head();

    screen += write_section(translated(language, "Numbers"));
    screen += write_soft_note(translated(
        language, "Which hours a number keeps, and what a caller hears outside them, is its schedule: picked on the "
                  "number below, changed under Schedules. What is here is the same for every number."));
    // An empty list gets a sentence in place of the table, so no column heads stand over nothing.
    // The other two sections do the same.
    if (snapshot.inbound.empty()) {
        screen += write_soft_note(translated(language, "Nothing is routed inwards. A call arriving on the trunk reaches nobody."));
    } else {
        write_table(screen, language,
                    {{"Number", "figure"},
                     {"Rings", "figure"},
                     {"Keeps the hours of", "text"},
                     {"Outside the hours they hear", "text"},
                     {"State", "chip"}},
                    number_rows(snapshot.inbound, language));
    }
    screen += write_close();

    screen += write_section(translated(language, "Days off"));
    if (snapshot.holidays.empty()) {
        screen += write_soft_note(translated(
            language, "None. Every weekday inside the hours rings the office, including the ones nobody is in."));
    } else {
        write_table(screen, language, {{"Day off", "text"}, {"Day", "text"}, {"They hear", "text"}, {"State", "chip"}},
                    holiday_rows(snapshot.holidays, language));
    }
    screen += write_close();

    screen += write_section(translated(language, "Recordings"));
    if (snapshot.sound_files.empty()) {
        screen += write_soft_note(translated(
            language, "None yet, so every announcement is the built in \"Goodbye\". Record one on a phone or a laptop, "
                      "as a WAV, and add it above."));
    } else {
        // Three columns for the three cells of recording_rows. The whole snapshot goes along
        // because the last cell is looked up in it.
        write_table(screen, language, {{"Name", "text"}, {"In the dial plan", "figure"}, {"Played by", "text"}},
                    recording_rows(snapshot.sound_files, snapshot, language));
    }
    screen += write_close();
}

}  // namespace quolix
