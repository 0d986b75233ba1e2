// The changes of an incoming number, a menu and a ring group over a scripted backend: the one
// action each body runs with which arguments (the switch, the keys and the members among them, so
// that the action stores them whole), and how each outcome (done, refused, stored but not live) is
// answered.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/menu_writes.hpp"
#include "api/number_writes.hpp"
#include "api/ring_group_writes.hpp"
#include "api/scripted_backend.hpp"
#include "support/run_task.hpp"

namespace quolix::api {
namespace {

using PlainJson = nlohmann::json;
using testing::done_saying;
using testing::refused_saying;
using testing::RunAction;
using testing::ScriptedBackend;
using testing::stored_not_live;

// The name comes back as the caller of each action, which run() below expects.
const web::Plugin crm{.name = "crm", .scopes = {"act"}};

// What a test looks at after one change: the status, the parsed body and the actions that reached
// the backend, in order.
struct UpdateAnswered {
    unsigned status = 0;
    PlainJson body;
    std::vector<RunAction> runs;
};

// Runs one change over the scripted snapshots and outcomes.
template <class Body>
UpdateAnswered change(Task<web::Response> (*write)(ApiBackend&, const web::Plugin&, std::string, Body), std::string key,
                Body body, std::vector<Snapshot> snapshots, std::vector<PressResult> outcomes = {}) {
    // Where a test gives two snapshots, the first is what the change finds and the second what is
    // read after the action. Without outcomes, the test expects that no action runs.
    ScriptedBackend backend;
    backend.snapshots.assign(snapshots.begin(), snapshots.end());
    backend.outcomes.assign(outcomes.begin(), outcomes.end());
    web::Response response;
    // The lambda refers to the locals of this function, which works because the coroutine is run
    // to its end here, before response is read below and before anything goes out of scope.
    quolix::testing::run_task([&]() -> Task<> {
        response = co_await write(backend, crm, std::move(key), std::move(body));
    });
    // parse() throws on text that is not JSON, so an answer with another kind of body fails the
    // test even where only the status is checked.
    return {.status = response.status, .body = PlainJson::parse(response.body), .runs = backend.runs};
}

// The expected counterpart of an entry in backend.runs. Caller, action and arguments are all
// compared, so an argument too many fails as much as one that is absent.
RunAction run(std::string action, ActionArguments arguments) {
    return {.caller = "crm", .action = std::move(action), .arguments = std::move(arguments)};
}

// The catch-all and 0711123456 as stored, both switched on.
Snapshot numbers() {
    Snapshot snapshot;
    // The catch-all has to stay first, since the test without one removes it by erasing the first
    // entry.
    snapshot.inbound.push_back({.did = "", .target = "200", .is_active = true, .schedule = "Standard"});
    snapshot.inbound.push_back({.did = "0711123456",
                                .target = "600",
                                .is_active = true,
                                .announcement = "quolix/welcome",
                                .priority = 5,
                                .schedule = "Standard"});
    return snapshot;
}

// inbound.update as the API sends it: the key and what the body gives, nothing read from the
// snapshot (the action keeps the rest as stored).
ActionArguments inbound_update(std::string key, ActionArguments given = {}) {
    // The key is set last and would replace one in given, so a case lists only the arguments that
    // come from its body.
    given["key"] = std::move(key);
    return given;
}

TEST(NumberChange, EachBodyRunsTheActionsItShouldAndIsAnsweredByTheirOutcomes) {
    struct Case {
        const char* name;
        std::string path;
        NumberBody body;
        std::vector<PressResult> outcomes;
        std::vector<RunAction> want_runs;
        unsigned want_status;
        std::string want_sentence;
    };
    // The scripted outcome decides the answer: done gives 200, a refusal 422, stored but not live
    // 202. Switches are sent as yes and no and numbers as text, so a priority of -1 becomes "-1".
    // An unchanged outcome gets the API's own sentence, without the number that the action names.
    // Unlike a menu or a group, a number runs its update even for an empty body. In the last two
    // cases the number is looked up first, and a 404 leaves the backend without an action.
    const std::vector<Case> cases = {
        {.name = "an empty body runs the update alone, naming nothing but the key",
         .path = "0711123456",
         .body = {},
         .outcomes = {done_saying("Changed.")},
         .want_runs = {run("inbound.update", inbound_update("0711123456"))},
         .want_status = 200,
         .want_sentence = "Changed."},
        {.name = "any is the catch-all, sent with the empty key",
         .path = "any",
         .body = {.target = "201"},
         .outcomes = {done_saying("Changed.")},
         .want_runs = {run("inbound.update", inbound_update("", {{"inbound_target", "201"}}))},
         .want_status = 200,
         .want_sentence = "Changed."},
        {.name = "the body's did is not read",
         .path = "0711123456",
         .body = {.did = "0999"},
         .outcomes = {done_saying("Changed.")},
         .want_runs = {run("inbound.update", inbound_update("0711123456"))},
         .want_status = 200,
         .want_sentence = "Changed."},
        {.name = "active as stored is named all the same: the update judges it in its transaction",
         .path = "0711123456",
         .body = {.active = true},
         .outcomes = {done_saying("Changed.")},
         .want_runs = {run("inbound.update", inbound_update("0711123456", {{"inbound_active", "yes"}}))},
         .want_status = 200,
         .want_sentence = "Changed."},
        {.name = "another active goes with the update",
         .path = "0711123456",
         .body = {.active = false},
         .outcomes = {done_saying("Switched off.")},
         .want_runs = {run("inbound.update", inbound_update("0711123456", {{"inbound_active", "no"}}))},
         .want_status = 200,
         .want_sentence = "Switched off."},
        {.name = "the catch-all's switch goes with its update under the empty key",
         .path = "any",
         .body = {.active = false},
         .outcomes = {done_saying("Switched off.")},
         .want_runs = {run("inbound.update", inbound_update("", {{"inbound_active", "no"}}))},
         .want_status = 200,
         .want_sentence = "Switched off."},
        {.name = "an update that found everything as asked says nothing changed",
         .path = "0711123456",
         .body = {.target = "600"},
         .outcomes = {PressResult{.sentence = "Nothing changed: 0711123456 already is as asked.", .unchanged = true}},
         .want_runs = {run("inbound.update", inbound_update("0711123456", {{"inbound_target", "600"}}))},
         .want_status = 200,
         .want_sentence = "Nothing changed: it already is as asked."},
        {.name = "a negative priority goes with its minus",
         .path = "0711123456",
         .body = {.priority = -1},
         .outcomes = {done_saying("Changed.")},
         .want_runs = {run("inbound.update", inbound_update("0711123456", {{"inbound_priority", "-1"}}))},
         .want_status = 200,
         .want_sentence = "Changed."},
        {.name = "a refused update is answered with its refusal",
         .path = "0711123456",
         .body = {.target = "999", .active = false},
         .outcomes = {refused_saying("No such target.")},
         .want_runs = {run("inbound.update",
                           inbound_update("0711123456", {{"inbound_target", "999"}, {"inbound_active", "no"}}))},
         .want_status = 422,
         .want_sentence = "No such target."},
        {.name = "an update not live answers 202 with its sentence",
         .path = "0711123456",
         .body = {.active = false},
         .outcomes = {stored_not_live("Switched off. It is stored, but Asterisk has not taken it up yet: down")},
         .want_runs = {run("inbound.update", inbound_update("0711123456", {{"inbound_active", "no"}}))},
         .want_status = 202,
         .want_sentence = "Switched off. It is stored, but Asterisk has not taken it up yet: down"},
        {.name = "a number nobody has runs nothing",
         .path = "0711000000",
         .body = {.active = false},
         .outcomes = {},
         .want_runs = {},
         .want_status = 404,
         .want_sentence = "There is no number called 0711000000."},
        {.name = "Any is not the catch-all",
         .path = "Any",
         .body = {},
         .outcomes = {},
         .want_runs = {},
         .want_status = 404,
         .want_sentence = "There is no number called Any."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UpdateAnswered got = change(write_number, c.path, c.body, {numbers()}, c.outcomes);
        // Comparing the whole list also shows that the switch does not go out as a second action
        // of its own.
        EXPECT_EQ(got.runs, c.want_runs);
        EXPECT_EQ(got.status, c.want_status);
        if (c.want_status == 200) {
            EXPECT_EQ(got.body.at("said"), c.want_sentence);
            // The path says any where the stored number has an empty did, and the result shows the
            // number as stored.
            EXPECT_EQ(got.body.at("result").at("did"), c.path == "any" ? "" : c.path) << "the number read again";
        } else {
            // Compared whole, so no result comes along. refused is false for the 202 alone: there
            // the change has been stored, and a client that took it for a refusal would wrongly
            // send it again.
            EXPECT_EQ(got.body, (PlainJson{{"error", c.want_sentence}, {"refused", c.want_status != 202}}));
        }
    }
}

// any stands for the catch-all only while there is one. Without it the answer names the path text,
// as for a number that nobody has.
TEST(NumberChange, WithoutACatchAllAnyIsNotFoundByItsPathText) {
    Snapshot without = numbers();
    without.inbound.erase(without.inbound.begin());
    const UpdateAnswered got = change(write_number, "any", NumberBody{.target = "201"}, {without});
    EXPECT_EQ(got.status, 404u);
    EXPECT_EQ(got.body.at("error"), "There is no number called any.");
    EXPECT_TRUE(got.runs.empty());

    // Here the first read finds the catch-all and the action is done, but the second read no
    // longer has it. With nothing to show as the result, the answer is a 404 although the action
    // ran.
    const UpdateAnswered gone =
        change(write_number, "any", NumberBody{}, {numbers(), without}, {done_saying("Changed.")});
    EXPECT_EQ(gone.status, 404u) << "gone when read again";
    EXPECT_EQ(gone.body.at("error"), "There is no number called any.");
}

// Menu 700 as stored: two keys, switched on.
Snapshot menus() {
    Snapshot snapshot;
    // The stored keys are display texts with an arrow, while the API takes and sends them as a key
    // and its target.
    snapshot.menus.push_back({.number = "700",
                              .label = "Welcome",
                              .announcement = "quolix/welcome",
                              .choices = {"1 → 81", "2 → 600"},
                              .is_active = true});
    return snapshot;
}

// menu.update for menu 700 as the API sends it: the fields the body gives.
ActionArguments menu_update(ActionArguments given) {
    // The cases all change menu 700, so the key is fixed here and a case has no path of its own.
    given["key"] = "700";
    return given;
}

// The sentence is built here because the key is checked before an action runs, so no scripted
// outcome could supply it.
std::string not_a_key(const std::string& key) { return key + " is not a key: a menu key is one of 0 to 9, * or #."; }

// As for numbers, settings, keys and switch travel in a single menu.update. The difference is a
// body that names nothing to change: it runs no action and is answered as unchanged.
TEST(MenuChange, EachBodyRunsTheActionsItShouldAndIsAnsweredByTheirOutcomes) {
    using Keys = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        MenuBody body;
        std::vector<PressResult> outcomes;
        std::vector<RunAction> want_runs;
        unsigned want_status;
        std::string want_sentence;
    };
    // Choices are joined as key=target with commas between them, in the byte order of std::map: #
    // is 23, * is 2a and 1 is 31 in hex, which gives #=700,*=,1=200. Choices that are given but
    // empty send an empty menu_keys and clear the keys, while a body without choices sends no
    // menu_keys at all. Choices equal to the stored ones are sent all the same; it is the action
    // that finds nothing to change.
    const std::vector<Case> cases = {
        {.name = "an empty body runs nothing and says nothing",
         .body = {},
         .outcomes = {},
         .want_runs = {},
         .want_status = 200,
         .want_sentence = "Nothing changed: it already is as asked."},
        {.name = "a label alone sends the label alone",
         .body = {.label = "Front"},
         .outcomes = {done_saying("Changed.")},
         .want_runs = {run("menu.update", menu_update({{"menu_label", "Front"}}))},
         .want_status = 200,
         .want_sentence = "Changed."},
        {.name = "the body's number is not read and runs nothing",
         .body = {.number = "701"},
         .outcomes = {},
         .want_runs = {},
         .want_status = 200,
         .want_sentence = "Nothing changed: it already is as asked."},
        {.name = "active as stored is named all the same",
         .body = {.timeout_target = "200", .active = true},
         .outcomes = {done_saying("Changed.")},
         .want_runs = {run("menu.update", menu_update({{"menu_timeout", "200"}, {"menu_active", "yes"}}))},
         .want_status = 200,
         .want_sentence = "Changed."},
        {.name = "another active goes with the update",
         .body = {.label = "Front", .active = false},
         .outcomes = {done_saying("Changed. Switched off.")},
         .want_runs = {run("menu.update", menu_update({{"menu_label", "Front"}, {"menu_active", "no"}}))},
         .want_status = 200,
         .want_sentence = "Changed. Switched off."},
        {.name = "empty choices clear every key",
         .body = {.choices = Keys{}},
         .outcomes = {done_saying("1 cleared. 2 cleared.")},
         .want_runs = {run("menu.update", menu_update({{"menu_keys", ""}}))},
         .want_status = 200,
         .want_sentence = "1 cleared. 2 cleared."},
        {.name = "the keys go in byte order, a key without a target among them",
         .body = {.choices = Keys{{"1", "200"}, {"#", "700"}, {"*", ""}}},
         .outcomes = {done_saying("A. B. C.")},
         .want_runs = {run("menu.update", menu_update({{"menu_keys", "#=700,*=,1=200"}}))},
         .want_status = 200,
         .want_sentence = "A. B. C."},
        {.name = "the choices as stored say nothing changed",
         .body = {.choices = Keys{{"1", "81"}, {"2", "600"}}},
         .outcomes = {PressResult{.sentence = "Nothing changed: 700 already is as asked.", .unchanged = true}},
         .want_runs = {run("menu.update", menu_update({{"menu_keys", "1=81,2=600"}}))},
         .want_status = 200,
         .want_sentence = "Nothing changed: it already is as asked."},
        {.name = "a refused change is answered with its refusal alone",
         .body = {.label = "Front", .choices = Keys{{"1", "999"}}, .active = false},
         .outcomes = {refused_saying("There is no 999.")},
         .want_runs = {run("menu.update",
                           menu_update({{"menu_label", "Front"}, {"menu_keys", "1=999"}, {"menu_active", "no"}}))},
         .want_status = 422,
         .want_sentence = "There is no 999."},
        {.name = "a change not live answers 202 with its sentence",
         .body = {.choices = Keys{{"1", "81"}}},
         .outcomes = {stored_not_live("2 cleared, not live.")},
         .want_runs = {run("menu.update", menu_update({{"menu_keys", "1=81"}}))},
         .want_status = 202,
         .want_sentence = "2 cleared, not live."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer to an empty body also carries the menu as its result, so the check of the
        // number below holds for the cases without an action too.
        const UpdateAnswered got = change(write_menu, "700", c.body, {menus()}, c.outcomes);
        EXPECT_EQ(got.runs, c.want_runs);
        EXPECT_EQ(got.status, c.want_status);
        if (c.want_status == 200) {
            EXPECT_EQ(got.body.at("said"), c.want_sentence);
            EXPECT_EQ(got.body.at("result").at("number"), "700");
        } else {
            EXPECT_EQ(got.body, (PlainJson{{"error", c.want_sentence}, {"refused", c.want_status != 202}}));
        }
    }
}

TEST(MenuChange, AKeyThatIsNoKeyRunsNothing) {
    // The wrong key comes together with a good one, a label and a switch, so that a change carried
    // out in part would show up as a run.
    for (const char* key : {"10", "", "a"}) {
        SCOPED_TRACE(key);
        const MenuBody body{.label = "Front",
                            .choices = std::map<std::string, std::string>{{"1", "200"}, {key, "200"}},
                            .active = false};
        const UpdateAnswered got = change(write_menu, "700", body, {menus()});
        EXPECT_EQ(got.status, 422u);
        EXPECT_EQ(got.body.at("error"), not_a_key(key));
        EXPECT_TRUE(got.runs.empty()) << "neither the label nor the switch is changed";
    }
}

TEST(MenuChange, AMenuNobodyHasRunsNothing) {
    // The backend knows menu 700 only. The body does name a change, so it is the lookup that keeps
    // the action from running.
    const UpdateAnswered got = change(write_menu, "701", MenuBody{.label = "Front"}, {menus()});
    EXPECT_EQ(got.status, 404u);
    EXPECT_EQ(got.body.at("error"), "There is no menu called 701.");
    EXPECT_TRUE(got.runs.empty());
}

// Group 600 ringing 200 and 201, with extensions 200 to 202.
Snapshot group_with(std::vector<std::string> members) {
    Snapshot snapshot;
    // The extensions are in the snapshot next to the group, with 999 left out on purpose: it is
    // the unknown member in the refusals below.
    for (const char* extension : {"200", "201", "202"}) snapshot.endpoints.push_back({.extension = extension});
    snapshot.groups.push_back(
        {.number = "600", .label = "Sales", .seconds = 20, .members = std::move(members), .is_active = true});
    return snapshot;
}

// group.update for group 600 as the API sends it: the fields the body gives.
RunAction group_update(ActionArguments given) {
    // Returns the complete run, not only its arguments as the helpers for numbers and menus do,
    // since the tests here expect one group.update at most.
    given["key"] = "600";
    return run("group.update", std::move(given));
}

TEST(GroupChange, SettingsTheSwitchAndTheMembersGoInOneAction) {
    // Label and switch go out as two arguments of one action. The members are not part of the
    // body, so they are not sent, and the result shows them as the snapshot has them.
    const UpdateAnswered label = change(write_group, "600", GroupBody{.label = "Front", .active = false},
                                  {group_with({"200", "201"})}, {done_saying("Changed. Off.")});
    EXPECT_EQ(label.status, 200u);
    EXPECT_EQ(label.body.at("said"), "Changed. Off.");
    EXPECT_EQ(label.runs, (std::vector<RunAction>{group_update({{"group_label", "Front"}, {"group_active", "no"}})}));
    EXPECT_EQ(label.body.at("result").at("members"), (PlainJson{"200", "201"}));

    // The members are sent as the full new list, joined with commas, not as what joins or leaves.
    // The second snapshot holds the new list, and finding it in the result shows that the group
    // was read again after the action.
    const UpdateAnswered replaced =
        change(write_group, "600", GroupBody{.members = std::vector<std::string>{"201", "202"}},
               {group_with({"200", "201"}), group_with({"201", "202"})}, {done_saying("Group 600 rings 201, 202 now.")});
    EXPECT_EQ(replaced.status, 200u);
    EXPECT_EQ(replaced.body.at("said"), "Group 600 rings 201, 202 now.");
    EXPECT_EQ(replaced.runs, (std::vector<RunAction>{group_update({{"group_members", "201,202"}})}));
    EXPECT_EQ(replaced.body.at("result").at("members"), (PlainJson{"201", "202"}));

    // An active equal to the stored one is still sent; the action reports it as unchanged, and the
    // sentence is replaced by the API's own, which does not name the group.
    const UpdateAnswered same = change(write_group, "600", GroupBody{.active = true}, {group_with({"200"})},
                                 {PressResult{.sentence = "Nothing changed: 600 already is as asked.", .unchanged = true}});
    EXPECT_EQ(same.status, 200u);
    EXPECT_EQ(same.body.at("said"), "Nothing changed: it already is as asked.");
    EXPECT_EQ(same.runs, (std::vector<RunAction>{group_update({{"group_active", "yes"}})}));

    // The number in the body names no change, even when it equals the one in the path.
    const UpdateAnswered nothing = change(write_group, "600", GroupBody{.number = "600"}, {group_with({"200"})});
    EXPECT_EQ(nothing.status, 200u);
    EXPECT_TRUE(nothing.runs.empty()) << "a body that names nothing to change runs nothing";
}

TEST(GroupChange, ARefusedChangeIsAnsweredWithItsRefusalAlone) {
    // An unknown extension is left to the action: 999 goes out with the rest, and the scripted
    // refusal comes back as the 422. The label and the switch went in the same action, so one
    // refusal covers all three.
    const UpdateAnswered unknown =
        change(write_group, "600",
               GroupBody{.label = "Front", .members = std::vector<std::string>{"201", "999"}, .active = false},
               {group_with({"200"})}, {refused_saying("There is no extension 999, so it cannot be put in this list.")});
    EXPECT_EQ(unknown.status, 422u);
    EXPECT_EQ(unknown.body, (PlainJson{{"error", "There is no extension 999, so it cannot be put in this list."},
                                  {"refused", true}}));
    EXPECT_EQ(unknown.runs, (std::vector<RunAction>{group_update(
                                {{"group_label", "Front"}, {"group_members", "201,999"}, {"group_active", "no"}})}));

    // Members are joined with commas, so 201 and "2,3" would arrive as the three entries 201, 2
    // and 3. That is why this entry is refused before an action runs, with the sentence the action
    // has for an unknown extension.
    const UpdateAnswered not_one =
        change(write_group, "600", GroupBody{.label = "Front", .members = std::vector<std::string>{"201", "2,3"}},
               {group_with({"200"})});
    EXPECT_EQ(not_one.status, 422u);
    EXPECT_EQ(not_one.body.at("error"), "There is no extension 2,3, so it cannot be put in this list.");
    EXPECT_TRUE(not_one.runs.empty()) << "an entry that would read as two runs nothing, not even the label";
}

TEST(GroupChange, AGroupNobodyHasRunsNothing) {
    // 200 is an extension the snapshot knows, so only the unknown group can be the reason for the
    // 404.
    const UpdateAnswered got =
        change(write_group, "601", GroupBody{.label = "Front", .members = std::vector<std::string>{"200"}},
               {group_with({"200"})});
    EXPECT_EQ(got.status, 404u);
    EXPECT_EQ(got.body.at("error"), "There is no group called 601.");
    EXPECT_TRUE(got.runs.empty());
}

TEST(GroupChange, AMemberChangeNotLiveAnswers202) {
    // The second snapshot already has 201 as a member, yet the answer holds no result: a change
    // that is stored but not live is answered with its sentence and refused set to false.
    const UpdateAnswered got = change(write_group, "600", GroupBody{.members = std::vector<std::string>{"200", "201"}},
                                {group_with({"200"}), group_with({"200", "201"})},
                                {stored_not_live("201 is in, not live.")});
    EXPECT_EQ(got.status, 202u);
    EXPECT_EQ(got.body, (PlainJson{{"error", "201 is in, not live."}, {"refused", false}}));
}

}  // namespace
}  // namespace quolix::api
