// The screen of one person: their role and extension, a new password and a new phone from the
// head, the phones paired with them (each unpaired in two taps), and a new phone's setup, once.

#include "screens/choices.hpp"
#include "screens/forms.hpp"
#include "screens/thing_kinds.hpp"

namespace quolix {
namespace {

// How many leading characters of a fingerprint are shown. It shortens the display only; events
// carry the whole fingerprint.
constexpr std::size_t short_fingerprint = 8;

std::string role_words(const UserRecord& person, Language language) {
    return say(language, person.is_admin ? "administers this system" : "uses a phone");
}

// None, one and several are separate sentences, so each can be translated whole and only the last
// needs the count filled in.
std::string paired_words(std::size_t count, Language language) {
    if (count == 0) return say(language, "none paired");
    if (count == 1) return say(language, "1 paired");
    return say(language, "{count} paired", {{"count", std::to_string(count)}});
}

// Finds the person by username and gives empty parts when there is none. A person has no on or off
// state, so the head holds only the two buttons built here.
ThingParts describe_user(const ScreenInput& input, std::string_view key, Language language) {
    const UserRecord* found = find_by_key(input.snapshot.users, &UserRecord::username, key);
    if (!found) return {};
    const UserRecord& person = *found;
    const std::string role = role_words(person, language);
    // The head buttons are built before the frame has made its ThingScreen, so the person's own
    // area is worked out here, in the same way as write_found_thing does it.
    const std::string own_area = area_key(Area::of_thing(ThingKind::user, person.username));
    const EventFields fields = {{"key", person.username}, {"area", own_area}};
    // A missing extension takes three forms: "no extension" in the subtitle, "none" in the facts
    // and an empty text in the stored values. The last matches the value of the "None" option in
    // write_user_fields.
    return {
        .title = person.username,
        .subtitle = role + " · " +
                    (person.extension ? say(language, "extension {extension}", {{"extension", *person.extension}})
                                      : say(language, "no extension")),
        .facts =
            {
                {"Role", role, FactValue::words},
                {"Extension", person.extension ? *person.extension : "none", FactValue::figures},
                {"Phones", paired_words(person.phones.size(), language), FactValue::words},
            },
        .stored = {{"user_admin", person.is_admin ? "yes" : "no"}, {"user_extension", person.extension.value_or("")}},
        .state = ThingState::none,
        .head_actions = write_action(say(language, "Give them a new password"), "user.password", std::nullopt, fields) +
                        write_action(say(language, "Pair a phone"), "phone.pair", std::nullopt, fields),
    };
}

void write_user_fields(const ThingScreen& thing, ScreenText& screen) {
    // The empty value comes first and stands for having no extension; without it a person could
    // not be given none.
    Options extensions = {{"", "None"}};
    for (Option& option : member_options(thing.input.snapshot.endpoints)) extensions.push_back(std::move(option));
    screen += write_thing_choice(thing, "May administer", "user_admin", "Whether they may change this system", "",
                                 {{"no", "No, they use their phone"}, {"yes", "Yes, they change the phone system"}});
    screen += write_thing_choice(thing, "Their extension", "user_extension", "The phone that is theirs", "", extensions);
}

// Armed by the request's own question about this very phone: the next tap unpairs it.
bool armed(const FormValues& request, const PhoneRecord& phone) {
    // The contains check rules out a request that names no phone, whatever form_value gives for a
    // missing field. Comparing the whole fingerprint keeps the question to one line of the list.
    return form_value(request, "confirm") == "ask" && request.contains("phone") &&
           form_value(request, "phone") == phone.fingerprint;
}

void write_phone_line(const ThingScreen& thing, const PhoneRecord& phone, ScreenText& screen) {
    const Language language = thing.form.language;
    // A fingerprint shorter than the limit is taken whole. The short print is added after a label
    // too, which helps to tell two phones with the same label apart.
    const std::string short_print = phone.fingerprint.substr(0, short_fingerprint);
    const std::string title =
        phone.label.empty() ? say(language, "phone {short}", {{"short", short_print}}) : phone.label + " · " + short_print;
    // One answer decides the subtitle, the state mark and the confirm value sent, so the line
    // never asks in words while sending the wrong step.
    const bool asking = armed(thing.request, phone);
    std::string subtitle;
    if (asking) {
        subtitle = say(language, "tap again to unpair it for good");
    } else if (phone.seen) {
        subtitle = say(language, "last seen {when}", {{"when", *phone.seen}});
    } else {
        subtitle = say(language, "never spoken to this system");
    }
    std::optional<LineState> state;
    if (asking) state = LineState{"live", "unpair?"};
    // The first tap sends "ask" and returns to this person's screen, where armed finds the
    // question and the same line then sends "yes".
    screen += write_action_line(language, title, subtitle, state, "phone.unpair",
                                {{"phone", phone.fingerprint}, {"confirm", asking ? "yes" : "ask"}, {"area", thing.own_area}});
}

// What the phone that was just paired is given, shown on this one screen only.
void write_new_phone(const ThingScreen& thing, ScreenText& screen) {
    const Language language = thing.form.language;
    // The token is read from the request and not from the merged form or the snapshot, so a
    // request without it draws nothing here.
    const auto token = thing.request.find("paired_token");
    if (token == thing.request.end()) return;
    screen += write_section(say(language, "The new phone's setup"));
    screen += write_soft_note(
        say(language, "Give this to the phone, in the app under Add another phone system. It is shown only now."));
    screen += write_fact(say(language, "Phone system"), thing.input.public_url, FactValue::words);
    screen += write_fact(say(language, "Token"), token->second, FactValue::words);
    // The setup link is optional, and is looked for only once a token is present.
    if (const auto setup = thing.request.find("paired_setup"); setup != thing.request.end()) {
        screen += write_link_line(say(language, "Download the setup file"),
                                  say(language, "for Set up from a file, valid for ten minutes"), setup->second);
    }
    screen += write_close();
}

// The parts made by describe_user hold only a count of the phones, so the person is looked up
// again to list them. Nothing is written if the lookup fails.
void write_phones(const ThingScreen& thing, ScreenText& screen) {
    const Language language = thing.form.language;
    const UserRecord* person = find_by_key(thing.input.snapshot.users, &UserRecord::username, thing.key);
    if (!person) return;
    screen += write_section(say(language, "Their phones"));
    screen += write_soft_note(say(language,
                                  "A paired phone signs in with a token of its own and is given this person's "
                                  "extension. Tap one to unpair it: it stops working at once, and pairing again is the "
                                  "only way back."));
    if (person->phones.empty()) screen += write_soft_note(say(language, "No phone is paired yet."));
    for (const PhoneRecord& phone : person->phones) write_phone_line(thing, phone, screen);
    // This block opens and closes a section of its own inside the phones section, so it must come
    // before the closing call below.
    write_new_phone(thing, screen);
    screen += write_close();
}

}  // namespace

// The third entry is the kind's own section, drawn between the change form and the usual remove
// zone.
const ThingPart user_part{describe_user, write_user_fields, write_phones, nullptr};

}  // namespace quolix
