/*
 * Runs the same steps against ring groups and queues, and checks the sentence answered as well as
 * the row in the members table. Whatever differs between the two sits in one constant each:
 * action, argument names, table and sentences. The fixture builds a request from such a constant,
 * looks the member up by it and fills in the sentence to expect. The tests loop over both
 * constants, so a step added to a table is tried on both kinds.
 */
#include <utility>
#include <vector>

#include "actions/expect_checked.hpp"
#include "actions/numbered_fixture.hpp"
#include "support/languages.hpp"

namespace quolix {
namespace {

using nlohmann::json;
using testing::expect_refused_by_database;
using testing::sentence;

using quolix::testing::en;
using quolix::testing::de;

// What a membership answer says.
enum class Said { unknown_word, nothing_to_change, already_in, either_missing, added, taken_out, was_not_in };

// One kind of membership as the person meets it: the action, its arguments and its sentences.
struct Kind {
    const char* action;
    const char* group_argument;
    const char* extension_argument;
    const char* switch_argument;
    const char* word;  // the placeholder of the group or queue
    // The number used when a test gives no other; the member lookup always asks about this one.
    const char* group;
    const char* members_table;
    const char* group_column;
    // Filled with an empty {error}, this gives the start of the failure sentence, for example
    // "Could not change group 20: ".
    const char* could_not;
    // Holds no entry for `unknown_word`: that sentence is built from the name of the switch
    // argument in `said`.
    std::vector<std::pair<Said, const char*>> sentences;

    // Gives the English template with its placeholders still in it, or an empty text for an answer
    // that is not listed.
    const char* english(Said said) const {
        for (const auto& [which, text] : sentences) {
            if (which == said) return text;
        }
        return "";
    }
};

// The values are matched to the fields by position. All but the last are plain strings, so two of
// them swapped would still compile and would only show as failing tests.
const Kind ring_group{"group.member",
                      "member_group",
                      "member_extension",
                      "member_on",
                      "group",
                      "20",
                      "ring_group_members",
                      "group_number",
                      "Could not change group {number}: {error}",
                      {{Said::nothing_to_change, "A group and an extension, or there is nothing to change."},
                       {Said::already_in, "{extension} rings with group {group} already."},
                       {Said::either_missing, "Either group {group} or extension {extension} does not exist."},
                       {Said::added, "{extension} rings with group {group} now."},
                       {Said::taken_out, "{extension} is out of group {group}."},
                       {Said::was_not_in, "{extension} was not in group {group}."}}};

const Kind queue{"queue.member",
                 "agent_queue",
                 "agent_extension",
                 "agent_on",
                 "queue",
                 "30",
                 "call_queue_members",
                 "queue_number",
                 "Could not change queue {number}: {error}",
                 {{Said::nothing_to_change, "A queue and an extension, or there is nothing to change."},
                  {Said::already_in, "{extension} takes calls from queue {queue} already."},
                  {Said::either_missing, "Either queue {queue} or extension {extension} does not exist."},
                  {Said::added, "{extension} takes calls from queue {queue} now."},
                  {Said::taken_out, "{extension} no longer takes calls from queue {queue}."},
                  {Said::was_not_in, "{extension} was not taking calls from queue {queue}."}}};

class MemberSwitch : public testing::NumberedThings {
protected:
    // An `on` without a value leaves the switch out of the request, which is not the same request
    // as an empty switch, though both toggle. An empty `group` stands for the kind's own number,
    // so a test that wants a missing group has to pass a blank.
    json arguments(const Kind& kind, const std::string& extension, std::optional<std::string> on,
                   std::string group = {}) {
        json args = {{kind.group_argument, group.empty() ? kind.group : group}, {kind.extension_argument, extension}};
        if (on) args[kind.switch_argument] = *on;
        return args;
    }

    // Asks the table itself rather than trusting the answer, and only for the kind's own group or
    // queue.
    bool is_member(const Kind& kind, const std::string& extension) {
        return stored(std::string("SELECT count(*) FROM ") + kind.members_table + " WHERE " + kind.group_column +
                      " = '" + kind.group + "' AND extension = '" + extension + "'") == "1";
    }

