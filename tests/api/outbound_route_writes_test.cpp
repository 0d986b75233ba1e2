#include "api/outbound_route_writes.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/scripted_backend.hpp"
#include "api/served_api.hpp"
#include "support/run_task.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;
using testing::ScriptedBackend;
using web::testing::Reply;

const web::Plugin route_crm{.name = "crm", .scopes = {"act"}};

TEST(RouteArguments, TheBodyNamesOnlyWhatItGives) {
    struct Case {
        const char* name;
        RouteBody body;
        ActionArguments want;
    };
    const std::vector<Case> cases = {
        {.name = "three fallbacks: the first two are sent",
         .body = {.trunk = "main", .fallbacks = std::vector<std::string>{"a", "b", "c"}},
         .want = {{"route_trunk", "main"}, {"route_fallback_1", "a"}, {"route_fallback_2", "b"}}},
        {.name = "an empty fallback list clears both",
         .body = {.fallbacks = std::vector<std::string>{}},
         .want = {{"route_fallback_1", ""}, {"route_fallback_2", ""}}},
        {.name = "one fallback clears the second",
         .body = {.fallbacks = std::vector<std::string>{"a"}},
         .want = {{"route_fallback_1", "a"}, {"route_fallback_2", ""}}},
        {.name = "a negative position is plain decimal",
         .body = {.position = -5, .strip = 0},
         .want = {{"route_position", "-5"}, {"route_strip", "0"}}},
        {.name = "an empty body names nothing: an update keeps every stored value",
         .body = {.pattern = "_0X.", .shape = "outside", .active = false},
         .want = {}},
        {.name = "an empty text is named, so it clears",
         .body = {.trunk = "other", .caller = "", .position = 2147483647, .prepend = ""},
         .want = {{"route_trunk", "other"}, {"route_caller", ""}, {"route_position", "2147483647"},
                  {"route_prepend", ""}}},
    };
    for (const Case& c : cases) EXPECT_EQ(route_arguments(c.body), c.want) << c.name;
}

OutboundRecord outbound(std::string pattern) {
    return {.pattern = std::move(pattern), .trunk_name = "main", .position = 100, .is_active = true};
}

web::Response create_scripted(ScriptedBackend& backend, const RouteBody& body) {
    web::Response response;
    quolix::testing::run_task([&]() -> Task<> { response = co_await write_new_route(backend, route_crm, body); });
    return response;
}

TEST(CreateRoute, TheNewRouteIsFoundByItsPatternAndABlankAtTheHeadOfTheSentence) {
    Snapshot both;
    both.outbound = {outbound("_0X."), outbound("_0X.1")};
    for (const char* pattern : {"_0X.1", "_0X."}) {
        ScriptedBackend backend;
        backend.snapshots = {both};
        const std::string sentence = std::string(pattern) + " goes out over main at position 100.";
        backend.outcomes = {testing::done_saying(sentence)};
        const web::Response response = create_scripted(backend, {.pattern = pattern, .trunk = "main"});
        EXPECT_EQ(response.status, 201u) << pattern;
        EXPECT_EQ(Json::parse(response.body).at("result").at("pattern"), pattern);
    }

    ScriptedBackend stored;
    stored.snapshots = {both};
    stored.outcomes = {testing::stored_not_live("_0X.1 goes out over main. It is stored, but Asterisk has not taken it up")};
    const web::Response not_live = create_scripted(stored, {.shape = "outside", .trunk = "main"});
    EXPECT_EQ(not_live.status, 202u) << "the wording of a change not yet live starts with the action's own";
    ASSERT_EQ(stored.runs.size(), 1u);
    EXPECT_EQ(stored.runs[0].arguments.at("route_pattern"), "");
    EXPECT_EQ(stored.runs[0].arguments.at("route_shape"), "outside");
}

TEST(CreateRoute, ARouteNotFoundByTheSentenceAnswersTheSentenceAsARefusal) {
    ScriptedBackend backend;
    Snapshot other;
    other.outbound = {outbound("_00X.")};
    backend.snapshots = {other};
    backend.outcomes = {testing::done_saying("_0X. goes out over main at position 100.")};
    const web::Response response = create_scripted(backend, {.shape = "outside", .trunk = "main", .active = false});
    EXPECT_EQ(response.status, 422u);
    EXPECT_EQ(response.body, R"({"error":"_0X. goes out over main at position 100.","refused":true})");
    EXPECT_EQ(backend.runs.size(), 1u) << "no toggle for a route not found";
}

