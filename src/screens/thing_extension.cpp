// The screen of one extension: its phone, wake-up, recording, voicemail and the number it shows.

#include "screens/forms.hpp"
#include "screens/recording_words.hpp"
#include "screens/thing_kinds.hpp"

namespace quolix {
namespace {

std::string phone_words(const EndpointRecord& extension) {
    if (extension.registered) return "registered";
    return extension.ever_registered ? "none right now" : "never registered";
}

ThingParts describe_extension(const ScreenInput& input, std::string_view key, Language language) {
    const Snapshot& snapshot = input.snapshot;
    const EndpointRecord* found = find_by_key(snapshot.endpoints, &EndpointRecord::extension, key);
    if (!found) return {};
    const EndpointRecord& extension = *found;
    const bool woken = extension.wake_driver != "none";
    return {
        .title = extension.extension + " · " + extension.display_name,
        .subtitle = say(language, "{state}, {woken}",
                        {{"state", translate(language, extension.registered ? "registered" : "offline")},
                         {"woken", translate(language, woken ? "woken before it rings" : "never woken")}}),
        .facts =
            {
                {"Number", extension.extension, FactValue::figures},
                {"Phone", phone_words(extension), FactValue::words},
                {"Woken", woken ? "before it rings" : "never, deliberately", FactValue::words},
                {"Recording", recording_words(extension.record_calls, snapshot.record_calls, language), FactValue::words},
                {"Voicemail", voicemail_words(extension.mail, snapshot.voicemail_mode, language), FactValue::words},
                {"Number shown outside", extension.outbound_caller.empty() ? "the route's" : extension.outbound_caller,
                 FactValue::figures},
            },
        .stored = {{"display_name", extension.display_name},
                   {"recording", extension.record_calls},
                   {"mail", extension.mail},
                   {"endpoint_caller", extension.outbound_caller}},
        .state = ThingState::none,
        .woken = woken,
    };
}

void write_extension_fields(const ThingScreen& thing, ScreenText& screen) {
    screen += write_form_field(thing.form, "Name", "display_name", "Who sits there");
    screen += write_thing_choice(thing, "Recording", "recording",
                                 "Whether this extension's calls are recorded. A call that arrives through a ring group "
                                 "or a queue follows that group or queue instead, because the recording starts before "
                                 "anybody has picked up.",
                                 "", recording_options());
    screen += write_form_field(thing.form, "Messages by mail", "mail",
                               "A mail address. Every message left for this extension is sent there, with the "
                               "recording attached. Empty sends nothing.");
    screen += write_form_field(thing.form, "Number shown outside", "endpoint_caller",
                               "Digits only, the number the trunk is allowed to show; empty shows the route's number");
}

}  // namespace

const ThingPart extension_part{describe_extension, write_extension_fields, nullptr, nullptr};

}  // namespace quolix