    std::string said(const Kind& kind, Said which, const std::string& extension, const std::string& group,
                     Language language = en) {
        // The Either sentence names the group first; every other one the extension first.
        if (which == Said::unknown_word) {
            // Made of the argument's name, such as `member_on`, and always in English: `language`
            // plays no part here.
            return std::string(kind.switch_argument) + " takes one of these words or nothing: yes, no. Nothing was changed.";
        }
        if (which == Said::either_missing) {
            return sentence(language, kind.english(which), {{kind.word, group}, {"extension", extension}});
        }
        return sentence(language, kind.english(which), {{"extension", extension}, {kind.word, group}});
    }
};

TEST_F(MemberSwitch, SwitchesPutInTakeOutAndToggle) {
    // Steps run in order on one installation, where 21 starts in the group or queue.
    struct Step {
        // Each step relies on the one before it. For 22 the switch runs in, in, out, out, in by
        // toggle, out by toggle; the refused "Yes" then leaves it out, so " yes " can put it in
        // again and blanks can take it out. Adding or moving a step changes what the later ones
        // must expect.
        const char* name;
        const char* extension;
        std::optional<std::string> on;  // none leaves the switch out
        bool refused;
        Said said;
        bool member_after;
    } steps[] = {
        {"yes puts a new member in", "22", "yes", false, Said::added, true},
        {"yes again changes nothing", "22", "yes", false, Said::already_in, true},
        {"no takes it out", "22", "no", false, Said::taken_out, false},
        {"no on a non-member", "22", "no", false, Said::was_not_in, false},
        {"a missing switch toggles in", "22", std::nullopt, false, Said::added, true},
        {"a missing switch toggles out", "22", std::nullopt, false, Said::taken_out, false},
        {"any other word is refused", "22", "Yes", true, Said::unknown_word, false},
        {"the switch is trimmed", "22", " yes ", false, Said::added, true},
        {"a switch of blanks toggles", "22", "  ", false, Said::taken_out, false},
        {"the starting member toggles out", "21", "", false, Said::taken_out, false},
        {"an extension that does not exist", "99", "yes", true, Said::either_missing, false},
        {"toggling in one that does not exist", "99", std::nullopt, true, Said::either_missing, false},
        {"no extension", "", "yes", true, Said::nothing_to_change, false},
    };
    for (const Kind* kind : {&ring_group, &queue}) {
        for (const auto& s : steps) {
            auto outcome = press(kind->action, arguments(*kind, s.extension, s.on));
            const auto name = std::string(kind->action) + ": " + s.name;
            EXPECT_EQ(outcome.refused, s.refused) << name << ": " << outcome.sentence;
            EXPECT_EQ(outcome.sentence, said(*kind, s.said, s.extension, kind->group)) << name;
            // Tests the first character: the step without an extension has no member to look up.
            if (*s.extension) EXPECT_EQ(is_member(*kind, s.extension), s.member_after) << name;
        }
        // A blank, not an empty text, because `arguments` would replace an empty one with the
        // kind's own number.
        auto no_group = press(kind->action, arguments(*kind, "22", "yes", " "));
        EXPECT_EQ(no_group.sentence, said(*kind, Said::nothing_to_change, "", "")) << kind->action;
        // Extension 22 exists and group 99 does not, yet the answer is the same as for a missing
        // extension, as the sentence leaves open which of the two it is.
        auto no_such_group = press(kind->action, arguments(*kind, "22", "yes", "99"));
        EXPECT_EQ(no_such_group.sentence, said(*kind, Said::either_missing, "22", "99")) << kind->action;
        // 23 has not been touched by the steps, so this press adds it.
        auto german = press(kind->action, arguments(*kind, "23", "yes"), de);
        EXPECT_EQ(german.sentence, said(*kind, Said::added, "23", kind->group, de)) << kind->action;
        // If the translation were missing and the English text came back, the comparison above
        // could pass with English on both sides. This line rules that out.
        EXPECT_NE(translate(de, kind->english(Said::added)), kind->english(Said::added)) << kind->action;
    }
}

TEST_F(MemberSwitch, OnlyARingGroupTakesTheExtensionFromMemberAdd) {
    // The extension is blank, so `member_add` stands in for it and is trimmed too. No switch is
    // given, so the press toggles 22 in.
    auto group = press("group.member", {{"member_group", "20"}, {"member_extension", " "}, {"member_add", " 22 "}});
    EXPECT_EQ(group.sentence, "22 rings with group 20 now.");
    EXPECT_TRUE(is_member(ring_group, "22"));
    auto beside = press("group.member", {{"member_group", "20"}, {"member_extension", "23"}, {"member_add", "22"}});
    EXPECT_EQ(beside.sentence, "23 rings with group 20 now.") << "member_add only stands in for an empty extension";

    auto queued = press("queue.member", {{"agent_queue", "30"}, {"member_add", "22"}, {"agent_on", "yes"}});
    EXPECT_TRUE(queued.refused);
    // An argument the action does not know is refused, not ignored. The check comes ahead of the
    // one for the missing extension, which would have given another sentence.
    EXPECT_EQ(queued.sentence, "queue.member takes no member_add, so nothing was changed.");
    EXPECT_FALSE(is_member(queue, "22"));
}

TEST_F(MemberSwitch, ADeleteTheDatabaseRefusesIsAFailureNeverANoOp) {
    struct Case {
        const char* name;
        const char* extension;
        std::optional<std::string> on;
        // What the table must show after the press as well, since nothing may change. That also
        // makes the rows independent of their order.
        bool member_before;
    } cases[] = {
        {"no on a non-member", "22", "no", false},
        {"no on a member", "21", "no", true},
        {"a toggle of a non-member adds nothing", "22", std::nullopt, false},
        {"a toggle of a member", "21", std::nullopt, true},
    };
    for (const Kind* kind : {&ring_group, &queue}) {
        // Refusing writes must show even where there is no row to delete. For 22 and "no" the
        // answer has to be the failure, not that 22 was not in the group, which would hide that
        // the database said no.
        refuse_writes_to(kind->members_table);
        for (const auto& c : cases) {
            const auto name = std::string(kind->action) + ": " + c.name;
            auto outcome = press(kind->action, arguments(*kind, c.extension, c.on));
            auto start = sentence(en, kind->could_not, {{"number", kind->group}, {"error", ""}});
            expect_refused_by_database(outcome, start, name.c_str());
            EXPECT_EQ(is_member(*kind, c.extension), c.member_before) << name;
        }
    }
}

}  // namespace
}  // namespace quolix