struct RouteWrites : testing::ServedApi {
    RouteWrites() {
        for (const char* name : {"main", "backup", "spare", "third"}) {
            EXPECT_EQ(send_json("POST", "/api/v1/trunks", "act",
                                std::string(R"({"name":")") + name + R"(","host":"h","username":"u","secret":"s"})")
                          .status,
                      201u);
        }
    }
    std::string stored(const std::string& column, const std::string& pattern = "_0X.") {
        return t.database.first_text("SELECT " + column + "::text FROM outbound_routes WHERE pattern = '" + pattern +
                                     "'");
    }
};

TEST_F(RouteWrites, ACreateByShapeStoresTheRouteThatShapeNames) {
    const Reply created = send_json("POST", "/api/v1/routes", "act",
                                    R"({"shape":"outside","trunk":"main","fallbacks":["backup","spare","third"]})");
    EXPECT_EQ(created.status, 201u);
    EXPECT_EQ(created.body,
              R"({"said":"_0X. goes out over main at position 100 now.",)"
              R"("result":{"pattern":"_0X.","trunk":"main","fallbacks":["backup","spare"],"caller":"","position":100,)"
              R"("strip":0,"prepend":"","note":"","active":true}})");
    EXPECT_EQ(stored("fallback_trunks"), "backup,spare");

    const Reply off = send_json("POST", "/api/v1/routes", "act", R"({"pattern":"_00X.","trunk":"main","active":false})");
    EXPECT_EQ(off.status, 201u);
    const Json body = Json::parse(off.body);
    EXPECT_EQ(body.at("said"), "_00X. goes out over main at position 100 now. "
                               "_00X. is switched off and carries no calls now.");
    EXPECT_EQ(body.at("result").at("active"), false);
    EXPECT_EQ(stored("is_active", "_00X."), "false");

    const Reply refused = send_json("POST", "/api/v1/routes", "act", R"({"shape":"outside","trunk":"main"})");
    EXPECT_EQ(refused.status, 422u);
    EXPECT_EQ(refused.body, R"({"error":"Either _0X. already exists, or there is no trunk called main.","refused":true})");
}

TEST_F(RouteWrites, AnUpdateAlwaysRunsKeepsWhatItLeavesOutAndSaysWhenNothingChanged) {
    ASSERT_EQ(send_json("POST", "/api/v1/routes", "act",
                        R"({"shape":"outside","trunk":"main","fallbacks":["backup"],"strip":1,"prepend":"9"})")
                  .status,
              201u);
    const int applies = t.applier->applies;
    const Reply same = send_json("PUT", "/api/v1/routes/_0X.", "act", R"({"pattern":"_0X.","shape":"international"})");
    EXPECT_EQ(same.status, 200u);
    EXPECT_EQ(Json::parse(same.body).at("said"), "Nothing changed: it already is as asked.");
    EXPECT_EQ(t.applier->applies, applies) << "outbound.update found nothing to change, and nothing is applied";
    EXPECT_EQ(stored("fallback_trunks"), "backup");
    EXPECT_EQ(stored("strip") + stored("prepend"), "19");

    const Reply cleared = send_json("PUT", "/api/v1/routes/_0X.", "act", R"({"fallbacks":[],"position":-5})");
    EXPECT_EQ(cleared.status, 200u);
    const Json result = Json::parse(cleared.body).at("result");
    EXPECT_EQ(result.at("fallbacks"), Json::array());
    EXPECT_EQ(result.at("position"), -5);
    EXPECT_EQ(result.at("prepend"), "9");
}

TEST_F(RouteWrites, AnUpdateOfNoSuchRouteIsNotFoundBeforeAnyAction) {
    ASSERT_EQ(send_json("POST", "/api/v1/routes", "act", R"({"shape":"outside","trunk":"main"})").status, 201u);
    const int applies = t.applier->applies;
    for (const char* key : {"_0x.", "_0X.%20", "_00X."}) {
        const Reply missing = send_json("PUT", std::string("/api/v1/routes/") + key, "act", R"({"trunk":"main"})");
        EXPECT_EQ(missing.status, 404u) << key;
        EXPECT_EQ(Json::parse(missing.body).at("error").get<std::string>().rfind("There is no route called ", 0), 0u);
    }
    EXPECT_EQ(send_json("PUT", "/api/v1/routes/_00X.", "act", R"({"position":"1"})").status, 400u)
        << "the body is read first";
    EXPECT_EQ(t.applier->applies, applies);
}

TEST_F(RouteWrites, ARefusedSwitchOnAnUpdateAnswersTheRefusalAndStoresNoFieldEither) {
    ASSERT_EQ(send_json("POST", "/api/v1/routes", "act", R"({"shape":"emergency","trunk":"main"})").status, 201u);
    const Reply refused =
        send_json("PUT", "/api/v1/routes/_11%5B02%5D", "act", R"({"caller":"0301234","active":false})");
    EXPECT_EQ(refused.status, 422u);
    const std::string error = Json::parse(refused.body).at("error");
    EXPECT_EQ(error.rfind("_11[02] stays on: switching it off would leave ", 0), 0u) << error;
    EXPECT_EQ(error.find("now."), std::string::npos) << "the update's sentence is not part of it";
    EXPECT_EQ(stored("caller_id", "_11[02]"), "") << "the caller goes in with the switch or not at all";
    EXPECT_EQ(stored("is_active", "_11[02]"), "true");
}

TEST_F(RouteWrites, AChangeStoredButNotLiveIsAnsweredWithoutTheRoute) {
    t.applier->apply_fails_with = "Asterisk did not answer.";
    const Reply created = send_json("POST", "/api/v1/routes", "act", R"({"shape":"outside","trunk":"main"})");
    EXPECT_EQ(created.status, 202u);
    EXPECT_EQ(created.body, R"({"error":"_0X. goes out over main at position 100 now. It is stored, but Asterisk )"
                            R"(has not taken it up yet: Asterisk did not answer.",)"
                            R"("refused":false})");
    const Reply off = send_json("POST", "/api/v1/routes", "act", R"({"shape":"international","trunk":"main","active":false})");
    EXPECT_EQ(off.status, 202u) << "found by the sentence of a change not yet live";
    EXPECT_EQ(stored("is_active", "_00X."), "false");
    const Reply updated = send_json("PUT", "/api/v1/routes/_0X.", "act", R"({"prepend":"0"})");
    EXPECT_EQ(updated.status, 202u);
    EXPECT_FALSE(Json::parse(updated.body).contains("result"));
    EXPECT_EQ(stored("prepend"), "0");
}

}  // namespace
}  // namespace quolix::api
