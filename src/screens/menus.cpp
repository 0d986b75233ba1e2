/*
 * Builds the screen of phone menus: a head holding the add sheet, then a note when there are none
 * or a table with a row for each. write_menus works out from the form values whether the sheet is
 * open and shares that with SaidPlace, so the last action's message lands in the sheet or after
 * the head. menu_rows only turns records into rows, and keys themselves are not edited here.
 */
#include "screens/menus.hpp"

#include "screens/choices.hpp"
#include "screens/forms.hpp"
#include "screens/sections.hpp"
#include "surface/widgets.hpp"

namespace quolix {
namespace {

// A menu without keys is spelled out, because its caller hears the announcement and can go nowhere
// by pressing. Otherwise the choices are joined in stored order with commas.
std::string keys_words(const MenuRecord& menu, Language language) {
    if (menu.choices.empty()) return say(language, "no keys — the announcement, and then nobody");
    return join_texts(menu.choices, ", ");
}

// Needs the snapshot as well as the form, because the recordings on offer come from it. The field
// names must stay in step with the list in write_menus that decides whether the sheet is open.
void write_add_menu_sheet(const Snapshot& snapshot, const Form& form, SheetState state, SaidPlace& said,
                     ScreenText& screen) {
    const Language language = form.language;
    screen += write_sheet(language, "Add a menu", "A new menu",
                          "The number people dial, the recording that names the keys, and where a caller goes who "
                          "presses nothing or the wrong thing. The keys are set on the menu once it exists.",
                          SheetRole::primary, state);
    screen += said.inside_sheet(state);
    screen += write_form_field(form, "Menu", "menu_number", "The number people dial, e.g. 900");
    screen += write_form_field(form, "Name", "menu_label", "");
    // The current value is empty because a new menu has no recording yet. The options are built
    // from the snapshot's sound files, so a recording is picked and not typed.
    screen += write_form_choice(form, "They hear", "menu_announcement", "The recording that names the keys", "",
                                announcement_options(snapshot.sound_files));
    // Both fallback fields may be left empty, and their hints say what the caller then hears.
    screen += write_form_field(form, "Nobody pressed", "menu_timeout", "Empty plays the closed announcement");
    screen += write_form_field(form, "Wrong key", "menu_invalid", "Empty plays the closed announcement");
    screen += write_action(say(language, "Add the menu"), "menu.add", "ready", {});
    screen += write_close();
}

}  // namespace

std::vector<TableRow> menu_rows(const std::vector<MenuRecord>& menus, Language language) {
    std::vector<TableRow> rows;
    for (const MenuRecord& menu : menus) {
        // The cells must keep the order of the columns in write_menus. The menu's number appears
        // as the first cell and again in the key of the area the row opens.
        rows.push_back({
            .cells = {menu.number, menu.label, menu.announcement, keys_words(menu, language),
                      switched_off_words(menu.is_active, language)},
            .tone = switched_off_tone(menu.is_active),
            .area = area_key(Area::of_thing(ThingKind::menu, menu.number)),
        });
    }
    return rows;
}

void write_menus(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                 Language language, ScreenText& screen) {
    const Snapshot& snapshot = input.snapshot;
    // Lists all five fields of the add sheet, so that something typed in one of them counts, not
    // just the number.
    const SheetState sheet =
        sheet_state_of(form, {"menu_number", "menu_label", "menu_announcement", "menu_timeout", "menu_invalid"});
    SaidPlace said_place(said, language, sheet == SheetState::open);

    screen += write_area_head(language, "Menus",
                              "A caller presses a key and goes wherever it points — an extension, a group, a queue, or "
                              "another menu. That is how a menu gets a second level: it points at one.",
                              Area::of(AreaKind::overview));
    // The sheet goes between the head's opening and its close, and the message is asked for again
    // only once the head is closed.
    write_add_menu_sheet(snapshot, Form{form, language}, sheet, said_place, screen);
    screen += write_close();  // the head
    screen += said_place.after_head();

    // With no menus the note replaces the table, so no column titles stand over nothing.
    if (snapshot.menus.empty()) {
        screen += write_soft_note(say(language, "None. Every number goes straight to a phone."));
        return;
    }
    write_table(screen, language,
                {{"Number", "figure"}, {"Name", "text"}, {"They hear", "text"}, {"Keys", "text"},
                 {"State", "chip"}},
                menu_rows(snapshot.menus, language));
}

}  // namespace quolix
