// The removes and the one-action updates over a scripted backend: what they read, which action they
// send with which arguments, and how each outcome is answered.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/api_backend.hpp"
#include "api/removes.hpp"
#include "api/schedule_person_updates.hpp"
#include "support/run_task.hpp"
#include "web/guards.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;

// One apply_action call, kept as owned strings: caller and action arrive as string views, and the
// tests look at them after the call that passed them has ended.
struct Sent {
    std::string caller;
    std::string action;
    ActionArguments arguments;
};

// Gives the snapshots it holds in turn (the last one again once they are used up) and answers
// every action with `outcome`; counts the reads and keeps every action it was sent.
class ScriptedRoad final : public ApiBackend {
public:
    // Needs at least one snapshot, because read_snapshot takes size() - 1 as its last index. For a
    // backend that holds nothing, pass one empty Snapshot, not an empty list.
    explicit ScriptedRoad(std::vector<Snapshot> snapshots) : snapshots_(std::move(snapshots)) {}

    // The reach is ignored, so these tests do not say which reach a handler asks for.
    Task<Snapshot> read_snapshot(SnapshotReach) override {
        // With two snapshots, reads of 0, 1 and 2 give the indexes 0, 1 and 1. The type is spelled
        // out because reads is an int and size() is not, so std::min could not deduce one type.
        const std::size_t at = std::min<std::size_t>(reads, snapshots_.size() - 1);
        ++reads;
        co_return snapshots_[at];
    }
    // Records the call whatever the outcome is, so a refused action counts as sent too. It changes
    // no snapshot: a test that wants to see a state after the action has to script it as the next
    // snapshot.
    Task<PressResult> apply_action(std::string_view caller, std::string_view action,
                                   const ActionArguments& arguments) override {
        sent.push_back({std::string(caller), std::string(action), arguments});
        co_return outcome;
    }

    // Set before the request is run. Changing only the sentence keeps the outcome a success, which
    // is answered with 200.
    PressResult outcome{.sentence = "Done."};
    int reads = 0;
    std::vector<Sent> sent;

private:
    std::vector<Snapshot> snapshots_;
};

// These two build the outcomes that are no success: the handlers answer a refused one with 422 and
// one that is stored but not live with 202.
PressResult refused_press(std::string sentence) { return {.sentence = std::move(sentence), .refused = true}; }
PressResult not_live_press(std::string sentence) { return {.sentence = std::move(sentence), .live = false}; }

// A request as the router hands it on: the target, the route's path parameter, a JSON body.
web::Request request(const std::string& method, const std::string& target, web::NameValues params,
                     std::optional<std::string> body = std::nullopt) {
    web::HeaderList headers;
    // The content type goes only with a body, so a request made without one also serves as the
    // case of a missing JSON content type.
    if (body) headers.add("Content-Type", "application/json");
    auto made = web::Request::make(method, target, std::move(headers));
    EXPECT_TRUE(made.ok()) << target;
    web::Request request = std::move(made).value();
    request.set_params(std::move(params));
    // The name given here is what the backend must receive as the caller; the first remove test
    // compares it.
    request.attach(web::Plugin{.name = "crm", .scopes = {"act"}});  // as the scope guard leaves it
    if (body) request.set_body(*body);
    return request;
}

// Finds the remove by its id and runs its coroutine to the end. The lambda writes into a local by
// reference, so run_task must have finished before the answer is returned.
web::Response removed(const std::string& id, const web::Request& request, ScriptedRoad& road) {
    const RemoveMember* member = remove_member(id);
    EXPECT_NE(member, nullptr) << id;
    web::Response answer;
    quolix::testing::run_task([&]() -> Task<> { answer = co_await run_remove(*member, request, road); });
    return answer;
}

