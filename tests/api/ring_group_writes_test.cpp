#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/served_api.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;
using web::testing::Reply;

struct RingGroupWrites : testing::ServedApi {
    RingGroupWrites() {
        t.database.execute("INSERT INTO endpoints (extension, display_name, secret) VALUES ('201', 'A', 's'), "
                           "('202', 'B', 's')");
    }
    std::string stored(const std::string& sql) { return t.database.first_text(sql); }
    std::string group_count() { return stored("SELECT count(*) FROM ring_groups"); }
};

TEST_F(RingGroupWrites, ACreateWithMembersPutsThemInInTheBodysOrderAndAnswersTheGroupsList) {
    const Reply created = send_json("POST", "/api/v1/groups", "act",
                                    R"({"number":"601","label":"Front","seconds":20,"members":["202","201"]})");
    EXPECT_EQ(created.status, 201u);
    EXPECT_EQ(created.body, R"({"said":"Group 601 exists and rings 202, 201.",)"
                            R"("result":{"number":"601","label":"Front","seconds":20,"recording":"",)"
                            R"("members":["201","202"],"active":true,"unanswered":""}})");
}

TEST_F(RingGroupWrites, OnlyANumberRunsTheAddAloneAndTheRestRunsWhenGiven) {
    const Reply bare = send_json("POST", "/api/v1/groups", "act", R"({"number":"601"})");
    EXPECT_EQ(bare.status, 201u);
    EXPECT_EQ(Json::parse(bare.body).at("said"), "Group 601 exists and rings nobody yet. Put an extension in it.");
    EXPECT_EQ(stored("SELECT seconds::text FROM ring_groups WHERE number = '601'"), "30");

    const Reply full = send_json("POST", "/api/v1/groups", "act",
                                 R"({"number":"602","label":"Back","seconds":15,"recording":"all","active":false})");
    EXPECT_EQ(full.status, 201u);
    const Json body = Json::parse(full.body);
    const std::string said = body.at("said");
    EXPECT_EQ(said.rfind("Group 602 exists and rings nobody yet. Put an extension in it. ", 0), 0u) << said;
    EXPECT_NE(said.find("Group 602 is switched off."), std::string::npos) << said;
    EXPECT_EQ(body.at("result").at("label"), "Back") << "the update carries what the add stored";
    EXPECT_EQ(body.at("result").at("seconds"), 15);
    EXPECT_EQ(body.at("result").at("recording"), "all");
    EXPECT_EQ(body.at("result").at("active"), false);
}

TEST_F(RingGroupWrites, RefusedAndUnreadableCreatesRunNothingFurther) {
    ASSERT_EQ(send_json("POST", "/api/v1/groups", "act", R"({"number":"601"})").status, 201u);
    const Reply taken = send_json("POST", "/api/v1/groups", "act", R"({"number":"601","members":["201"]})");
    EXPECT_EQ(taken.status, 422u);
    EXPECT_EQ(Json::parse(taken.body).at("error").get<std::string>().rfind("601 is already a ring group.", 0), 0u);
    EXPECT_EQ(stored("SELECT count(*) FROM ring_group_members"), "0");

    EXPECT_EQ(send_json("POST", "/api/v1/groups", "act", R"({"number":"602","members":"201"})").status, 400u);
    EXPECT_EQ(ask("POST", "/api/v1/groups", "act", R"({"number":"602"})", {"Content-Type: text/plain"}).status, 400u);
    EXPECT_EQ(group_count(), "1");
}

TEST_F(RingGroupWrites, AGroupStoredButNotLiveIsAnsweredWithoutTheGroup) {
    t.applier->apply_fails_with = "Asterisk did not answer.";
    const Reply created = send_json("POST", "/api/v1/groups", "act", R"({"number":"601","members":["201"]})");
    EXPECT_EQ(created.status, 202u);
    const Json body = Json::parse(created.body);
    EXPECT_EQ(body.at("refused"), false);
    EXPECT_EQ(body.contains("result"), false);
    EXPECT_EQ(stored("SELECT string_agg(extension, ',') FROM ring_group_members"), "201");
}

