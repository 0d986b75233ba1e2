// A create that races the removal of the same thing, two programs at once against the real
// database: the create's answer is the create's, 201 with the thing it made (for an extension the
// one-time SIP password among its words), whether the removal came before it, while it ran, or
// after it had answered.

#include <latch>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/served_api.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;
using web::testing::Reply;

struct MadeKind {
    const char* name;
    const char* collection;  // where it is created
    const char* body;
    const char* removed;     // its removal, confirmed
    const char* key_field;   // the field of the answer's thing that holds the key
    const char* key;
};

const MadeKind kinds[] = {
    {"ring group", "/api/v1/groups", R"({"number":"60","label":"Sales","seconds":25})",
     "/api/v1/groups/60?confirm=yes", "number", "60"},
    {"extension", "/api/v1/extensions", R"({"extension":"58","display_name":"Front desk"})",
     "/api/v1/extensions/58?confirm=yes", "extension", "58"},
    {"queue", "/api/v1/queues", R"({"number":"81","label":"Support"})", "/api/v1/queues/81?confirm=yes", "number",
     "81"},
};

constexpr int rounds = 40;

using CreateRaces = testing::ServedApi;

TEST_F(CreateRaces, ACreateRacingTheRemovalOfWhatItMakesAnswersWhatItMade) {
    for (const MadeKind& kind : kinds) {
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(std::string(kind.name) + ", round " + std::to_string(round));
            Reply created, removed;
            std::latch start(2);
            std::thread creating([&] {
                start.arrive_and_wait();
                created = send_json("POST", kind.collection, "act", kind.body);
            });
            std::thread removing([&] {
                start.arrive_and_wait();
                removed = ask("DELETE", kind.removed, "act");
            });
            creating.join();
            removing.join();

            ASSERT_EQ(created.status, 201u) << created.body;
            const Json done = Json::parse(created.body);
            EXPECT_EQ(done.at("result").at(kind.key_field), kind.key) << created.body;
            EXPECT_FALSE(done.at("said").get<std::string>().empty()) << created.body;
            // The removal either found nothing yet, or removed what the create had made.
            EXPECT_TRUE(removed.status == 404u || removed.status == 200u) << removed.body;
            // What is left of the round goes before the next one.
            if (removed.status == 404u) EXPECT_EQ(ask("DELETE", kind.removed, "act").status, 200u);
        }
    }
}

}  // namespace
}  // namespace quolix::api
