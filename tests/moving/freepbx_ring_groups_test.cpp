#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "freepbx_plan_fixture.hpp"

namespace quolix::moving {
namespace {

using nlohmann::json;

json group(std::string number, std::string label, std::string seconds) {
    return plan_step("group.add", "ring group " + number + ", " + label,
                     {{"group_number", number}, {"group_label", label}, {"group_seconds", seconds}});
}

json records(std::string number, std::string label, std::string seconds, std::string recording) {
    return plan_step("group.update",
                     "ring group " + number + " records " + (recording == "all" ? "every call" : "nothing"),
                     {{"key", number}, {"group_label", label}, {"group_seconds", seconds}, {"recording", recording}});
}

json member(std::string number, std::string extension) {
    return plan_step("group.member", "ring group " + number + " rings " + extension,
                     {{"member_group", number}, {"member_extension", extension}, {"member_on", "yes"}});
}

// The step that carries where a call nobody answered went, as the group was added.
json unanswered(std::string number, std::string label, std::string seconds, std::string recording, std::string way) {
    return plan_step("group.update", "ring group " + number + ": where a call goes that nobody answered",
                     {{"key", number},
                      {"group_label", label},
                      {"group_seconds", seconds},
                      {"recording", recording},
                      {"group_unanswered", way}});
}

std::string in_turn(std::string number, std::string strategy) {
    return "ring group " + number + " rang its members in turn (" + strategy +
           "); here a group rings everybody at once, a queue rings in turn";
}

std::string outside(std::string number, std::string member) {
    return "ring group " + number + " rang the outside number " + member + ", which a group here does not";
}

// What the dial plan does with a call nobody in a group took, as the notes say it.
std::string first_mailbox(std::string member) {
    return "here such a call goes to the mailbox of the first member, " + member +
           ", where the office takes messages, and otherwise hears that nobody is free; outside the hours it hears the "
           "closed announcement";
}
const std::string nobody_in_it = "here it has nobody in it, so its callers hear the closed announcement";

TEST(FreePbxRingGroups, GroupsComeOverWithRingTimeRecordingAndMembers) {
    const json plan = read_dump_plan(
        "INSERT INTO ringgroups (grpnum, description, grptime, strategy, recording, grplist, postdest) VALUES\n"
        "('600','Sales','25','hunt','force','201-202-089#--','ext-local,201,1'),\n"
        "('601','Support',NULL,'none',' never ','20a1','bogus-context,s,1'),\n"
        "('602','Front','20','ringall','Yes','','app-blackhole,hangup,1'),\n"
        "('605','Mail','20','ringall','','205-206','ext-local,vmb206,1'),\n"
        "('603','Back','15','RingAll','dontcare','203',''),\n"
        "('604','Night','20','ringall','','','ivr-3,s,1');\n");
    const json want = plan_of(
        {group("600", "Sales", "25"), records("600", "Sales", "25", "all"), member("600", "201"),
         member("600", "202"), group("601", "Support", ""), records("601", "Support", "30", "none"),
         group("602", "Front", "20"), group("605", "Mail", "20"), member("605", "205"),
         member("605", "206"), group("603", "Back", "15"), member("603", "203"), group("604", "Night", "20"),
         unanswered("602", "Front", "20", "", "hangup"), unanswered("603", "Back", "15", "", "hangup")},
        {in_turn("600", "hunt"),
         outside("600", "089#"),
         "ring group 600 went on to 201 when nobody answered; " + first_mailbox("201"),
         in_turn("601", "none"),
         outside("601", "20a1"),
         "ring group 601, when nobody answered: it pointed at bogus-context, which this system has no equivalent for; " +
             nobody_in_it,
         "ring group 602 decided about recording as Yes, which this system does not know; it follows the "
         "installation's choice",
         "ring group 605 went on to the mailbox of 206 when nobody answered; " + first_mailbox("205"),
         in_turn("603", "RingAll"),
         "ring group 604, when nobody answered: it pointed at the menu ivr-3, which the dump does not have; " +
             nobody_in_it});
    EXPECT_EQ(plan, want);
}

TEST(FreePbxRingGroups, AbsentColumnsTakeTheirDefaults) {
    const json plan = read_dump_plan(
        "INSERT INTO ringgroups (grpnum, description, grplist, postdest) VALUES ('610','Plain','204','my-way,s,1');\n",
        "[my-way]\nexten => s,1,Goto(ext-queues,700,1)\n");
    const json want = plan_of({group("610", "Plain", "20"), member("610", "204")},
                              {"ring group 610 went on to 700 when nobody answered; " + first_mailbox("204")});
    EXPECT_EQ(plan, want);
}

// Where a group went when nobody answered comes along where it names what the plan creates: the
// mailbox of a carried extension, another group (before or after it), a queue read later, a
// hang-up. The steps come last, once what they name is there; the rest stays a note.
TEST(FreePbxRingGroups, WhereNobodyAnsweredComesAlongWhereItCan) {
    const json plan = read_dump_plan(
        "INSERT INTO users (extension, name) VALUES ('201','Anna'),('202','Ben');\n"
        "INSERT INTO ringgroups (grpnum, description, grptime, grplist, postdest) VALUES\n"
        "('600','Desk','20','201','ext-local,vmb202,1'),\n"
        "('601','Back','15','202','ext-group,602,1'),\n"
        "('602','Hall','20','201','ext-queues,700,1'),\n"
        "('603','Self','20','202','ext-group,603,1'),\n"
        "('604','Gone','20','201','ext-local,vmb299,1'),\n"
        "('605','Quiet','20','201','app-blackhole,hangup,1');\n"
        "INSERT INTO queues_config (extension, descr, maxwait, dest) VALUES ('700','Line','30','ext-group,600,1');\n");
    ASSERT_FALSE(plan.is_null());
    json carried = json::array();
    for (const json& step : plan["steps"]) {
        if (step["arguments"].contains("group_unanswered") || step["arguments"].contains("queue_unanswered")) {
            carried.push_back(step);
        }
    }
    EXPECT_EQ(carried, json::array({unanswered("600", "Desk", "20", "", "mailbox:202"),
                                    unanswered("601", "Back", "15", "", "602"),
                                    unanswered("602", "Hall", "20", "", "700"),
                                    unanswered("605", "Quiet", "20", "", "hangup"),
                                    plan_step("queue.update", "queue 700: where a call goes that nobody took",
                                              {{"key", "700"},
                                               {"queue_label", "Line"},
                                               {"queue_strategy", "ringall"},
                                               {"queue_wait", "30"},
                                               {"recording", ""},
                                               {"queue_unanswered", "600"}})}));
    const json& steps = plan["steps"];
    EXPECT_EQ(json(steps.end() - 5, steps.end()), carried) << "the ways come last";
    json group_notes = json::array();
    for (const json& note : plan["skipped"]) {
        if (note.get<std::string>().starts_with("ring group")) group_notes.push_back(note);
    }
    EXPECT_EQ(group_notes, json({"ring group 603 went on to 603 when nobody answered; " + first_mailbox("202"),
                                     "ring group 604 went on to the mailbox of 299 when nobody answered; " +
                                         first_mailbox("201")}));
}

}  // namespace
}  // namespace quolix::moving
