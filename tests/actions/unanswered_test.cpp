/*
 * Presses actions that add, change and remove things, and checks where the calls nobody took may
 * be sent. Such a way is stored as text: empty, hangup, a number, or mailbox: followed by an
 * extension. After a press the tests look at the outcome's refused flag and sentence, and way_of()
 * reads the row itself, so a right answer over a wrong row still fails. Starting states are
 * written with plain SQL, which goes past the checks of the actions and can therefore also store a
 * way that an action would refuse.
 */
#include "actions/unanswered.hpp"

#include "actions/expect_checked.hpp"
#include "actions/numbered_fixture.hpp"
#include "support/languages.hpp"

namespace quolix {
namespace {

using nlohmann::json;
using testing::sentence;

using quolix::testing::en;

// These texts repeat the English wording, placeholders included, and sentence() fills them in. A
// changed wording or placeholder name has to be changed here too, since the outcomes are compared
// as whole sentences.
constexpr const char* sent_to_nobody = "Nothing answers {target}, so a caller sent there reaches nobody.";
constexpr const char* no_mailbox =
    "There is no extension {extension}, so no mailbox of it can take the calls nobody answered.";
constexpr const char* itself =
    "{target} is this one itself: a call nobody answered would ring it again and again. Pick another place, or hang "
    "up.";

// Extensions 21 to 23, group 20, queue 30 and menu 40 (numbered_fixture.hpp).
class Unanswered : public testing::NumberedThings {
protected:
    // The table name is joined into the statement because SQL takes no parameter for an
    // identifier, while the number is bound as $1. A row that is not there gives testing::no_row,
    // which the tests tell apart from a row whose way is empty.
    std::string way_of(const char* table, const std::string& number) {
        return stored(std::string("SELECT unanswered FROM ") + table + " WHERE number = $1", number);
    }
};

// Each way as an add and as an update of a group and of a queue: what is stored, or the refusal,
// after which the row keeps what it had.
TEST_F(Unanswered, AddsAndUpdatesStoreAWayToWhatExistsAndRefuseADanglingOne) {
    // The given texts also cover tidying: " hangup " is stored as hangup and "mailbox: 22" as
    // mailbox:22. A mailbox needs an extension, so mailbox:20 is refused although group 20 exists
    // and would do as a plain number for another thing.
    struct Case {
        const char* name;
        std::string given;
        std::string stored;  // empty with a refusal
        // Empty means the press must be done. This field decides which expectation applies,
        // because an empty stored text is also the right result of the accepted case "nothing
        // chosen".
        std::string refusal;
    } cases[] = {
        {"nothing chosen", "", "", ""},
        {"a hang-up", " hangup ", "hangup", ""},
        {"an extension's mailbox", "mailbox: 22", "mailbox:22", ""},
        {"an extension", "23", "23", ""},
        {"a menu", "40", "40", ""},
        {"the mailbox of nobody", "mailbox:99", "", sentence(en, no_mailbox, {{"extension", "99"}})},
        {"the mailbox of a group", "mailbox:20", "", sentence(en, no_mailbox, {{"extension", "20"}})},
        {"a mailbox without a number", "mailbox:", "", sentence(en, no_mailbox, {{"extension", ""}})},
        {"a number nothing answers", "77", "", sentence(en, sent_to_nobody, {{"target", "77"}})},
        {"a word", "voicemail", "", sentence(en, sent_to_nobody, {{"target", "voicemail"}})},
    };
    // Each case takes two new numbers, one for its group and one for its queue: the first uses 50
    // and 51, the tenth 68 and 69. That keeps clear of the fixture's numbers and of 77 and 99,
    // which must stay unanswered for their cases to be refused. Some twenty more cases would need
    // another start or other missing numbers.
    int added = 50;
    for (const auto& c : cases) {
        const std::string group = std::to_string(added++);
        auto outcome = press("group.add", {{"group_number", group}, {"group_unanswered", c.given}});
        EXPECT_EQ(outcome.refused, !c.refusal.empty()) << c.name << ": " << outcome.sentence;
        // A refused add has to leave no row at all, so the check is against no_row and not against
        // an empty way.
        if (!c.refusal.empty()) {
            EXPECT_EQ(outcome.sentence, c.refusal) << c.name;
            EXPECT_EQ(way_of("ring_groups", group), testing::no_row) << c.name << ": nothing is added";
        } else {
            EXPECT_EQ(way_of("ring_groups", group), c.stored) << c.name;
        }

        const std::string queue = std::to_string(added++);
        outcome = press("queue.add", {{"queue_number", queue}, {"queue_unanswered", c.given}});
        EXPECT_EQ(outcome.refused, !c.refusal.empty()) << c.name << ": " << outcome.sentence;
        if (c.refusal.empty()) EXPECT_EQ(way_of("call_queues", queue), c.stored) << c.name;

        // Puts a known way back before the update, since an earlier case may have stored another.
        // With a refusal, hangup must still be there; with "nothing chosen" it must give way to
        // the empty text, which shows that an empty value is written and not skipped.
        t_.database.execute("UPDATE ring_groups SET unanswered = 'hangup' WHERE number = '20'");
        outcome = press("group.update", {{"key", "20"}, {"group_seconds", "30"}, {"group_unanswered", c.given}});
        EXPECT_EQ(outcome.refused, !c.refusal.empty()) << c.name << ": " << outcome.sentence;
        if (!c.refusal.empty()) EXPECT_EQ(outcome.sentence, c.refusal) << c.name;
        // Checked after both results: an accepted update leaves the tidied text, a refused one the
        // hangup set just before.
        EXPECT_EQ(way_of("ring_groups", "20"), c.refusal.empty() ? c.stored : "hangup") << c.name;

        // The same reset for the queue, so that its expectation does not hang on the case before.
        t_.database.execute("UPDATE call_queues SET unanswered = 'hangup' WHERE number = '30'");
        outcome = press("queue.update", {{"key", "30"},
                                         {"queue_strategy", "ringall"},
                                         {"queue_wait", "0"},
                                         {"queue_unanswered", c.given}});
        EXPECT_EQ(outcome.refused, !c.refusal.empty()) << c.name << ": " << outcome.sentence;
        EXPECT_EQ(way_of("call_queues", "30"), c.refusal.empty() ? c.stored : "hangup") << c.name;
    }
}

// Naming the thing's own number gets a sentence of its own, not the one about circles. The queue
// half adds 31 and sends it to 31, a number with no row yet, so the new number has to be compared
// with the target directly; a mere lookup would say that nothing answers 31.
TEST_F(Unanswered, AGroupOrQueueCannotSendItsCallsToItself) {
    auto outcome = press("group.update", {{"key", "20"}, {"group_seconds", "30"}, {"group_unanswered", "20"}});
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(outcome.sentence, sentence(en, itself, {{"target", "20"}}));
    outcome = press("queue.add", {{"queue_number", "31"}, {"queue_unanswered", "31"}});
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(outcome.sentence, sentence(en, itself, {{"target", "31"}}));
    // Another group or queue is fine, but not each way round: that is a circle.
    EXPECT_FALSE(press("group.update", {{"key", "20"}, {"group_seconds", "30"}, {"group_unanswered", "30"}}).refused);
    // The press before this one was accepted and stored 20 → 30, so sending 30 to 20 closes the
    // round. The circle is written from the thing being changed, hence 30 → 20 → 30.
    outcome =
        press("queue.update", {{"key", "30"}, {"queue_strategy", "ringall"}, {"queue_wait", "0"}, {"queue_unanswered", "20"}});
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(outcome.sentence,
              sentence(en, "A call nobody takes would go round in a circle: {circle}. Pick another place.",
                       {{"circle", "30 → 20 → 30"}}));
}

// Ways a caller is sent on without a person (the ways for calls nobody took, a menu's timeout and
// invalid targets) may not lead back to where they start, however long the way round; a way
// that leads on to a circle elsewhere, or into a menu's keys, is no circle of its own.
TEST_F(Unanswered, AWayThatLeadsBackRoundInACircleIsRefused) {
    constexpr const char* circle = "A call nobody takes would go round in a circle: {circle}. Pick another place.";
    // Further stops for longer ways round, beside the fixture's 20, 30 and 40. Number 27 is left
    // out on purpose, because one case adds it.
    t_.database.execute(R"sql(
INSERT INTO ring_groups (number) VALUES ('25'), ('26');
INSERT INTO call_queues (number) VALUES ('35');
INSERT INTO menus (number, announcement) VALUES ('45', 'x');
)sql");
    struct Case {
        const char* name;
        // May hold two statements, split by a semicolon. Being plain SQL, it can point group 25 at
        // 27 before 27 exists, which the case of the new group needs.
        const char* setup;  // the other things' ways, before the press
        testing::Pressed pressed;
        // The two accepted cases mark the limits of the search. In the first, 30 leads to 25, then
        // 26, then 25 again: the walk must come to an end although it never meets 30. In the
        // other, 20 leads to menu 45, whose key 1 leads to 20, but a key is pressed by a person
        // and so does not count.
        std::string refusal;  // empty: done
    } cases[] = {
        {"group to group and back", "UPDATE ring_groups SET unanswered = '20' WHERE number = '25'",
         {"group.update", {{"key", "20"}, {"group_seconds", "30"}, {"group_unanswered", "25"}}},
         sentence(en, circle, {{"circle", "20 → 25 → 20"}})},
        {"group to queue to group", "UPDATE call_queues SET unanswered = '20' WHERE number = '35'",
         {"group.update", {{"key", "20"}, {"group_seconds", "30"}, {"group_unanswered", "35"}}},
         sentence(en, circle, {{"circle", "20 → 35 → 20"}})},
        {"a queue through a menu's wrong key", "UPDATE menus SET invalid_target = '26' WHERE number = '45';"
                                               "UPDATE ring_groups SET unanswered = '30' WHERE number = '26'",
         {"queue.update", {{"key", "30"}, {"queue_strategy", "ringall"}, {"queue_wait", "0"}, {"queue_unanswered", "45"}}},
         sentence(en, circle, {{"circle", "30 → 45 → 26 → 30"}})},
        {"a menu whose timeout leads back through a group", "UPDATE ring_groups SET unanswered = '40' WHERE number = '25'",
         {"menu.update", {{"key", "40"}, {"menu_timeout", "25"}}},
         sentence(en, circle, {{"circle", "40 → 25 → 40"}})},
        {"a menu timing out into itself", "",
         {"menu.update", {{"key", "40"}, {"menu_timeout", "40"}}},
         sentence(en, circle, {{"circle", "40 → 40"}})},
        {"a new group sent into a way that leads to its number",
         "UPDATE ring_groups SET unanswered = '27' WHERE number = '25'",
         {"group.add", {{"group_number", "27"}, {"group_unanswered", "25"}}},
         sentence(en, circle, {{"circle", "27 → 25 → 27"}})},
        {"on to a circle elsewhere", "UPDATE ring_groups SET unanswered = '26' WHERE number = '25';"
                                     "UPDATE ring_groups SET unanswered = '25' WHERE number = '26'",
         {"queue.update", {{"key", "30"}, {"queue_strategy", "ringall"}, {"queue_wait", "0"}, {"queue_unanswered", "25"}}},
         ""},
        {"into a menu whose key leads back", "",
         {"group.update", {{"key", "20"}, {"group_seconds", "30"}, {"group_unanswered", "45"}}},
         ""},
    };
    for (const auto& c : cases) {
        // All cases share one database, so the ways set by the last setup or stored by an accepted
        // press are wiped first; a leftover could close or break a circle. Key 1 of menu 45 is put
        // back each time, as the last case is about that key.
        t_.database.execute(
            "UPDATE ring_groups SET unanswered = ''; UPDATE call_queues SET unanswered = ''; "
            "UPDATE menus SET timeout_target = '', invalid_target = ''; DELETE FROM menu_choices;"
            "INSERT INTO menu_choices (menu_number, digit, target) VALUES ('45', '1', '20')");
        // An empty setup starts from the wiped state alone.
        if (*c.setup) t_.database.execute(c.setup);
        auto outcome = press(c.pressed.action, c.pressed.arguments);
        EXPECT_EQ(outcome.refused, !c.refusal.empty()) << c.name << ": " << outcome.sentence;
        if (!c.refusal.empty()) EXPECT_EQ(outcome.sentence, c.refusal) << c.name;
    }
    // The wipe between cases clears ways but deletes no groups, so a 27 added by mistake would
    // still be found here after the loop.
    EXPECT_EQ(way_of("ring_groups", "27"), testing::no_row) << "the refused group is not added";
}

// The new label and strategy show that the updates did run, so the kept ways are not the result of
// an update that did nothing. A way left out and a way given as empty are different requests: the
// first keeps mailbox:22, the second stores the empty text.
TEST_F(Unanswered, AnUpdateThatDoesNotNameTheWayKeepsIt) {
    t_.database.execute("UPDATE ring_groups SET unanswered = 'mailbox:22' WHERE number = '20'");
    t_.database.execute("UPDATE call_queues SET unanswered = '40' WHERE number = '30'");
    auto outcome = press("group.update", {{"key", "20"}, {"group_label", "Desk"}, {"group_seconds", "25"}});
    EXPECT_FALSE(outcome.refused) << outcome.sentence;
    outcome = press("queue.update", {{"key", "30"}, {"queue_strategy", "rrmemory"}, {"queue_wait", "60"}});
    EXPECT_FALSE(outcome.refused) << outcome.sentence;
    EXPECT_EQ(way_of("ring_groups", "20"), "mailbox:22");
    EXPECT_EQ(stored("SELECT label FROM ring_groups WHERE number = '20'"), "Desk");
    EXPECT_EQ(way_of("call_queues", "30"), "40");
    EXPECT_EQ(stored("SELECT strategy FROM call_queues WHERE number = '30'"), "rrmemory");
    // Named empty, it goes back to the first member's mailbox.
    EXPECT_FALSE(press("group.update", {{"key", "20"}, {"group_seconds", "25"}, {"group_unanswered", ""}}).refused);
    EXPECT_EQ(way_of("ring_groups", "20"), "");
}

// A removal of what a way names is refused, so the dial plan never keeps a jump to something gone.
TEST_F(Unanswered, WhatAWayNamesCannotBeRemovedWhileItIsNamed) {
    t_.database.execute(R"sql(
UPDATE ring_groups SET unanswered = 'mailbox:22' WHERE number = '20';
UPDATE call_queues SET unanswered = '40' WHERE number = '30';
INSERT INTO ring_groups (number, unanswered) VALUES ('25', '23');
)sql");
    // The reason depends on how the way names the thing: 22 is used through mailbox:22, while 40
    // and 23 are named by their plain numbers.
    struct Case {
        const char* action;
        const char* key;
        const char* reason;
    } cases[] = {
        {"endpoint.remove", "22", "a ring group or queue sends the calls nobody took to its mailbox"},
        {"menu.remove", "40", "a ring group or queue sends the calls nobody took to it"},
        {"endpoint.remove", "23", "a ring group or queue sends the calls nobody took to it"},
    };
    for (const auto& c : cases) {
        // The confirmation is sent along, so that the refusal can come from the use of the thing
        // and not from a missing confirm.
        auto outcome = press(c.action, {{"key", c.key}, {"confirm", "yes"}});
        EXPECT_TRUE(outcome.refused) << c.key;
        EXPECT_EQ(outcome.sentence,
                  sentence(en, "{key} cannot be removed: {used_by}.", {{"key", c.key}, {"used_by", c.reason}}));
    }
    // Once nothing names it, it goes.
    EXPECT_FALSE(press("group.update", {{"key", "20"}, {"group_seconds", "30"}, {"group_unanswered", "hangup"}}).refused);
    // Group 20 was the one thing that named 22, and it has just been set to hangup. Extension 23
    // is still named by group 25.
    auto outcome = press("endpoint.remove", {{"key", "22"}, {"confirm", "yes"}});
    EXPECT_FALSE(outcome.refused) << outcome.sentence;
}

}  // namespace
}  // namespace quolix
