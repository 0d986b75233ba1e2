// The screen of one incoming number: where it rings, the hours it keeps, what a caller hears
// outside them, and its priority in a queue.

#include "screens/choices.hpp"
#include "screens/forms.hpp"
#include "screens/thing_kinds.hpp"

namespace quolix {
namespace {

// The key is the incoming number itself and may be empty: the lookup compares exactly, so an empty
// key finds the route whose number is empty. A key without a route gives default parts.
ThingParts describe_inbound(const ScreenInput& input, std::string_view key, Language language) {
    const InboundRecord* found = find_by_key(input.snapshot.inbound, &InboundRecord::did, key);
    if (!found) return {};
    const InboundRecord& number = *found;
    // The empty number catches every number that has no route of its own.
    const std::string title = number.did.empty() ? say(language, "Any other number") : number.did;
    const std::string priority = std::to_string(number.priority);
    // The title doubles as the "Number" fact, so the route for any other number shows words there
    // and not a blank. An empty announcement is worded only in the facts; `stored` keeps it empty,
    // so that the form does not take the wording for a chosen recording.
    return {
        .title = title,
        .subtitle = say(language, "rings {target} · keeps {schedule}",
                        {{"target", number.target}, {"schedule", number.schedule}}),
        .facts =
            {
                {"Number", title, FactValue::figures},
                {"Rings", number.target, FactValue::figures},
                {"Keeps the hours of", number.schedule, FactValue::words},
                {"Outside the hours they hear",
                 number.announcement.empty() ? "the schedule's own announcement" : number.announcement,
                 FactValue::words},
                {"Priority in a queue", priority, FactValue::figures},
            },
        .stored = {{"inbound_target", number.target},
                   {"inbound_announcement", number.announcement},
                   {"inbound_priority", priority},
                   {"inbound_schedule", number.schedule}},
        .state = number.is_active ? ThingState::on : ThingState::off,
    };
}

void write_inbound_fields(const ThingScreen& thing, ScreenText& screen) {
    const Snapshot& snapshot = thing.input.snapshot;
    // The targets come from extensions, groups, queues and menus together. The sentence about
    // adding an extension shows only when all of these give no option and no target is stored.
    screen += write_thing_choice(thing, "Rings", "inbound_target", "Pick where this number goes",
                                 "Add an extension first, and this number will have somewhere to ring.",
                                 target_options(snapshot.endpoints, snapshot.groups, snapshot.queues, snapshot.menus,
                                                thing.form.language));
    // Takes the form and not the whole thing: the form already holds the stored values with the
    // request's laid over them.
    write_number_fields(screen, thing.form, snapshot.schedules, snapshot.sound_files);
}

}  // namespace

// No list of its own and no danger zone of its own, so both of the last entries are null.
const ThingPart inbound_part{describe_inbound, write_inbound_fields, nullptr, nullptr};

}  // namespace quolix
