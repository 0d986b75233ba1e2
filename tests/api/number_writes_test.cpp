#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/served_api.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;
using web::testing::Reply;

const std::string catch_all_taken =
    R"({"error":"There is already a number any. Change it with PUT, or remove it first.","refused":true})";

struct NumberWrites : testing::ServedApi {
    NumberWrites() { t.database.execute("INSERT INTO endpoints (extension, secret) VALUES ('21', 's'), ('22', 's')"); }
    std::string stored(const std::string& column, const std::string& did) {
        return t.database.first_text("SELECT " + column + "::text FROM inbound_routes WHERE did = '" + did + "'");
    }
    std::string number_count() { return t.database.first_text("SELECT count(*) FROM inbound_routes"); }
};

TEST_F(NumberWrites, TheCatchAllIsMadeOnceAndAPostNeverChangesANumber) {
    const Reply created = send_json("POST", "/api/v1/numbers", "act", R"({"target":"21"})");
    EXPECT_EQ(created.status, 201u);
    EXPECT_EQ(created.body, R"({"said":"Anything not named elsewhere rings 21 now. It keeps the hours of Standard, )"
                            R"(09:00-17:00,mon-fri,*,*; outside them a caller hears the closed announcement. Pick )"
                            R"(another schedule to change that.","result":{"did":"","target":"21",)"
                            R"("announcement":"","priority":0,"schedule":"Standard","active":true}})");

    const int applies = t.applier->applies;
    const Reply again = send_json("POST", "/api/v1/numbers", "act", R"({"target":"22"})");
    EXPECT_EQ(again.status, 422u);
    EXPECT_EQ(again.body, catch_all_taken);

    ASSERT_EQ(send_json("POST", "/api/v1/numbers", "act", R"({"did":"0301","target":"21"})").status, 201u);
    const Reply taken = send_json("POST", "/api/v1/numbers", "act", R"({"did":"0301","target":"22"})");
    EXPECT_EQ(taken.status, 422u);
    EXPECT_EQ(taken.body,
              R"({"error":"There is already a number 0301. Change it with PUT, or remove it first.","refused":true})");
    EXPECT_EQ(stored("target", "0301"), "21");
    EXPECT_EQ(t.applier->applies, applies + 1) << "only the add of 0301 ran";
}

TEST_F(NumberWrites, OfEightCreatesOfOneNumberAtOnceOneIsDoneAndTheOthersAreRefused) {
    constexpr int creates = 8;
    std::vector<Reply> replies(creates);
    std::latch start(creates);
    std::vector<std::thread> clients;
    for (int i = 0; i < creates; ++i) {
        clients.emplace_back([&, i] {
            const std::string body = R"({"did":"0999000","target":")" + std::string(i % 2 == 0 ? "21" : "22") + "\"}";
            start.arrive_and_wait();
            replies[i] = send_json("POST", "/api/v1/numbers", "act", body);
        });
    }
    for (std::thread& client : clients) client.join();

    std::string winner;
    int done = 0;
    for (const Reply& reply : replies) {
        if (reply.status == 201u) {
            ++done;
            winner = Json::parse(reply.body).at("result").at("target");
            continue;
        }
        EXPECT_EQ(reply.status, 422u);
        EXPECT_EQ(reply.body, R"({"error":"There is already a number 0999000. Change it with PUT, or remove it )"
                              R"(first.","refused":true})");
    }
    EXPECT_EQ(done, 1);
    EXPECT_EQ(stored("target", "0999000"), winner) << "the one answered as done is the one stored";
}

TEST_F(NumberWrites, ADidWrittenAnyIsNoNumberAndStoresNoRow) {
    const Reply refused = send_json("POST", "/api/v1/numbers", "act", R"({"did":"any","target":"21"})");
    EXPECT_EQ(refused.status, 422u);
    EXPECT_EQ(refused.body, R"({"error":"any is not a number Asterisk can match. A number arriving from outside is )"
                            R"(digits, or a pattern made of digits, X, Z, N and a full stop.","refused":true})");
    EXPECT_EQ(number_count(), "0");
}

TEST_F(NumberWrites, APriorityGoesAsWrittenForTheActionToJudgeAndASwitchOffJoinsBothSentences) {
    const Reply negative = send_json("POST", "/api/v1/numbers", "act", R"({"did":"0301","target":"21","priority":-1})");
    EXPECT_EQ(negative.status, 422u);
    EXPECT_EQ(negative.body, R"({"error":"Priority is a number from 0 to 10. Most numbers are 0; a higher one is )"
                             R"(served first.","refused":true})");
    EXPECT_EQ(number_count(), "0");

    const Reply created = send_json("POST", "/api/v1/numbers", "act",
                                    R"({"did":"0301","target":"21","priority":7,"active":false})");
    EXPECT_EQ(created.status, 201u);
    const Json body = Json::parse(created.body);
    EXPECT_EQ(body.at("said"), "0301 rings 21 now. It keeps the hours of Standard, "
                               "09:00-17:00,mon-fri,*,*; outside them a caller hears the closed announcement. Pick "
                               "another schedule to change that. That number is switched off. A caller hears the "
                               "announcement and reaches nobody.");
    EXPECT_EQ(body.at("result").at("priority"), 7);
    EXPECT_EQ(body.at("result").at("active"), false);
    EXPECT_EQ(stored("priority", "0301") + " " + stored("is_active", "0301"), "7 false");
}