TEST_F(RingGroupWrites, ADeleteAsksFirstAndRemovesOnlyWithConfirmYes) {
    ASSERT_EQ(send_json("POST", "/api/v1/groups", "act", R"({"number":"601"})").status, 201u);
    const std::string question = R"({"error":"Remove 601 for good? Nothing that pointed at it will point anywhere. )"
                                  R"(Send the request again with the query confirm=yes to remove it.","refused":true})";
    for (const char* query : {"", "?confirm=Yes", "?confirm=", "?confirm=true"}) {
        const Reply asked = ask("DELETE", std::string("/api/v1/groups/601") + query, "act");
        EXPECT_EQ(asked.status, 422u) << query;
        EXPECT_EQ(asked.body, question) << query;
    }
    const Reply twice = ask("DELETE", "/api/v1/groups/601?confirm=yes&confirm=yes", "act");
    EXPECT_EQ(twice.status, 400u);
    EXPECT_EQ(twice.body, R"({"error":"Failed to deserialize query string: duplicate field `confirm`","refused":true})");
    EXPECT_EQ(ask("DELETE", "/api/v1/groups/6010?confirm=yes&confirm=yes", "act").status, 400u)
        << "the query is read before the look-up";
    EXPECT_EQ(group_count(), "1");

    const Reply missing = ask("DELETE", "/api/v1/groups/6010?confirm=yes", "act");
    EXPECT_EQ(missing.status, 404u);
    EXPECT_EQ(missing.body, R"({"error":"There is no group called 6010.","refused":true})");

    const Reply removed = ask("DELETE", "/api/v1/groups/601?confirm=yes", "act");
    EXPECT_EQ(removed.status, 200u);
    EXPECT_EQ(Json::parse(removed.body).size(), 1u);
    EXPECT_EQ(group_count(), "0");
}

TEST_F(RingGroupWrites, APutReplacesTheMembersAndNeverAnswersAListItCouldNotMake) {
    ASSERT_EQ(send_json("POST", "/api/v1/groups", "act", R"({"number":"601","members":["201"]})").status, 201u);
    const Reply replaced = send_json("PUT", "/api/v1/groups/601", "act", R"({"label":"Front","members":["202"]})");
    ASSERT_EQ(replaced.status, 200u) << replaced.body;
    const Json body = Json::parse(replaced.body);
    EXPECT_EQ(body.at("result").at("members"), Json::array({"202"}));
    EXPECT_EQ(body.at("result").at("label"), "Front");
    EXPECT_EQ(stored("SELECT string_agg(extension, ',') FROM ring_group_members"), "202");

    const Reply unknown = send_json("PUT", "/api/v1/groups/601", "act", R"({"members":["201","999"]})");
    EXPECT_EQ(unknown.status, 422u);
    EXPECT_EQ(unknown.body,
              R"({"error":"There is no extension 999, so it cannot be put in this list.","refused":true})");
    EXPECT_EQ(stored("SELECT string_agg(extension, ',') FROM ring_group_members"), "202") << "no member changed";

    const int applies = t.applier->applies;
    EXPECT_EQ(send_json("PUT", "/api/v1/groups/602", "act", R"({"members":["201"]})").body,
              R"({"error":"There is no group called 602.","refused":true})");
    EXPECT_EQ(t.applier->applies, applies);
}

// Where a call nobody answered goes is shown with the group, set by a body that names it and kept
// by one that does not; a way to nothing is refused and leaves the group as it was.
TEST_F(RingGroupWrites, TheWayForACallNobodyAnsweredIsShownSetAndKept) {
    ASSERT_EQ(send_json("POST", "/api/v1/groups", "act", R"({"number":"601","unanswered":"mailbox:202"})").status, 201u);
    ASSERT_EQ(send_json("POST", "/api/v1/groups", "act", R"({"number":"602"})").status, 201u);
    EXPECT_EQ(Json::parse(ask("GET", "/api/v1/groups/601", "read").body).at("unanswered"), "mailbox:202");

    const Reply kept = send_json("PUT", "/api/v1/groups/601", "act", R"({"label":"Front"})");
    EXPECT_EQ(kept.status, 200u) << kept.body;
    EXPECT_EQ(Json::parse(kept.body).at("result").at("unanswered"), "mailbox:202");

    const Reply moved = send_json("PUT", "/api/v1/groups/601", "act", R"({"unanswered":"602"})");
    EXPECT_EQ(moved.status, 200u) << moved.body;
    EXPECT_EQ(Json::parse(moved.body).at("result").at("unanswered"), "602");
    EXPECT_EQ(Json::parse(moved.body).at("result").at("label"), "Front");

    const Reply dangling = send_json("PUT", "/api/v1/groups/601", "act", R"({"unanswered":"699"})");
    EXPECT_EQ(dangling.status, 422u);
    EXPECT_EQ(dangling.body,
              R"({"error":"Nothing answers 699, so a caller sent there reaches nobody.","refused":true})");
    EXPECT_EQ(stored("SELECT unanswered FROM ring_groups WHERE number = '601'"), "602");
}

}  // namespace
}  // namespace quolix::api
