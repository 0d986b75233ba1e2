/*
 * Builds the screen of people from the snapshot and the values of a form that may have been sent
 * back. The entry point works out whether the sheet for a new person is open, writes the head with
 * that sheet inside it, then places the message and lists the users. Rows and extension options
 * are made by separate functions that return or extend plain data, and the rest appends to the
 * screen text in reading order.
 */
#include "screens/people.hpp"

#include "screens/choices.hpp"
#include "screens/forms.hpp"
#include "screens/sections.hpp"
#include "surface/widgets.hpp"

namespace quolix {
namespace {

// Each count has a whole phrase of its own, so a translation never has to be assembled from a
// number and a loose noun.
std::string phones_words(std::size_t count, Language language) {
    if (count == 0) return say(language, "no phone paired");
    if (count == 1) return say(language, "1 phone paired");
    return say(language, "{count} phones paired", {{"count", std::to_string(count)}});
}

// Must run while the head is open. The field names used here are the ones write_people lists to
// decide the sheet's state, so a field added or renamed here has to change there as well.
void write_add_person_sheet(const std::vector<EndpointRecord>& extensions, const Form& form, SheetState state, SaidPlace& said,
                     ScreenText& screen) {
    const Language language = form.language;
    screen += write_sheet(language, "Add a person", "A new person",
                          "Their password is generated here and shown once. Give it to them, or give them a new one "
                          "from their page later.",
                          SheetRole::primary, state);
    screen += said.inside_sheet(state);
    screen += write_form_field(form, "Username", "username", "What they sign in as");
    screen += write_form_choice(form, "May administer", "user_admin", "Whether they may change this system", "",
                                {{"no", "No, they use their phone"}, {"yes", "Yes, they change the phone system"}});
    // The choice with the empty value comes first, and the extensions are added behind it.
    Options theirs = {{"", "None yet"}};
    join_dot_pairs(theirs, extensions);
    screen += write_form_choice(form, "Their extension", "user_extension", "The phone that is theirs", "", theirs);
    screen += write_action(say(language, "Add the person"), "user.add", "ready", {});
    screen += write_close();
}

}  // namespace

// Keeps the order of the users and fills four cells that match the columns in write_people.
// Administrators get the "accent" tone, others none. The username is the key of the area a row
// opens.
std::vector<TableRow> people_rows(const std::vector<UserRecord>& people, Language language) {
    std::vector<TableRow> rows;
    for (const UserRecord& person : people) {
        std::optional<std::string> tone;
        if (person.is_admin) tone = "accent";
        rows.push_back({
            .cells = {person.username, person.extension ? *person.extension : say(language, "none"),
                      phones_words(person.phones.size(), language),
                      say(language, person.is_admin ? "administers" : "uses a phone")},
            .tone = std::move(tone),
            .area = area_key(Area::of_thing(ThingKind::user, person.username)),
        });
    }
    return rows;
}

void join_dot_pairs(Options& options, const std::vector<EndpointRecord>& extensions) {
    // Moving is fine here because member_options returns a fresh list that lives until the loop
    // ends. What the caller already put into the options stays in front.
    for (Option& option : member_options(extensions)) options.push_back(std::move(option));
}

void write_people(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                  Language language, ScreenText& screen) {
    const Snapshot& snapshot = input.snapshot;
    const SheetState sheet = sheet_state_of(form, {"username", "user_admin", "user_extension"});
    // Told beforehand whether the sheet is open, because the message has two possible places:
    // inside the sheet, or after the head.
    SaidPlace said_place(said, language, sheet == SheetState::open);

    screen += write_area_head(language, "People",
                              "Who may sign in here, what they may do, and whose phone is paired. A row opens the person.",
                              Area::of(AreaKind::overview));
    write_add_person_sheet(snapshot.endpoints, Form{form, language}, sheet, said_place, screen);
    screen += write_close();  // the head
    screen += said_place.after_head();

    // Without users the table is left out altogether, header included.
    if (!snapshot.users.empty()) {
        write_table(screen, language,
                    {{"Username", "text"}, {"Extension", "figure"}, {"Phones", "text"}, {"Role", "chip"}},
                    people_rows(snapshot.users, language));
    }
}

}  // namespace quolix
