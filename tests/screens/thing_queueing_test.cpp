// The screens of one incoming number, one ring group and one queue, written from snapshots made in
// memory: their titles, facts, stored values, change forms, and the lists of members and agents.

#include <gtest/gtest.h>

#include "thing_reading.hpp"

namespace quolix {
namespace {

using testing::facts_of;
using testing::find_widgets;
using testing::lines_of;
using testing::lines_with;
using testing::options_of;
using testing::outline_of;
using testing::read_thing;
using testing::RfwValue;
using testing::section_of;
using testing::WidgetTextReading;
using Texts = std::vector<std::string>;

// The subtitle and title helpers read the first widget, so the checks built on them rely on the
// Head being written before anything else.
std::string head_subtitle(const WidgetTextReading& reading) { return reading.widgets.at(0).text_of("subtitle"); }
std::string head_title(const WidgetTextReading& reading) { return reading.widgets.at(0).text_of("title"); }

// One snapshot serves two numbers: "0301", whose target 12 is a known endpoint, and the catch-all,
// whose target 80 matches nothing in the snapshot. The difference matters in the target choice
// further down, where 80 has to come from the record itself.
TEST(InboundScreen, TheWholeScreenAndTheCatchAll) {
    ScreenInput input;
    input.snapshot.endpoints = {{.extension = "12", .display_name = "Anna"}};
    input.snapshot.schedules = {{.name = "Standard", .hours = "08:00-17:00,mon-fri,*,*"}};
    // The record with an empty did is the catch-all and is read back with the empty key. Its empty
    // announcement must turn into the schedule's own wording, and its priority of -1 must be
    // printed as a plain negative figure, not treated as unset.
    input.snapshot.inbound = {
        {.did = "0301", .target = "12", .is_active = true, .announcement = "custom/closed", .priority = 3,
         .schedule = "Standard"},
        {.did = "", .target = "80", .is_active = false, .announcement = "", .priority = -1, .schedule = "Standard"},
    };
    const auto reading = read_thing(input, ThingKind::inbound, "0301");
    // The complete outline is compared, so a widget that is added, lost or moved fails here. The
    // toggle's label names what a tap will do, not the present state: this number is active, so it
    // reads "Switch off", while the inactive catch-all reads "Switch on".
    EXPECT_EQ(outline_of(reading),
              (Texts{"Head 0301",
                     "  Action Switch off -> inbound.toggle",
                     "Facts",
                     "  Fact Number=0301 #",
                     "  Fact Rings=12 #",
                     "  Fact Keeps the hours of=Standard",
                     "  Fact Outside the hours they hear=custom/closed",
                     "  Fact Priority in a queue=3 #",
                     "Section Change",
                     "  Choice inbound_target=12",
                     "  Choice inbound_schedule=Standard",
                     "  Choice inbound_announcement=custom/closed",
                     "  Field inbound_priority=3",
                     "  Action Save -> inbound.update (ready)",
                     "Danger",
                     "  Action Remove… -> inbound.remove (live)"}));
    EXPECT_EQ(head_subtitle(reading), "rings 12 · keeps Standard");

    const auto catch_all = read_thing(input, ThingKind::inbound, "");
    EXPECT_EQ(head_title(catch_all), "Any other number");
    EXPECT_EQ(facts_of(catch_all),
              (Texts{"Number=Any other number #", "Rings=80 #", "Keeps the hours of=Standard",
                     "Outside the hours they hear=the schedule's own announcement", "Priority in a queue=-1 #"}));
    EXPECT_EQ(outline_of(catch_all).at(1), "  Action Switch on -> inbound.toggle");
    // A target that is no longer among the options stays offered, so "Save" keeps it.
    EXPECT_EQ(lines_with(section_of(catch_all, "Change"), "inbound_target"), (Texts{"Choice inbound_target=80"}));
    // The target is the first Choice of the change form, which is why index 0 finds it. The stored
    // 80 is expected as the last option, behind those built from the snapshot.
    const auto* target = find_widgets(catch_all, "Choice").at(0);
    EXPECT_EQ(target->member("options")->items.back().text_of("value"), "80");

    // Both comparisons are needed. The first ties the title to the translation table, but it would
    // still pass if the table gave back the English words; the second rules that out.
    const auto german = read_thing(input, ThingKind::inbound, "", {}, Language::german);
    EXPECT_EQ(head_title(german), translate(Language::german, "Any other number"));
    EXPECT_NE(head_title(german), "Any other number");

    // Endpoints and target are emptied together because a stored target is offered on its own, as
    // checked above. With neither present there is nothing to choose, and the note takes the first
    // place in the form. Index 1 is the catch-all record.
    input.snapshot.endpoints.clear();
    input.snapshot.inbound[1].target = "";
    EXPECT_EQ(section_of(read_thing(input, ThingKind::inbound, ""), "Change").at(0),
              "Note~ Add an extension first, and this number will have somewhere to ring.");
}

// The installation records "all" in both cases. The first group sets no recording of its own and
// so shows "every call", while the second group's "none" wins over the installation and shows
// "off". The first case also pins that a group without members says "rings nobody" with no
// duration, although the fact still gives 0s, and that the unanswered fact names the first
// member's mailbox even when there is no member.
TEST(GroupScreen, TitlesSubtitlesAndFacts) {
    struct Case {
        const char* name;
        GroupRecord group;
        const char* title;
        const char* subtitle;
        Texts facts;
    } cases[] = {
        {"no label, no members", {.number = "80", .seconds = 0, .is_active = true}, "80", "rings nobody",
         {"Number=80 #", "Rings for=0s #", "Who is in it=nobody", "Recording=every call",
          "When nobody answers=the first member's mailbox"}},
        {"two members",
         {.number = "80", .label = "Sales", .seconds = 20, .members = {"11", "12"}, .record_calls = "none",
          .unanswered = "mailbox:12"},
         "80 · Sales", "rings 11, 12 for 20s",
         {"Number=80 #", "Rings for=20s #", "Who is in it=11, 12", "Recording=off", "When nobody answers=the mailbox of 12"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenInput input;
        input.snapshot.record_calls = "all";
        // The snapshot holds just this case's group and the screen is asked for by the fixed key
        // "80", so a new case has to keep that number.
        input.snapshot.groups = {c.group};
        const auto reading = read_thing(input, ThingKind::group, "80");
        EXPECT_EQ(head_title(reading), c.title);
        EXPECT_EQ(head_subtitle(reading), c.subtitle);
        EXPECT_EQ(facts_of(reading), c.facts);
    }
}

TEST(GroupScreen, ChangeFormAndWhoIsInIt) {
    ScreenInput input;
    input.snapshot.endpoints = {{.extension = "11", .display_name = "Anna"}, {.extension = "12", .display_name = "Ben"}};
    // Member 11 has an endpoint and 99 has none, so one list shows both a member with a name and
    // one known by number alone. The group is switched off, which must change the toggle's label
    // and also bring up the note.
    input.snapshot.groups = {{.number = "80", .label = "Sales", .seconds = 20, .members = {"11", "99"},
                              .is_active = false, .record_calls = "all"}};
    const auto reading = read_thing(input, ThingKind::group, "80");
    const auto outline = outline_of(reading);
    EXPECT_EQ(outline.at(1), "  Action Switch on -> group.toggle");
    EXPECT_EQ(lines_with(outline, "Note~"), (Texts{"Note~ Switched off. It is still here, and nothing uses it."}));
    EXPECT_EQ(section_of(reading, "Change"),
              (Texts{"Field group_label=Sales", "Field group_seconds=20", "Choice recording=all",
                     "Field group_unanswered", "Action Save -> group.update (ready)"}));
    // The members come first, then the Rule, then the form for putting somebody in.
    EXPECT_EQ(section_of(reading, "Who is in it"),
              (Texts{"Line 11 · Anna", "Line 99", "Rule", "Choice member_add", "Action Put in -> group.member"}));
    // A member that is no extension is shown by its number and can still be taken out.
    EXPECT_EQ(lines_of(reading),
              (Texts{"11 · Anna / tap to take out -> group.member member_group=80 member_extension=11 area=group:80",
                     "99 / tap to take out -> group.member member_group=80 member_extension=99 area=group:80"}));
    EXPECT_EQ(outline.back(), "  Action Remove… -> group.remove (live)") << "the danger zone comes last";

    // The choice is built from the endpoints, not from the membership: 11 is offered although it
    // is already in the group, and 99 is missing although it is a member.
    EXPECT_EQ(options_of(reading, "member_add"), (Texts{"11=11 · Anna", "12=12 · Ben"}));

    // With neither members nor endpoints the section carries two different notes: one stands in
    // for the member list, the other for the choice of whom to add. The action stays in place
    // below them.
    ScreenInput empty;
    empty.snapshot.groups = {{.number = "80"}};
    EXPECT_EQ(section_of(read_thing(empty, ThingKind::group, "80"), "Who is in it"),
              (Texts{"Note~ Nobody yet. A call here rings no phone at all.", "Rule",
                     "Note~ Add an extension first, under Extensions.", "Action Put in -> group.member"}));
}

// The cases walk through the four combinations of the two announcement flags, which the form folds
// into one choice: neither gives "no", position alone "position", hold time alone "holdtime", and
// the two together "both". The strategies differ as well: ringall and random have wording of their
// own, while linear is shown by its stored name.
TEST(QueueScreen, TitlesSubtitlesFactsAndStoredValues) {
    struct Case {
        const char* name;
        QueueRecord queue;
        const char* title;
        const char* subtitle;
        // A limit of 0 means no limit, and the fact then holds words and so lacks the figure mark;
        // 120 gives "120s #".
        const char* wait_fact;
        const char* announce;
    } cases[] = {
        {"no label, no limit, nothing told", {.number = "81", .strategy = "ringall", .max_wait = 0}, "81",
         "Everybody at once · no limit on waiting", "Longest wait=no limit", "no"},
        {"120 seconds, position", {.number = "81", .label = "Support", .strategy = "random", .max_wait = 120,
                                   .announce_position = true},
         "81 · Support", "At random · waits at most 120s", "Longest wait=120s #", "position"},
        {"hold time", {.number = "81", .strategy = "linear", .max_wait = 5, .announce_holdtime = true}, "81",
         "linear · waits at most 5s", "Longest wait=5s #", "holdtime"},
        {"both", {.number = "81", .strategy = "ringall", .announce_position = true, .announce_holdtime = true}, "81",
         "Everybody at once · no limit on waiting", "Longest wait=no limit", "both"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenInput input;
        // The case is const, so a copy is filled with the values that are the same for every case.
        // That lets the service level below be compared with a fixed text.
        QueueRecord queue = c.queue;
        queue.service_seconds = 20;
        queue.announce_every = 45;
        // The callback is switched on for the "both" case alone, so the table covers a "yes" as
        // well as a "no" without another column. The string_view is needed because announce is a
        // plain char pointer, and comparing that with a literal would compare addresses.
        queue.offer_callback = std::string_view(c.announce) == "both";
        input.snapshot.queues = {queue};
        const auto reading = read_thing(input, ThingKind::queue, "81");
        EXPECT_EQ(head_title(reading), c.title);
        EXPECT_EQ(head_subtitle(reading), c.subtitle);
        const auto facts = facts_of(reading);
        // This has to be an ASSERT: the lines below index up to facts[6], and a shorter list would
        // be read past its end if the test went on.
        ASSERT_EQ(facts.size(), 7u);
        EXPECT_EQ(facts[0], "Number=81 #");
        EXPECT_EQ(facts[2], c.wait_fact);
        EXPECT_EQ(facts[3], "Service level=answered within 20s");
        EXPECT_EQ(facts[4], "Recording=off");
        EXPECT_EQ(facts[5], "When nobody answers=the first member's mailbox");
        EXPECT_EQ(facts[6], "Who takes the calls=nobody");
        const Texts change = section_of(reading, "Change");
        // Comparing the filtered list, not a single line, also proves that the choice occurs once
        // in the form.
        EXPECT_EQ(lines_with(change, "queue_announce"), (Texts{std::string("Choice queue_announce=") + c.announce}));
        EXPECT_EQ(lines_with(change, "queue_callback"),
                  (Texts{std::string("Choice queue_callback=") + (queue.offer_callback ? "yes" : "no")}));
    }
}

TEST(QueueScreen, ChangeFormAndWhoTakesTheCalls) {
    ScreenInput input;
    input.snapshot.endpoints = {{.extension = "12", .display_name = "Anna"}};
    // The three agents stand for the three states an agent can show here: 12 is signed in and
    // taking calls, 13 is signed in but paused with a reason, and 14 is signed out. Only 12 has an
    // endpoint, so the other two appear without a name.
    input.snapshot.queues = {{.number = "81", .label = "Support", .strategy = "leastrecent", .max_wait = 120,
                              .members = {{.extension = "12", .signed_in = true, .paused = false},
                                          {.extension = "13", .signed_in = true, .paused = true, .pause_reason = "lunch"},
                                          {.extension = "14", .signed_in = false, .paused = false}},
                              .is_active = true, .record_calls = "none", .announce_every = 45, .service_seconds = 30}};
    const auto reading = read_thing(input, ThingKind::queue, "81");
    // An agent who takes calls is listed by number alone; anything that keeps an agent from calls
    // is added after the number, with the pause reason behind "paused".
    EXPECT_EQ(facts_of(reading).back(), "Who takes the calls=12, 13 · paused, lunch, 14 · signed out");
    EXPECT_EQ(section_of(reading, "Change"),
              (Texts{"Field queue_label=Support", "Choice queue_strategy=leastrecent", "Field queue_wait=120",
                     "Field queue_service=30", "Choice recording=none", "Choice queue_announce=no",
                     "Field queue_every=45", "Choice queue_callback=no", "Field queue_unanswered",
                     "Action Save -> queue.update (ready)"}));
    // The field for the pause reason stands above the Rule, next to the agents, and not in the
    // form for putting somebody in or taking them out.
    EXPECT_EQ(section_of(reading, "Who takes the calls"),
              (Texts{"Line 12 · Anna", "Line 13", "Line 14", "Field pause_reason", "Rule", "Choice agent_extension",
                     "Action Put in or take out -> queue.member"}));
    // Just the agent who is signed in and not paused gets "ready"; paused and signed out share the
    // other state and badge. "live" is the name of that state, not a sign that the agent is on a
    // call. The tap joins queue and extension into one value, as in 81/13.
    EXPECT_EQ(lines_of(reading),
              (Texts{"12 · Anna / 12 · tap to pause or let back in [ready taking calls] -> agent.pause agent=81/12 "
                     "area=queue:81",
                     "13 / 13 · paused, lunch · tap to pause or let back in [live not taking calls] -> agent.pause "
                     "agent=81/13 area=queue:81",
                     "14 / 14 · signed out · tap to pause or let back in [live not taking calls] -> agent.pause "
                     "agent=81/14 area=queue:81"}));

    // The reason shows only what the request carried; the queue stores none.
    const auto typed = read_thing(input, ThingKind::queue, "81", {{"pause_reason", "meeting"}});
    // Agent 13 has "lunch" stored as a reason, yet the field stood empty in the first reading;
    // "meeting" appears now because it came with the form values.
    EXPECT_EQ(lines_with(section_of(typed, "Who takes the calls"), "pause_reason"), (Texts{"Field pause_reason=meeting"}));

    const auto german = read_thing(input, ThingKind::queue, "81", {}, Language::german);
    const auto german_lines = lines_of(german);
    // Index 1 is the paused agent 13. The badge has to contain the translated words, and the
    // English tap hint must be gone from the line; the line is printed on failure because the two
    // searches alone would not show what was written.
    EXPECT_NE(german_lines[1].find(translate(Language::german, "not taking calls")), std::string::npos) << german_lines[1];
    EXPECT_EQ(german_lines[1].find("tap to pause"), std::string::npos) << german_lines[1];

    // Removing asks first, then confirms with the title and lands on the Queues area.
    const auto asked = read_thing(input, ThingKind::queue, "81", {{"key", "81"}, {"confirm", "ask"}});
    // The confirming action is taken as the last one on the screen, which holds as long as the
    // danger zone closes it. Its area is "queues" and not "queue:81", the area the agents' taps
    // carry, because the queue's own screen has nothing left to show after the removal.
    const auto* confirm = find_widgets(asked, "Action").back();
    EXPECT_EQ(confirm->text_of("label"), "Yes, remove 81 · Support for good");
    EXPECT_EQ(confirm->member("onTap")->text_of("area"), "queues");

    // Unlike the group's empty section, this one keeps a field: pause_reason is written even when
    // there is no agent to pause.
    ScreenInput empty;
    empty.snapshot.queues = {{.number = "81", .strategy = "ringall"}};
    EXPECT_EQ(section_of(read_thing(empty, ThingKind::queue, "81"), "Who takes the calls"),
              (Texts{"Note~ Nobody yet. A caller here would wait for somebody who never comes, so the queue stays out "
                     "of the dial plan until somebody is in it.",
                     "Field pause_reason", "Rule", "Note~ Add an extension first, under Extensions.",
                     "Action Put in or take out -> queue.member"}));
}

}  // namespace
}  // namespace quolix
