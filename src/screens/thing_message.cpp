// The screen of one voicemail message: who left it for whom, when and how long, a link to listen,
// a copy forwarded to another mailbox, and a delete in a single press.

#include "core/durations.hpp"
#include "screens/choices.hpp"
#include "screens/forms.hpp"
#include "screens/thing_kinds.hpp"

namespace quolix {
namespace {

const MessageRecord* find_message(const Snapshot& snapshot, std::string_view key) {
    for (const MessageRecord& message : snapshot.messages) {
        if (message.extension + "/" + message.id == key) return &message;
    }
    return nullptr;
}

// The public address without its trailing "/", then the message's own audio route.
std::string listen_url(std::string_view public_url, std::string_view key) {
    while (public_url.ends_with('/')) public_url.remove_suffix(1);
    return std::string(public_url) + "/api/message/" + std::string(key);
}

ThingParts describe_message(const ScreenInput& input, std::string_view key, Language language) {
    const MessageRecord* found = find_message(input.snapshot, key);
    if (!found) return {};
    const MessageRecord& message = *found;
    const std::string length = format_duration(message.seconds);
    return {
        .title = message.caller + " → " + message.extension,
        .subtitle = say(language, "left {when} · {length}", {{"when", message.left_at}, {"length", length}}),
        .facts =
            {
                {"From", message.caller, FactValue::figures},
                {"For", message.extension, FactValue::figures},
                {"Left at", message.left_at, FactValue::words},
                {"Length", length, FactValue::figures},
            },
        .state = ThingState::none,
        .head_actions = write_link_action(say(language, "Listen"), listen_url(input.public_url, key)),
    };
}

void write_forward(const ThingScreen& thing, ScreenText& screen) {
    const Language language = thing.form.language;
    screen += write_section(say(language, "Forward"));
    screen += write_form_choice(thing.form, "Forward to", "forward_to", "Whose mailbox a copy lands in",
                                "Add an extension first, under Extensions.",
                                member_options(thing.input.snapshot.endpoints));
    screen += write_action(say(language, "Forward it"), "message.forward", std::nullopt,
                           {{"message", std::string(thing.key)}, {"area", thing.own_area}});
    screen += write_close();
}

// One press deletes: a message is no configured thing that something else points at.
void write_delete(const ThingScreen& thing, ScreenText& screen) {
    const Language language = thing.form.language;
    screen += write_danger(language, "Deleting it removes it for good, from the handset's mailbox too. It asks nothing first.");
    screen += write_action(say(language, "Delete it"), "message.drop", "live",
                           {{"message", std::string(thing.key)}, {"area", area_key(Area::of(AreaKind::messages))}});
    screen += write_close();
}

}  // namespace

const ThingPart message_part{describe_message, nullptr, write_forward, write_delete};

}  // namespace quolix