TEST_F(NumberWrites, AChangeNotLiveAnswers202) {
    t.applier->apply_fails_with = "Asterisk did not answer.";
    const Reply stored_only = send_json("POST", "/api/v1/numbers", "act", R"({"did":"0301","target":"21"})");
    EXPECT_EQ(stored_only.status, 202u);
    const Json body = Json::parse(stored_only.body);
    EXPECT_EQ(body.at("refused"), false);
    EXPECT_EQ(std::string(body.at("error")).rfind("0301 rings 21 now.", 0), 0u);
    EXPECT_EQ(number_count(), "1");
}

TEST_F(NumberWrites, ARemoveFindsTheDidByThePathRule) {
    t.database.execute("INSERT INTO inbound_routes (did, target) VALUES ('', '21'), ('0301', '22')");
    for (const char* path : {"/api/v1/numbers/%200301?confirm=yes", "/api/v1/numbers/Any?confirm=yes"}) {
        const Reply missing = ask("DELETE", path, "act");
        EXPECT_EQ(missing.status, 404u) << path;
    }
    EXPECT_EQ(ask("DELETE", "/api/v1/numbers/%200301?confirm=yes", "act").body,
              R"({"error":"There is no number called  0301.","refused":true})");
    EXPECT_EQ(t.applier->applies, 0);

    const Reply asked = ask("DELETE", "/api/v1/numbers/any", "act");
    EXPECT_EQ(asked.status, 422u) << "without confirm the action asks first";
    EXPECT_EQ(number_count(), "2");

    const Reply removed = ask("DELETE", "/api/v1/numbers/any?confirm=yes", "act");
    EXPECT_EQ(removed.status, 200u);
    EXPECT_EQ(number_count(), "1");
    EXPECT_EQ(stored("target", "0301"), "22");
    EXPECT_EQ(ask("DELETE", "/api/v1/numbers/any?confirm=yes", "act").body,
              R"({"error":"There is no number called any.","refused":true})");
}

TEST_F(NumberWrites, APutChangesANumberAndSwitchesItOnlyWhenAskedForAnotherState) {
    t.database.execute("INSERT INTO inbound_routes (did, target, priority) VALUES ('', '21', 0), ('0301', '21', 3)");
    const Reply off = send_json("PUT", "/api/v1/numbers/0301", "act", R"({"did":"0301","active":false})");
    ASSERT_EQ(off.status, 200u) << off.body;
    const Json body = Json::parse(off.body);
    EXPECT_EQ(body.at("result"), Json({{"did", "0301"},
                                       {"target", "21"},
                                       {"announcement", ""},
                                       {"priority", 3},
                                       {"schedule", "Standard"},
                                       {"active", false}}));
    EXPECT_NE(body.at("said").get<std::string>().find(". "), std::string::npos) << "two sentences joined";
    EXPECT_EQ(stored("is_active", "0301") + " " + stored("priority", "0301"), "false 3");
    EXPECT_EQ(number_count(), "2") << "the body's did is not read";

    const Reply again = send_json("PUT", "/api/v1/numbers/0301", "act", R"({"active":false,"target":"22"})");
    EXPECT_EQ(again.status, 200u);
    EXPECT_EQ(stored("is_active", "0301") + " " + stored("target", "0301"), "false 22") << "no second switch";

    const Reply catch_all = send_json("PUT", "/api/v1/numbers/any", "act", R"({"target":"22"})");
    EXPECT_EQ(catch_all.status, 200u);
    EXPECT_EQ(stored("target", ""), "22");

    const int applies = t.applier->applies;
    EXPECT_EQ(send_json("PUT", "/api/v1/numbers/0399", "act", "{}").body,
              R"({"error":"There is no number called 0399.","refused":true})");
    EXPECT_EQ(send_json("PUT", "/api/v1/numbers/0301", "act", R"({"priority":"1"})").status, 400u);
    EXPECT_EQ(send_json("PUT", "/api/v1/numbers/0301", "read", "{}").status, 403u);
    EXPECT_EQ(t.applier->applies, applies);
}

}  // namespace
}  // namespace quolix::api
