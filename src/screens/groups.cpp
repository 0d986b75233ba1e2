/*
 * Builds the ring groups screen by appending markup to one ScreenText: first a head holding the
 * add sheet, then either a note that there are no groups or a table of them. The form values
 * decide whether the sheet stands open, and that same decision tells SaidPlace where the message
 * from the last action belongs. The table's rows come from group_rows, which reads the records and
 * writes nothing to the screen itself.
 */
#include "screens/groups.hpp"

#include "screens/forms.hpp"
#include "screens/sections.hpp"
#include "surface/widgets.hpp"

namespace quolix {
namespace {

// A group without members gets a sentence instead of a blank cell, because a call to it rings
// nothing. Otherwise the members are joined in stored order, so 201 and 202 read "201, 202".
std::string members_words(const GroupRecord& group, Language language) {
    if (group.members.empty()) return say(language, "nobody in it — a call here rings no phone at all");
    return join_texts(group.members, ", ");
}

// The field names written here are the ones write_groups passes to sheet_state_of. A field added
// here needs adding there too, or what was typed in it has no say in whether the sheet opens.
void write_add_group_sheet(const Form& form, SheetState state, SaidPlace& said, ScreenText& screen) {
    const Language language = form.language;
    screen += write_sheet(language, "Add a group", "A new group",
                          "The number people dial, and how long it rings before giving up. Who is in it is set on the "
                          "group once it exists.",
                          SheetRole::primary, state);
    screen += said.inside_sheet(state);
    screen += write_form_field(form, "Group", "group_number", "The number people dial, e.g. 80");
    screen += write_form_field(form, "Name", "group_label", "");
    screen += write_form_field(form, "Rings for", "group_seconds", "Seconds, from 1 to 600");
    screen += write_action(say(language, "Add the group"), "group.add", "ready", {});
    screen += write_close();
}

}  // namespace

std::vector<TableRow> group_rows(const std::vector<GroupRecord>& groups, Language language) {
    std::vector<TableRow> rows;
    for (const GroupRecord& group : groups) {
        // The cells follow the column order given to write_table in write_groups; reordering one
        // means reordering the other. A group that rings for 20 seconds shows "20s", and its
        // number also forms the key of the area the row opens.
        rows.push_back({
            .cells = {group.number, group.label, members_words(group, language), std::to_string(group.seconds) + "s",
                      switched_off_words(group.is_active, language)},
            .tone = switched_off_tone(group.is_active),
            .area = area_key(Area::of_thing(ThingKind::group, group.number)),
        });
    }
    return rows;
}

void write_groups(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                  Language language, ScreenText& screen) {
    const Snapshot& snapshot = input.snapshot;
    const SheetState sheet = sheet_state_of(form, {"group_number", "group_label", "group_seconds"});
    // Takes the sheet's state because the message has two possible places: inside the sheet, or
    // after the head. The one object is asked at both points.
    SaidPlace said_place(said, language, sheet == SheetState::open);

    screen += write_area_head(language, "Ring groups",
                              "A number that rings several phones at once, for as long as it is told, and then gives "
                              "up. A row opens the group.",
                              Area::of(AreaKind::overview));
    // The sheet is written before the head is closed, so it sits inside the head.
    write_add_group_sheet(Form{form, language}, sheet, said_place, screen);
    screen += write_close();  // the head
    screen += said_place.after_head();

    // Returning here keeps an empty table with bare column titles off the screen.
    if (snapshot.groups.empty()) {
        screen += write_soft_note(say(language, "No groups. Every number rings one phone."));
        return;
    }
    write_table(screen, language,
                {{"Number", "figure"}, {"Name", "text"}, {"Rings", "text"}, {"Rings for", "figure"},
                 {"State", "chip"}},
                group_rows(snapshot.groups, language));
}

}  // namespace quolix