// Holds one thing for each row of members, under exactly the key that row names. A key changed
// here and not there turns the expected 200 into a 404.
Snapshot one_of_each() {
    Snapshot snapshot;
    snapshot.endpoints.push_back({.extension = "200"});
    snapshot.trunks.push_back({.name = "main"});
    snapshot.outbound.push_back({.pattern = "_0X."});
    snapshot.menus.push_back({.number = "700"});
    snapshot.schedules.push_back({.name = "Standard", .hours = "08:00-17:00,mon-fri,*,*"});
    snapshot.users.push_back({.username = "anna"});
    return snapshot;
}

// One remove as the test sees it: parameter is the name of the path parameter that carries key,
// word is the noun in the not-found sentence, and action is what the backend must be sent.
struct Member {
    const char* id;
    const char* parameter;
    const char* key;
    const char* word;
    const char* action;
};

const Member members[] = {
    {"delete_extension", "extension", "200", "extension", "endpoint.remove"},
    {"delete_trunk", "name", "main", "trunk", "trunk.remove"},
    {"delete_route", "pattern", "_0X.", "route", "outbound.remove"},
    {"delete_menu", "number", "700", "menu", "menu.remove"},
    {"delete_schedule", "name", "Standard", "schedule", "schedule.remove"},
    {"delete_person", "username", "anna", "person", "user.remove"},
};

TEST(RemoveOverARoad, EachMemberRunsItsActionWithTheKeyAndTheConfirmationAsGiven) {
    for (const Member& m : members) {
        SCOPED_TRACE(m.id);
        ScriptedRoad road({one_of_each()});
        // The sentence is made from the key, so the body can only match if the answer passes on
        // what the backend said.
        road.outcome.sentence = std::string(m.key) + " is removed.";
        const web::Response done = removed(m.id, request("DELETE", "/x?confirm=yes", {{m.parameter, m.key}}), road);
        EXPECT_EQ(done.status, 200u);
        EXPECT_EQ(done.headers.get("content-type"), "application/json");
        // Bodies are compared as text, which works because ordered_json keeps the keys in the
        // order they are written here.
        EXPECT_EQ(done.body, Json({{"said", std::string(m.key) + " is removed."}}).dump());
        // An assertion that ends the test, because the lines below index the first element.
        ASSERT_EQ(road.sent.size(), 1u);
        EXPECT_EQ(road.sent[0].action, m.action);
        EXPECT_EQ(road.sent[0].caller, "crm");
        EXPECT_EQ(road.sent[0].arguments, (ActionArguments{{"key", m.key}, {"confirm", "yes"}}));
        EXPECT_EQ(road.reads, 1) << "a remove reads nothing back";

        // One snapshot with nothing in it: the key is looked up there first, so the 404 comes
        // without any action being sent.
        ScriptedRoad empty({Snapshot{}});
        const web::Response missing = removed(m.id, request("DELETE", "/x?confirm=yes", {{m.parameter, m.key}}), empty);
        EXPECT_EQ(missing.status, 404u);
        EXPECT_EQ(missing.body, Json({{"error", fmt::format("There is no {} called {}.", m.word, m.key)},
                                      {"refused", true}})
                                    .dump());
        EXPECT_TRUE(empty.sent.empty());
    }
}

TEST(RemoveOverARoad, AnythingButConfirmYesIsAskedBackWithA422AndRemovesNothing) {
    // Near misses of the one accepted value: no value, an empty one, other case, a shortened word,
    // another parameter, and a leading space in percent encoding. Neither trimming nor folding of
    // case may turn one of them into a yes.
    const char* const queries[] = {"", "?confirm", "?confirm=", "?confirm=Yes", "?confirm=YES",
                                   "?confirm=y", "?other=yes", "?confirm=%20yes"};
    for (const char* query : queries) {
        SCOPED_TRACE(query);
        ScriptedRoad road({one_of_each()});
        const web::Response asked =
            removed("delete_trunk", request("DELETE", std::string("/x") + query, {{"name", "main"}}), road);
        EXPECT_EQ(asked.status, 422u);
        EXPECT_EQ(asked.body, Json({{"error", "Remove main for good? Nothing that pointed at it will point anywhere. "
                                              "Send the request again with the query confirm=yes to remove it."},
                                    {"refused", true}})
                                  .dump())
            << "a program is asked in a program's words, not told to press a button";
        EXPECT_TRUE(road.sent.empty()) << "nothing is removed without confirm=yes";
    }
}

