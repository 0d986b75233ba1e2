/*
 * Checks how one action becomes an API answer: a sentence when it is done, or a Halt with a status
 * and a sentence when it is not. The fixture runs the coroutines through run_task on a TestState,
 * whose applier counts applies and can be told to fail. Status 422 stands for a refusal and 202
 * for a change that is stored but not taken up by Asterisk. Calls that are handed a LiveFlag
 * report that second case through the flag instead of halting. The last tests cover two plain text
 * helpers.
 */
#include "api/action_bridge.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/run_task.hpp"
#include "support/test_state.hpp"

namespace quolix::api {
namespace {

using quolix::testing::run_task;
using quolix::testing::TestState;

const web::Plugin plugin{.name = "crm", .scopes = {"act"}};

// The answer a handler gives for a request that is one action.
struct Answered {
    // One of the two is set after an answer. An empty sentence is still a set value, so test for
    // presence and not for text.
    std::optional<std::string> said;
    std::optional<Halt> halt;
};

struct Bridge : ::testing::Test {
    Answered answer(const std::string& action, const ActionArguments& arguments) {
        Answered answered;
        // The lambda captures locals by reference, which holds because run_task has finished the
        // coroutine before answered is returned.
        run_task([&]() -> Task<> {
            OrHalt<std::string> got = co_await answer_api_action(*t.state, plugin, action, arguments);
            if (got) answered.said = got.value();
            else answered.halt = got.halt();
        });
        return answered;
    }
    // The cast makes PostgreSQL spell the boolean as true or false; without it the text would be t
    // or f.
    std::string group_active(const std::string& number) {
        return t.database.first_text("SELECT is_active::text FROM ring_groups WHERE number = '" + number + "'");
    }

