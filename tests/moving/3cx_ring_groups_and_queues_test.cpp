/*
 * Checks how the ring groups and queues of a 3CX configuration come over into a plan. Each test
 * builds an XML text, has the fixture's read_plan turn it into a plan, and compares the steps,
 * which carry what could be kept, the skipped notes, which tell what was lost or changed, or both.
 * Two filters, one by the start of a step's action and one by the start of a note, leave out what
 * the shared extensions and menu add. Both keep the plan's order, so the comparisons check that
 * order as well.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "3cx_fixture.hpp"

namespace quolix::moving {
namespace {

using namespace test_3cx;

// Extension 101 on, 107 off, and a menu 8001 that the plan creates.
const std::string others =
    "<Extension><Number>101</Number><Enabled>True</Enabled><AuthPassword>12345678</AuthPassword></Extension>"
    "<Extension><Number>107</Number><Enabled>False</Enabled></Extension>"
    "<IVR><Number>8001</Number><PromptFilename>main.wav</PromptFilename></IVR>";

// The prefix is matched against the action, not the title, so "group." takes in group.add,
// group.member and group.update alike. The steps are copied, so they may outlive the plan.
std::vector<Step> steps_starting(const Plan& plan, std::string_view prefix) {
    std::vector<Step> steps;
    for (const Step& step : plan.steps) {
        if (step.action.starts_with(prefix)) steps.push_back(step);
    }
    return steps;
}

// The notes that name the prefix ("ring group", "queue"), in order.
std::vector<std::string> notes_of(const Plan& plan, std::string_view prefix) {
    // A longer prefix narrows the choice further, as "ring group 603 went" does; an empty result
    // means that nothing was noted under it.
    std::vector<std::string> notes;
    for (const std::string& note : plan.skipped) {
        if (note.starts_with(prefix)) notes.push_back(note);
    }
    return notes;
}

// A ring time is read as a number, seconds or minutes; what is no number of seconds comes over as
// the usual 30, and what is more than a group rings as the most, each with a note naming it.
TEST(ThreeCxRingGroups, RingTimeIsAWholeNumberOfSecondsAboveZero) {
    // The ring time is held as a whole element, not just its value, so that the last row can leave
    // the element out altogether while the row before it has an empty one.
    struct Case {
        std::string ring_time;
        std::string seconds;
        std::string written;  // named by the note; empty for none
    } cases[] = {
        {"<RingTime>20</RingTime>", "20", ""},       {"<RingTime>+20</RingTime>", "20", ""},
        {"<RingTime>020</RingTime>", "20", ""},      {"<RingTime>20s</RingTime>", "20", ""},
        {"<RingTime>1 min</RingTime>", "60", ""},    {"<RingTime> 4294967295 </RingTime>", "600", "4294967295"},
        {"<RingTime>4294967296</RingTime>", "600", "4294967296"},
        {"<RingTime>0</RingTime>", "30", "0"},       {"<RingTime>-5</RingTime>", "30", "-5"},
        {"<RingTime>abc</RingTime>", "30", "abc"},   {"<RingTime>2 0</RingTime>", "30", "2 0"},
        {"<RingTime></RingTime>", "", ""},           {"", "", ""},
    };
    // The group has no members and no destination, so its plan holds a single step. 1 min gives 60
    // seconds, while 0 and -5 fall back to 30. 4294967295 is the largest unsigned 32-bit number;
    // it and the next one both give 600, so the larger must not wrap round to 0 and come out as
    // 30. An empty or missing time leaves the field empty, without a note.
    for (const Case& c : cases) {
        const Plan plan = read_plan(configuration("<DN><RingGroup><Number>600</Number><Name>Desk</Name><RingStrategy>RingAll"
                                                  "</RingStrategy>" +
                                                  c.ring_time + "</RingGroup></DN>"));
        // This has to be fatal, because the next check reads the first step, which an empty plan
        // does not have.
        ASSERT_EQ(plan.steps.size(), 1u) << c.ring_time;
        EXPECT_EQ(plan.steps[0], step("ring group 600, Desk", "group.add",
                                      {{"group_number", "600"}, {"group_label", "Desk"}, {"group_seconds", c.seconds}}))
            << c.ring_time;
        const std::vector<std::string> fitted = notes_of(plan, "ring group 600, Desk: the ringing time");
        if (c.written.empty()) {
            EXPECT_EQ(fitted, std::vector<std::string>{}) << c.ring_time;
        } else {
            // The note shows the time without the spaces around it, and the same sentence serves
            // for a value above the limit and for one that is no usable number.
            EXPECT_EQ(fitted, std::vector<std::string>{"ring group 600, Desk: the ringing time " + c.written + " is " +
                                                       c.seconds + " seconds here; it is 1 to 600 seconds"})
                << c.ring_time;
        }
    }
}

TEST(ThreeCxRingGroups, CarryGroupsWithTheirKnownMembersAndNoteTheRest) {
    // Group 600 mixes the kinds of member. 107 is switched off and 8000 is defined nowhere, so
    // both land in one note; the member without a DN shows up in neither steps nor notes. 601 and
    // 700 are defined further down, so the numbers must be known before the members are decided
    // on.
    const Plan plan = read_plan(configuration("<DN>" + others + R"(
        <RingGroup><Number>80a</Number><Members><Member DN="101"/></Members>
            <Destination><To>VoiceMail</To><External>105</External></Destination></RingGroup>
        <RingGroup><Members><Member DN="101"/></Members></RingGroup>
        <RingGroup><Number>600</Number><Name>Desk</Name><RingStrategy>Hunt</RingStrategy><RingTime>25</RingTime>
            <Members><Member DN="101"/><Member DN="107"/><Member/><Member DN="601"/><Member DN="700"/><Member DN="8001"/>
                <Member DN="8000"/></Members>
            <Destination><To>VoiceMail</To><External>105</External></Destination>
            <HolidaysRoute>EndCall</HolidaysRoute></RingGroup>
        <RingGroup><Number>601</Number><Name>Back</Name><RingStrategy>ringall</RingStrategy>
            <Destination><To>None</To><External>105</External></Destination></RingGroup>
        <RingGroup><Number>602</Number><Name>Quiet</Name></RingGroup>
        <Queue><Number>700</Number><Name>Line</Name></Queue>
    </DN>)"));

    // The members of a group follow its group.add in the order of the XML, before the next group
    // is added. The step that puts 601 into 600 therefore comes before the one that creates 601.
    const std::vector<Step> steps = {
        step("ring group 600, Desk", "group.add", {{"group_number", "600"}, {"group_label", "Desk"}, {"group_seconds", "25"}}),
        step("ring group 600 rings 101", "group.member",
             {{"member_group", "600"}, {"member_extension", "101"}, {"member_on", "yes"}}),
        // Another ring group, a queue and a menu that the plan creates are members like extensions.
        step("ring group 600 rings 601", "group.member",
             {{"member_group", "600"}, {"member_extension", "601"}, {"member_on", "yes"}}),
        step("ring group 600 rings 700", "group.member",
             {{"member_group", "600"}, {"member_extension", "700"}, {"member_on", "yes"}}),
        step("ring group 600 rings 8001", "group.member",
             {{"member_group", "600"}, {"member_extension", "8001"}, {"member_on", "yes"}}),
        step("ring group 601, Back", "group.add", {{"group_number", "601"}, {"group_label", "Back"}, {"group_seconds", ""}}),
        step("ring group 602, Quiet", "group.add", {{"group_number", "602"}, {"group_label", "Quiet"}, {"group_seconds", ""}}),
    };
    EXPECT_EQ(steps_starting(plan, "group."), steps);
    // A group whose number is not digits gets that one note, and its members and destination are
    // not mentioned. The destination of 600 has no Internal, so 105 is taken from External; the
    // plan carries no such extension, so the way stays a note. 601 goes to None, which leaves its
    // External unused. RingAll is matched by case, so ringall counts as ringing in turn, just as
    // an empty strategy does.
    EXPECT_EQ(notes_of(plan, "ring group"),
              (std::vector<std::string>{
                  "ring group \"80a\" is not digits and was not carried over",
                  "ring group \"\" is not digits and was not carried over",
                  "ring group 600 rang its members in turn (Hunt); here a group rings everybody at once, a queue rings in turn",
                  "ring group 600 rang 107, 8000, which were not carried over",
                  "ring group 600 went to the mailbox of 105 when nobody answered; here such a call goes to the mailbox "
                  "of the first member, 101, where the office takes messages, and otherwise hears that nobody is free; "
                  "outside the hours it hears the closed announcement",
                  "ring group 600 went nowhere, it hung up on a day off, on its own; here the schedule of the number called decides that",
                  "ring group 601 rang its members in turn (ringall); here a group rings everybody at once, a queue rings in turn",
                  "ring group 602 rang its members in turn (its strategy left empty); here a group rings everybody at "
                  "once, a queue rings in turn",
              }));
}

TEST(ThreeCxQueues, StrategiesByTable) {
    // Names are matched with their case: LongestWaiting becomes leastrecent, but longestwaiting is
    // unknown and falls back to ringall. An empty strategy also gives ringall, though without a
    // note.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "ringall"},          {"RingAll", "ringall"},        {"RoundRobin", "rrmemory"},
        {"LeastTalkTime", "fewestcalls"}, {"FewestAnswered", "fewestcalls"}, {"LongestWaiting", "leastrecent"},
        {"HuntRandomStart", "random"},    {"longestwaiting", "ringall"},     {"Paging", "ringall"},
    };
    for (const auto& [polling, strategy] : cases) {
        // With no agents and no destination in the queue, the strategy is the only thing left to
        // cause a note. The timeout of "90 s" is read like a ring time and comes over as 90.
        const Plan plan = read_plan(configuration("<DN><Queue><Number>700</Number><Name>Line</Name><PollingStrategy>" + polling +
                                                  "</PollingStrategy><MasterTimeout>90 s</MasterTimeout></Queue></DN>"));
        ASSERT_EQ(plan.steps.size(), 1u) << polling;
        EXPECT_EQ(plan.steps[0], step("queue 700, Line", "queue.add",
                                      {{"queue_number", "700"}, {"queue_label", "Line"}, {"queue_strategy", strategy},
                                       {"queue_wait", "90"}}))
            << polling;
        const bool noted = polling == "longestwaiting" || polling == "Paging";
        // Strategies that come over as a near one say how it differs.
        const std::map<std::string, std::string> differences = {
            {"LeastTalkTime", "which rings the agent who took the fewest calls, not the one who talked least"},
            {"HuntRandomStart",
             "which picks an agent at random for every round, not one after the other from a first one picked at "
             "random"},
        };
        // No strategy is both unknown and carried over as a near one, so at most one note is
        // expected. RoundRobin, which becomes rrmemory, gets none.
        std::vector<std::string> want;
        if (noted) want.push_back("queue 700 used the strategy " + polling + ", which this system does not offer; ringall instead");
        // The check for the key also guards the lookup below, since at throws for a key the map
        // does not hold.
        if (differences.contains(polling)) {
            want.push_back("queue 700 used the strategy " + polling + ", which this system does not offer; " + strategy +
                           " instead, " + differences.at(polling));
        }
        EXPECT_EQ(notes_of(plan, "queue"), want) << polling;
    }
}

TEST(ThreeCxQueues, CarryAgentsAndNoteWhereAnUnansweredCallWent) {
    // The destination gives 810 as Internal and 999 as External, and the note speaks of 810, so
    // Internal comes first. The plan creates no queue 810, which is why the way stays a note and
    // no queue.update step follows.
    const Plan plan = read_plan(configuration("<DN>" + others + R"(
        <Queue><Number>7x</Number></Queue>
        <Queue><Number>820</Number><Name>Sales</Name>
            <Members><Member DN="101"/><Member DN="107"/></Members>
            <Destination><To>Queue</To><Internal DN="810"/><External>999</External></Destination></Queue>
    </DN>)"));
    // Without a strategy or a timeout in the XML, ringall is filled in but the wait stays empty.
    // Agent 107 is switched off and gets no queue.member step.
    EXPECT_EQ(steps_starting(plan, "queue."),
              (std::vector<Step>{
                  step("queue 820, Sales", "queue.add",
                       {{"queue_number", "820"}, {"queue_label", "Sales"}, {"queue_strategy", "ringall"}, {"queue_wait", ""}}),
                  step("queue 820 has agent 101", "queue.member",
                       {{"agent_queue", "820"}, {"agent_extension", "101"}, {"agent_on", "yes"}}),
              }));
    EXPECT_EQ(notes_of(plan, "queue"),
              (std::vector<std::string>{
                  "queue \"7x\" is not digits and was not carried over",
                  "queue 820 had the agent 107, who was not carried over",
                  "queue 820 went on to queue 810 when nobody answered; here such a call goes to the mailbox of the "
                  "first member, 101, where the office takes messages, and otherwise hears that nobody is free; "
                  "outside the hours it hears the closed announcement",
              }));
}

TEST(ThreeCxRingGroups, NobodyAnsweredNotesByKind) {
    // The kind in To chooses the wording. An Internal without a DN falls back to External, as in
    // the row for menu 8001. Fax has no wording of its own and is named as it is written. None and
    // an empty To give no note, even with a number beside them.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<To>External</To><External>0301234</External>", "to the outside number 0301234"},
        {"<To>VoiceMail</To><Internal DN=\"105\"/>", "to the mailbox of 105"},
        {"<To>Extension</To><Internal DN=\"101\"/>", "on to extension 101"},
        {"<To>RingGroup</To><Internal DN=\"601\"/>", "on to ring group 601"},
        {"<To>IVR</To><Internal/><External>8001</External>", "on to menu 8001"},
        {"<To>Fax</To><Internal DN=\"888\"/>", "on to Fax 888"},
        {"<To>None</To><External>1</External>", ""},
        {"<To></To><External>1</External>", ""},
    };
    for (const auto& [destination, way] : cases) {
        // Group 600 is the only thing in this configuration, so none of the targets is created and
        // each way stays a note. As the group has no members, the sentence ends with the closed
        // announcement and not with the mailbox of a first member.
        const Plan plan = read_plan(configuration("<DN><RingGroup><Number>600</Number><RingStrategy>RingAll</RingStrategy>"
                                                  "<Destination>" +
                                                  destination + "</Destination></RingGroup></DN>"));
        EXPECT_EQ(notes_of(plan, "ring group"),
                  way.empty() ? std::vector<std::string>{}
                              : std::vector<std::string>{"ring group 600 went " + way +
                                                         " when nobody answered; here it has nobody in it, so its "
                                                         "callers hear the closed announcement"})
            << destination;
    }
}

// Where a group or queue sent a call nobody took comes along where it names what the plan
// creates: the mailbox of a carried extension, a group, queue or menu, a hang-up. Each such step
// comes last, after what it names; a way to the thing itself or to what is not carried stays a note.
TEST(ThreeCxRingGroups, WhereNobodyAnsweredComesAlongWhereItCan) {
    // Five of the seven ways become steps. 603 names itself and 701 names 107, which is switched
    // off, so those two stay notes. 601 points ahead to queue 700 and 700 points back to group
    // 600, so no order of groups and queues alone would put every target first; the ways have to
    // wait until all are added.
    const Plan plan = read_plan(configuration("<DN>" + others + R"(
        <Extension><Number>102</Number><Enabled>True</Enabled><AuthPassword>12345678</AuthPassword></Extension>
        <RingGroup><Number>600</Number><Name>Desk</Name><RingStrategy>RingAll</RingStrategy><RingTime>20</RingTime>
            <Members><Member DN="101"/></Members>
            <Destination><To>VoiceMail</To><Internal DN="102"/></Destination></RingGroup>
        <RingGroup><Number>601</Number><Name>Back</Name><RingStrategy>RingAll</RingStrategy>
            <Members><Member DN="102"/></Members>
            <Destination><To>Queue</To><Internal DN="700"/></Destination></RingGroup>
        <RingGroup><Number>602</Number><Name>Quiet</Name><RingStrategy>RingAll</RingStrategy>
            <Members><Member DN="101"/></Members>
            <Destination><To>EndCall</To></Destination></RingGroup>
        <RingGroup><Number>603</Number><Name>Self</Name><RingStrategy>RingAll</RingStrategy>
            <Members><Member DN="101"/></Members>
            <Destination><To>RingGroup</To><Internal DN="603"/></Destination></RingGroup>
        <Queue><Number>700</Number><Name>Line</Name><PollingStrategy>RoundRobin</PollingStrategy>
            <Members><Member DN="101"/></Members>
            <Destination><To>RingGroup</To><Internal DN="600"/></Destination></Queue>
        <Queue><Number>701</Number><Name>Off</Name><MasterTimeout>90</MasterTimeout>
            <Members><Member DN="102"/></Members>
            <Destination><To>VoiceMail</To><External>107</External></Destination></Queue>
        <Queue><Number>702</Number><Name>Menu</Name><MasterTimeout>90</MasterTimeout>
            <Members><Member DN="102"/></Members>
            <Destination><To>IVR</To><Internal DN="8001"/></Destination></Queue>
    </DN>)"));
    // The update repeats the label and the seconds next to the way. 601 and 602 have no RingTime,
    // so theirs says 30, where group.add leaves the field empty in the tests above.
    auto group_way = [](std::string number, std::string label, std::string seconds, std::string way) {
        return step("ring group " + number + ": where a call goes that nobody answered", "group.update",
                    {{"key", number}, {"group_label", label}, {"group_seconds", seconds}, {"recording", ""},
                     {"group_unanswered", way}});
    };
    // Queue 700 has no MasterTimeout, so its update carries a wait of 0, where queue.add leaves
    // the field empty for such a queue.
    auto queue_way = [](std::string number, std::string label, std::string strategy, std::string wait, std::string way) {
        return step("queue " + number + ": where a call goes that nobody took", "queue.update",
                    {{"key", number}, {"queue_label", label}, {"queue_strategy", strategy}, {"queue_wait", wait},
                     {"recording", ""}, {"queue_unanswered", way}});
    };
    // A way takes one of three forms: "mailbox:" with the extension for VoiceMail, the bare number
    // for a group, queue or menu, and "hangup" for EndCall. The groups come before the queues,
    // each in the order of the XML.
    const std::vector<Step> ways = {
        group_way("600", "Desk", "20", "mailbox:102"), group_way("601", "Back", "30", "700"),
        group_way("602", "Quiet", "30", "hangup"),     queue_way("700", "Line", "rrmemory", "0", "600"),
        queue_way("702", "Menu", "ringall", "90", "8001"),
    };
    // With fewer steps than ways, the subtraction below would move before the beginning of the
    // vector, which is undefined behaviour.
    ASSERT_GE(plan.steps.size(), ways.size());
    // Just the tail is compared, so a step that came after the ways would fail here, while the
    // steps before them are left open. The cast turns the unsigned size into the signed type that
    // iterators are moved by.
    EXPECT_EQ(std::vector<Step>(plan.steps.end() - static_cast<std::ptrdiff_t>(ways.size()), plan.steps.end()), ways);
    // The word "went" in the prefix keeps other notes on the group out. The mailbox named is that
    // of the first member, 101 here and 102 for queue 701 below.
    EXPECT_EQ(notes_of(plan, "ring group 603 went"),
              (std::vector<std::string>{"ring group 603 went on to ring group 603 when nobody answered; here such a call "
                                        "goes to the mailbox of the first member, 101, where the office takes "
                                        "messages, and otherwise hears that nobody is free; outside the hours it hears "
                                        "the closed announcement"}));
    EXPECT_EQ(notes_of(plan, "queue 701 went"),
              (std::vector<std::string>{"queue 701 went to the mailbox of 107 when nobody answered; here such a call "
                                        "goes to the mailbox of the first member, 102, where the office takes "
                                        "messages, and otherwise hears that nobody is free; outside the hours it hears "
                                        "the closed announcement"}));
    // The ways of 600 and 700 came over as steps, so a note on them as well would tell the reader
    // that something was lost when it was not.
    EXPECT_TRUE(notes_of(plan, "ring group 600 went").empty());
    EXPECT_TRUE(notes_of(plan, "queue 700 went").empty());
}

}  // namespace
}  // namespace quolix::moving