// The body still uses the key "error" although the change is stored, so a caller has to tell the
// two apart by the status or by "refused", not by the presence of "error".
TEST(RemoveOverARoad, AChangeThatIsNotLiveIsA202ThatIsNoRefusal) {
    ScriptedRoad road({one_of_each()});
    road.outcome = not_live_press("main is removed. It is stored, but Asterisk has not taken it up yet: no answer");
    const web::Response stored = removed("delete_trunk", request("DELETE", "/x?confirm=yes", {{"name", "main"}}), road);
    EXPECT_EQ(stored.status, 202u);
    EXPECT_EQ(stored.body, Json({{"error", road.outcome.sentence}, {"refused", false}}).dump());
}

TEST(RemoveOverARoad, TheKeyIsComparedByteForByte) {
    // Each key differs from "main" only in case or by one space, and set_params puts it in place
    // directly, so nothing before the lookup alters it.
    for (const char* key : {"Main", " main", "main ", "MAIN"}) {
        ScriptedRoad road({one_of_each()});
        const web::Response missing = removed("delete_trunk", request("DELETE", "/x?confirm=yes", {{"name", key}}), road);
        EXPECT_EQ(missing.status, 404u) << key;
        EXPECT_EQ(Json::parse(missing.body).at("error"), std::string("There is no trunk called ") + key + ".");
        EXPECT_TRUE(road.sent.empty()) << key;
    }
}

TEST(RemoveOverARoad, ConfirmGivenTwiceIsRefusedBeforeTheSnapshotIsRead) {
    // An existing and an unknown key get the same 400, which shows that the query is parsed before
    // the lookup. Even two equal values are refused, and with another status than the 422 for a
    // missing confirmation.
    for (const char* key : {"main", "nothing"}) {
        ScriptedRoad road({one_of_each()});
        const web::Response twice =
            removed("delete_trunk", request("DELETE", "/x?confirm=yes&confirm=yes", {{"name", key}}), road);
        EXPECT_EQ(twice.status, 400u);
        EXPECT_EQ(twice.body, R"({"error":"Failed to deserialize query string: duplicate field `confirm`","refused":true})");
        EXPECT_EQ(road.reads, 0);
        EXPECT_TRUE(road.sent.empty());
    }
}

// The one-action updates.

web::Response updated(Task<web::Response> (*run)(const web::Request&, ApiBackend&), const web::Request& request,
                      ScriptedRoad& road) {
    web::Response answer;
    quolix::testing::run_task([&]() -> Task<> { answer = co_await run(request, road); });
    return answer;
}

// The defaults reappear in the result that the update test expects, so a change here has to be
// made there as well.
Snapshot schedules(std::string hours, std::string announcement = "quolix/closed") {
    Snapshot snapshot;
    snapshot.schedules.push_back({.name = "Standard", .hours = std::move(hours), .closed_announcement = std::move(announcement), .closed_target = "200"});
    return snapshot;
}

// Always sends a body and with it the JSON content type; the case without one has to call updated
// directly.
web::Response schedule_put(const std::string& key, const std::string& body, ScriptedRoad& road) {
    return updated(run_update_schedule, request("PUT", "/x", {{"name", key}}, body), road);
}