    // GoogleTest builds a new fixture object for each test, so number 600 is free again at the
    // start of every one.
    TestState t;
};

TEST_F(Bridge, OneActionAnswersItsSentenceOrHaltsWithItsStatus) {
    const Answered done = answer("group.add", {{"group_number", "600"}, {"group_label", "All"}});
    EXPECT_EQ(done.said, "Group 600 exists and rings nobody yet. Put an extension in it.");
    EXPECT_FALSE(done.halt);
    EXPECT_EQ(t.applier->applies, 1) << "a routing action applies the routing";

    const Answered refused = answer("group.add", {{"group_number", "600"}});
    ASSERT_TRUE(refused.halt);
    EXPECT_EQ(refused.halt->status, 422u);
    const std::string taken =
        "600 is already a ring group. Two things on one number is a phone system where one of them silently never "
        "rings.";
    EXPECT_EQ(refused.halt->sentence, taken);
    EXPECT_EQ(answer_halt(*refused.halt).body, R"({"error":")" + taken + R"(","refused":true})");

    // From here on the row is written but the apply fails. The answer is a halt although the
    // change stays, and its sentence joins the action's own with the applier's reason.
    t.applier->apply_fails_with = "Asterisk did not answer.";
    const Answered stored = answer("group.add", {{"group_number", "601"}});
    ASSERT_TRUE(stored.halt);
    EXPECT_EQ(stored.halt->status, 202u);
    EXPECT_EQ(stored.halt->sentence,
              "Group 601 exists and rings nobody yet. Put an extension in it. It is stored, but Asterisk has not "
              "taken it up yet: Asterisk did not answer.");
    const web::Response response = answer_halt(*stored.halt);
    EXPECT_EQ(response.status, 202u);
    EXPECT_EQ(response.headers.get("content-type"), "application/json");
    // Compares just the end of the body: ,"refused":false} is 17 characters long. This is what
    // tells a client apart from the 422 answer, which carries true.
    EXPECT_EQ(response.body.substr(response.body.size() - 17), R"(,"refused":false})");
    EXPECT_EQ(group_active("601"), "true") << "the change stays stored";
}

TEST_F(Bridge, ARemoveWithoutConfirmationIsRefused) {
    ASSERT_TRUE(answer("group.add", {{"group_number", "600"}}).said);
    // Absent, Yes and true are all no confirmation: the word must be yes in small letters. That
    // the removal below succeeds also shows that these three left the group in place.
    for (const std::optional<std::string>& confirm : {std::optional<std::string>(), std::optional<std::string>("Yes"),
                                                     std::optional<std::string>("true")}) {
        const Answered asked = answer("group.remove", remove_arguments("600", confirm));
        ASSERT_TRUE(asked.halt) << confirm.value_or("(absent)");
        EXPECT_EQ(asked.halt->status, 422u);
        EXPECT_EQ(asked.halt->sentence,
                  "Remove 600 for good? Nothing that pointed at it will point anywhere. Press the red button "
                  "underneath to confirm.");
    }
    EXPECT_TRUE(answer("group.remove", remove_arguments("600", "yes")).said);
    EXPECT_EQ(t.database.first_text("SELECT count(*) FROM ring_groups"), "0");
}

// A change sets the switch it names with the rest of it, and a change to what already is so runs
// and applies nothing: its sentence is empty, and the answer says nothing changed.
TEST_F(Bridge, ASwitchIsSetOnlyForAnotherState) {
    ASSERT_TRUE(answer("group.add", {{"group_number", "600"}}).said);
    const int applies_before = t.applier->applies;
    // The rows build on each other and must keep their order: the group starts switched on, row
    // three switches it off and row four on again. The applies grow by 0, 0, 1 and 2 over the
    // count taken before the loop.
    const struct {
        const char* name;
        std::optional<bool> wanted;
        const char* sentence;
        const char* stored_after;
    } table[] = {
        {"absent", std::nullopt, "", "true"},
        {"equal", true, "", "true"},
        {"different", false, "Group 600 is switched off.", "false"},
        {"back on", true, "Group 600 rings again.", "true"},
    };
    int switches = 0;
    for (const auto& row : table) {
        LiveFlag live;
        // Stays unset if the change halts, and an unset optional equals no sentence, not even the
        // empty one. A halt can thus not pass for "nothing changed".
        std::optional<std::string> said;
        ActionArguments arguments{{"key", "600"}};
        name_given(arguments, "group_active", row.wanted);
        StateBackend backend(*t.state);
        run_task([&]() -> Task<> {
            OrHalt<std::string> got = co_await run_api_change(backend, plugin, "group.update", arguments, live);
            if (got) said = got.value();
        });
        EXPECT_EQ(said, row.sentence) << row.name;
        EXPECT_TRUE(live.live) << row.name;
        EXPECT_EQ(group_active("600"), row.stored_after) << row.name;
        if (*row.sentence != '\0') ++switches;
        EXPECT_EQ(t.applier->applies, applies_before + switches) << row.name << ": nothing is applied without a change";
    }
}

TEST_F(Bridge, TheLiveFlagOnlyFallsOnADoneActionThatDidNotReachAsterisk) {
    LiveFlag live;
    // Returns whether the action halted. The flag is shared by all the calls below, as it would be
    // by several actions of one request.
    auto run = [&](const ActionArguments& arguments) {
        bool halted = false;
        run_task([&]() -> Task<> {
            OrHalt<std::string> got = co_await run_api_action(*t.state, plugin, "group.add", arguments, live);
            halted = !got;
        });
        return halted;
    };
    EXPECT_FALSE(run({{"group_number", "600"}}));
    EXPECT_TRUE(live.live);
    t.applier->apply_fails_with = "down";
    EXPECT_TRUE(run({{"group_number", "600"}})) << "refused";
    EXPECT_TRUE(live.live) << "a refusal leaves the flag";
    // Group 601 is new, so it is stored and then fails to apply. Where answer_api_action halts
    // with 202, run_api_action returns normally and lowers the flag.
    EXPECT_FALSE(run({{"group_number", "601"}}));
    EXPECT_FALSE(live.live);
    t.applier->apply_fails_with.reset();
    EXPECT_FALSE(run({{"group_number", "602"}}));
    EXPECT_FALSE(live.live) << "once false, false for the request";
}

// One blank is put between two texts that are not empty, and nothing is trimmed: "Stored. " and "
// Off." end up with three blanks between them.
TEST(JoinSentences, JoinsWithOneBlankAndSkipsTheEmpty) {
    const struct {
        const char* first;
        const char* second;
        const char* want;
    } table[] = {
        {"", "", ""},
        {"Done.", "", "Done."},
        {"", "Done.", "Done."},
        {"Stored.", "Switched off.", "Stored. Switched off."},
        {"Stored. ", " Off.", "Stored.   Off."},
    };
    for (const auto& row : table) EXPECT_EQ(join_sentences(row.first, row.second), row.want) << row.first << "|" << row.second;
}

// Both values are passed on untouched, the leading blank of " 600" and the capitals of YES
// included; judging them is left to the action.
TEST(RemoveArguments, AnAbsentConfirmIsTheEmptyText) {
    EXPECT_EQ(remove_arguments("Christmas", std::nullopt), (ActionArguments{{"key", "Christmas"}, {"confirm", ""}}));
    EXPECT_EQ(remove_arguments(" 600", "YES"), (ActionArguments{{"key", " 600"}, {"confirm", "YES"}}));
}

}  // namespace
}  // namespace quolix::api
