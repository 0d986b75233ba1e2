// The screen of one ring group: who is in it, how long it rings, whether its calls are recorded,
// and the list of its members, each taken out with a tap.

#include "screens/choices.hpp"
#include "screens/forms.hpp"
#include "screens/recording_words.hpp"
#include "screens/thing_kinds.hpp"
#include "screens/thing_members.hpp"
#include "screens/unanswered_words.hpp"

namespace quolix {
namespace {

// The parts of the group's screen, built from the snapshot alone. A key that no group has gives a
// default `ThingParts`, with empty title, facts and stored values and the state none.
ThingParts describe_group(const ScreenInput& input, std::string_view key, Language language) {
    const Snapshot& snapshot = input.snapshot;
    const GroupRecord* found = find_by_key(snapshot.groups, &GroupRecord::number, key);
    if (!found) return {};
    const GroupRecord& group = *found;
    const std::string seconds = std::to_string(group.seconds);
    // One text for both the subtitle and the fact: members 101 and 102 become "101, 102".
    const std::string members = join_texts(group.members, ", ");
    // An empty group needs its own wording in both places, since the joined text would be empty;
    // its subtitle then drops the seconds too, while the "Rings for" fact keeps them. The keys of
    // `stored` have to be the field names that `write_group_fields` uses, or the form would open
    // without the saved value.
    return {
        .title = numbered_title(group.number, group.label),
        .subtitle = group.members.empty()
                        ? say(language, "rings nobody")
                        : say(language, "rings {members} for {seconds}s", {{"members", members}, {"seconds", seconds}}),
        .facts =
            {
                {"Number", group.number, FactValue::figures},
                {"Rings for", seconds + "s", FactValue::figures},
                {"Who is in it", group.members.empty() ? "nobody" : members, FactValue::words},
                {"Recording", recording_words(group.record_calls, snapshot.record_calls, language), FactValue::words},
                {"When nobody answers", unanswered_words(group.unanswered, language), FactValue::words},
            },
        .stored = {{"group_label", group.label},
                   {"group_seconds", seconds},
                   {"recording", group.record_calls},
                   {"group_unanswered", group.unanswered}},
        .state = group.is_active ? ThingState::on : ThingState::off,
    };
}

// Writes the four fields whose values `describe_group` stored, under the same names.
void write_group_fields(const ThingScreen& thing, ScreenText& screen) {
    screen += write_form_field(thing.form, "Name", "group_label", "");
    screen += write_form_field(thing.form, "Rings for", "group_seconds", "Seconds, from 1 to 600");
    // Written as a thing choice, not a plain form choice, so that a stored value outside
    // `recording_options` is still offered and "Save" does not change it.
    screen += write_thing_choice(thing, "Recording", "recording", "Whether calls through this group are recorded", "",
                                 recording_options());
    screen += write_form_field(thing.form, "When nobody answers", "group_unanswered", unanswered_hint);
}

// Looks the group up again, because the screen carries its key and not its record. The return for
// a missing group comes before `write_section`, so no section is begun without the `write_close`
// at the end.
void write_members(const ThingScreen& thing, ScreenText& screen) {
    const Language language = thing.form.language;
    const Snapshot& snapshot = thing.input.snapshot;
    const GroupRecord* group = find_by_key(snapshot.groups, &GroupRecord::number, thing.key);
    if (!group) return;
    const std::string number(thing.key);
    screen += write_section(say(language, "Who is in it"));
    if (group->members.empty()) {
        screen += write_soft_note(say(language, "Nobody yet. A call here rings no phone at all."));
    }
    // Each line sends its own member along as `member_extension`, so a tap needs nothing from the
    // form.
    for (const std::string& member : group->members) {
        screen += write_action_line(language, member_title(snapshot.endpoints, member), "tap to take out", std::nullopt,
                                    "group.member",
                                    {{"member_group", number}, {"member_extension", member}, {"area", thing.own_area}});
    }
    screen += write_rule();
    screen += write_form_choice(thing.form, "Put in", "member_add", "Whose phone",
                                "Add an extension first, under Extensions.", member_options(snapshot.endpoints));
    // The same event as a tap on a member, but without `member_extension`: the extension to put in
    // is the one picked in the form under `member_add`.
    screen += write_action(say(language, "Put in"), "group.member", std::nullopt,
                           {{"member_group", number}, {"area", thing.own_area}});
    screen += write_close();
}

}  // namespace

// The null last entry means the group has no danger zone of its own and keeps the frame's
// two-press remove.
const ThingPart group_part{describe_group, write_group_fields, write_members, nullptr};

}  // namespace quolix