TEST(ScheduleUpdateOverARoad, OnlyWhatTheBodyGivesIsSentAndTheActionKeepsTheRest) {
    struct Case {
        const char* body;
        const char* hours;
        ActionArguments sent;
    };
    // A null or absent field is left out of the arguments, while an empty string is a value and is
    // sent: in the third row "from" vanishes but "closed_target" goes out empty. A name equal to
    // the key is not sent on. The last row starts from hours without a time span, which must not
    // stop the update.
    const Case cases[] = {
        {"{}", "08:00-17:00,mon-fri,*,*", {{"key", "Standard"}}},
        {R"({"to":"17:30"})", "08:00-17:00,mon-fri,*,*", {{"key", "Standard"}, {"hours_to", "17:30"}}},
        {R"({"name":"Standard","from":null,"closed_target":"","days":"mon-sat","closed_announcement":"quolix/x"})",
         "08:00-17:00,mon-fri,*,*",
         {{"key", "Standard"}, {"hours_days", "mon-sat"}, {"closed_announcement", "quolix/x"}, {"closed_target", ""}}},
        {"{}", "*,mon-fri,*,*", {{"key", "Standard"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The first snapshot is for the lookup, the second stands for the state after the action.
        ScriptedRoad road({schedules(c.hours), schedules("08:00-17:30,mon-fri,*,*")});
        road.outcome.sentence = "Standard is changed.";
        const web::Response answer = schedule_put("Standard", c.body, road);
        EXPECT_EQ(answer.status, 200u);
        ASSERT_EQ(road.sent.size(), 1u);
        EXPECT_EQ(road.sent[0].action, "schedule.update");
        EXPECT_EQ(road.sent[0].arguments, c.sent);
        EXPECT_EQ(road.reads, 2);
        // The result comes from the second read, not from the body: "{}" is answered with "to" as
        // 17:30, and the row that sends mon-sat still gets mon-fri. The stored hours are also
        // split into parts, 08:00-17:30,mon-fri,*,* giving from 08:00, to 17:30 and days mon-fri.
        EXPECT_EQ(answer.body, R"({"said":"Standard is changed.","result":{"name":"Standard",)"
                               R"("hours":"08:00-17:30,mon-fri,*,*","from":"08:00","to":"17:30","days":"mon-fri",)"
                               R"("closed_announcement":"quolix/closed","closed_target":"200"}})");
    }
}

TEST(ScheduleUpdateOverARoad, RefusedOrNotLiveIsAnsweredWithoutReadingAgain) {
    for (const PressResult& outcome : {refused_press("From is not a time."), not_live_press("Standard is changed. It is stored, but Asterisk has not taken it up yet: no answer")}) {
        ScriptedRoad road({schedules("08:00-17:00,mon-fri,*,*")});
        road.outcome = outcome;
        // "x" is no time, yet it reaches the action: the handler leaves that judgement to the
        // backend and answers with the backend's sentence.
        const web::Response answer = schedule_put("Standard", R"({"from":"x"})", road);
        EXPECT_EQ(answer.status, outcome.refused ? 422u : 202u);
        EXPECT_EQ(answer.body, Json({{"error", outcome.sentence}, {"refused", outcome.refused}}).dump());
        EXPECT_EQ(road.reads, 1);
    }
}

TEST(ScheduleUpdateOverARoad, AThingGoneAtTheSecondReadIsNotFound) {
    ScriptedRoad road({schedules("08:00-17:00,mon-fri,*,*"), Snapshot{}});
    const web::Response answer = schedule_put("Standard", "{}", road);
    EXPECT_EQ(answer.status, 404u);
    EXPECT_EQ(answer.body, R"({"error":"There is no schedule called Standard.","refused":true})");
    // The action had already been sent, so a 404 from an update does not prove that nothing was
    // done.
    EXPECT_EQ(road.sent.size(), 1u);
}

TEST(ScheduleUpdateOverARoad, TheBodyIsReadBeforeAnythingIsLookedUp) {
    // A key that exists, one in the wrong case and one that is unknown all give the same 400,
    // since the number 17 where a string belongs is found before any lookup.
    for (const char* key : {"Standard", "standard", "Nowhere"}) {
        ScriptedRoad road({schedules("08:00-17:00,mon-fri,*,*")});
        const web::Response answer = schedule_put(key, R"({"to":17})", road);
        EXPECT_EQ(answer.status, 400u) << key;
        // rfind with position 0 tests for a prefix; what follows the field name in the message is
        // left open.
        EXPECT_EQ(Json::parse(answer.body).at("error").get<std::string>().rfind(
                      "That is not the JSON this takes: Failed to deserialize the JSON body into the target type: to", 0),
                  0u)
            << answer.body;
        EXPECT_EQ(road.reads, 0);
    }
    ScriptedRoad road({schedules("08:00-17:00,mon-fri,*,*")});
    EXPECT_EQ(updated(run_update_schedule, request("PUT", "/x", {{"name", "Standard"}}), road).status, 400u)
        << "without a JSON content type";
    // Has to stand before the next request, which uses the same road and does read a snapshot.
    EXPECT_EQ(road.reads, 0);

    // With a body that can be read, the lookup is reached, and there the case of the key counts.
    const web::Response other_case = schedule_put("standard", "{}", road);
    EXPECT_EQ(other_case.status, 404u);
    EXPECT_EQ(other_case.body, R"({"error":"There is no schedule called standard.","refused":true})");
    EXPECT_TRUE(road.sent.empty());
}

// Without an extension the person has none at all, which is not the same as an empty one.
Snapshot people(std::optional<std::string> extension, bool admin) {
    Snapshot snapshot;
    snapshot.users.push_back({.username = "anna", .is_admin = admin, .extension = std::move(extension)});
    return snapshot;
}

TEST(PersonUpdateOverARoad, OnlyWhatTheBodyGivesIsSent) {
    struct Case {
        const char* body;
        std::optional<std::string> extension;
        bool admin;
        ActionArguments sent;
    };
    // The flag goes out as "yes" or "no", and only if the body gives it: the first row is an
    // administrator, yet "{}" sends the key alone. An extension of "" is sent as an empty
    // argument, while null counts as not given, whether or not the person has an extension.
    const Case cases[] = {
        {"{}", "200", true, {{"key", "anna"}}},
        {R"({"administers":true})", "200", false, {{"key", "anna"}, {"user_admin", "yes"}}},
        {R"({"administers":false,"extension":"201"})", "200", true,
         {{"key", "anna"}, {"user_admin", "no"}, {"user_extension", "201"}}},
        {R"({"extension":""})", "200", false, {{"key", "anna"}, {"user_extension", ""}}},
        {R"({"extension":null})", std::nullopt, false, {{"key", "anna"}}},
        {R"({"username":"anna","extension":null})", "200", false, {{"key", "anna"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // A single snapshot serves every read, so the result cannot show the change; that is why
        // only its username is checked below.
        ScriptedRoad road({people(c.extension, c.admin)});
        road.outcome.sentence = "anna is changed.";
        const web::Response answer = updated(run_update_person, request("PUT", "/x", {{"username", "anna"}}, c.body), road);
        EXPECT_EQ(answer.status, 200u);
        ASSERT_EQ(road.sent.size(), 1u);
        EXPECT_EQ(road.sent[0].action, "user.update");
        EXPECT_EQ(road.sent[0].arguments, c.sent);
        const Json body = Json::parse(answer.body);
        EXPECT_EQ(body.at("said"), "anna is changed.");
        EXPECT_EQ(body.at("result").at("username"), "anna");
    }
    // "Anna" against the stored "anna": usernames are matched with their case, and a miss sends no
    // action.
    ScriptedRoad road({people("200", false)});
    const web::Response missing = updated(run_update_person, request("PUT", "/x", {{"username", "Anna"}}, "{}"), road);
    EXPECT_EQ(missing.status, 404u);
    EXPECT_EQ(missing.body, R"({"error":"There is no person called Anna.","refused":true})");
    EXPECT_TRUE(road.sent.empty());
}

}  // namespace
}  // namespace quolix::api
