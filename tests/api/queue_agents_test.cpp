/*
 * Adds, pauses and removes the agents of a call queue through the HTTP API and checks the status,
 * the sentence and what the database holds afterwards. The fixture seeds one queue with one agent;
 * a test then sends requests and reads the member table to see whether the answer was true. What
 * Asterisk does is steered through shared state: the applier counts applies and can be told to
 * fail, and a fake manager answers the pauses once the served state points at it. One test calls
 * the lookup of an agent directly, and the last sends the same change from several threads at
 * once.
 */
#include "api/queue_agents.hpp"

#include <latch>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/served_api.hpp"
#include "support/fake_manager.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;
using web::testing::Reply;

// Queue 700 with agent 201; extension 202 is in no queue.
constexpr const char* agents_seed_sql = R"sql(
INSERT INTO endpoints (extension, display_name, secret) VALUES ('201', 'A', 's'), ('202', 'B', 's');
INSERT INTO call_queues (number, label) VALUES ('700', 'Sales');
INSERT INTO call_queue_members (queue_number, extension) VALUES ('700', '201');
)sql";

struct QueueAgents : testing::ServedApi {
    QueueAgents() { t.database.execute(agents_seed_sql); }
    // The extensions in all queues, sorted and joined by commas, such as "201,202". string_agg
    // over no rows gives NULL, which coalesce turns into an empty string, so an empty table
    // compares as "".
    std::string agents() {
        return t.database.first_text(
            "SELECT coalesce(string_agg(extension, ',' ORDER BY extension), '') FROM call_queue_members");
    }
};

TEST_F(QueueAgents, AnAgentAlreadyInIsRefusedWithoutAnAction) {
    const Reply already = send_json("POST", "/api/v1/queues/700/agents", "act", R"({"extension":"201"})");
    EXPECT_EQ(already.status, 422u);
    EXPECT_EQ(already.body, R"({"error":"201 takes calls from queue 700 already.","refused":true})");
    // No apply and an unchanged member list together show that the request was answered from what
    // is stored, without touching the dial plan.
    EXPECT_EQ(t.applier->applies, 0);
    EXPECT_EQ(agents(), "201") << "the membership was not turned over";
}

TEST_F(QueueAgents, AddingAnswersTheQueueOrWhatStandsInTheWay) {
    const Reply added = send_json("POST", "/api/v1/queues/700/agents", "act", R"({"extension":"202"})");
    EXPECT_EQ(added.status, 201u);
    const Json body = Json::parse(added.body);
    EXPECT_EQ(body.at("said"), "202 takes calls from queue 700 now.");
    // The result is the whole queue and not the agent, so the new count of two includes the seeded
    // 201.
    EXPECT_EQ(body.at("result").at("number"), "700");
    EXPECT_EQ(body.at("result").at("agents").size(), 2u);

    // A missing extension comes from the body and is a 422; the missing queue below comes from the
    // path and is a 404.
    const Reply no_extension = send_json("POST", "/api/v1/queues/700/agents", "act", R"({"extension":"299"})");
    EXPECT_EQ(no_extension.status, 422u);
    EXPECT_EQ(no_extension.body, R"({"error":"Either queue 700 or extension 299 does not exist.","refused":true})");

    const Reply no_queue = send_json("POST", "/api/v1/queues/701/agents", "act", R"({"extension":"202"})");
    EXPECT_EQ(no_queue.status, 404u);
    EXPECT_EQ(no_queue.body, R"({"error":"There is no queue called 701.","refused":true})");

    const Reply empty = send_json("POST", "/api/v1/queues/701/agents", "act", "{}");
    EXPECT_EQ(empty.status, 400u) << "the body is read before the queue is looked up";
    EXPECT_EQ(Json::parse(empty.body).at("error").get<std::string>().rfind("That is not the JSON this takes: ", 0), 0u);
    // The three refused requests left the list as the first one made it.
    EXPECT_EQ(agents(), "201,202");
}

TEST_F(QueueAgents, PausingAnswersTheAgent) {
    quolix::testing::FakeManager asterisk;
    asterisk.on("QueuePause", quolix::testing::FakeManager::success());
    // The served state has to point at the fake manager before the first pause is sent, as the
    // pause goes out over this connection.
    t.state->ami = {asterisk.address(), asterisk.username(), asterisk.secret()};
    const Reply paused = send_json("PUT", "/api/v1/queues/700/agents/201", "act", R"({"paused":true})");
    EXPECT_EQ(paused.status, 200u);
    const Json body = Json::parse(paused.body);
    // With no reason sent, the result holds an empty string and not null.
    EXPECT_EQ(body.at("result"), Json::parse(R"({"extension":"201","signed_in":true,"paused":true,"reason":""})"));
    EXPECT_FALSE(body.at("said").get<std::string>().empty());

    const Reply with_reason = send_json("PUT", "/api/v1/queues/700/agents/201", "act", R"({"paused":true,"reason":"Lunch"})");
    EXPECT_EQ(with_reason.status, 200u) << "asking for the state the agent is in runs the action all the same";
    EXPECT_EQ(Json::parse(with_reason.body).at("result").at("reason"), "Lunch");

    // The answer and the read say the reason as stored, a semicolon and all.
    const Reply with_semicolon =
        send_json("PUT", "/api/v1/queues/700/agents/201", "act", R"({"paused":true,"reason":"lunch;break"})");
    EXPECT_EQ(Json::parse(with_semicolon.body).at("result").at("reason"), "lunch;break");

    // A reason may come along when the pause is taken off; the request is still accepted.
    const Reply back = send_json("PUT", "/api/v1/queues/700/agents/201", "act", R"({"paused":false,"reason":"x"})");
    EXPECT_EQ(back.status, 200u);
    EXPECT_EQ(Json::parse(back.body).at("result").at("paused"), false);

    // 202 exists as an extension but is not in queue 700, so it is the agent that is not found,
    // not the extension.
    EXPECT_EQ(send_json("PUT", "/api/v1/queues/700/agents/202", "act", R"({"paused":true})").body,
              R"({"error":"There is no agent in queue 700 called 202.","refused":true})");
    EXPECT_EQ(send_json("PUT", "/api/v1/queues/701/agents/201", "act", R"({"paused":true})").status, 404u);
    // Both the queue and the required paused are missing. The 400 shows that the body is judged
    // before the queue is looked up.
    EXPECT_EQ(send_json("PUT", "/api/v1/queues/701/agents/201", "act", R"({"reason":"x"})").status, 400u);

    // A reason longer than Asterisk keeps is the action's refusal, which the description lists.
    const Reply too_long = send_json("PUT", "/api/v1/queues/700/agents/201", "act",
                                     R"({"paused":true,"reason":")" + std::string(100, 'x') + R"("})");
    EXPECT_EQ(too_long.status, 422u) << too_long.body;
}

TEST_F(QueueAgents, RemovingSignsTheAgentOutAndIsJudgedByWhatIsStored) {
    EXPECT_EQ(ask("DELETE", "/api/v1/queues/700/agents/202", "act").body,
              R"({"error":"There is no agent in queue 700 called 202.","refused":true})");
    EXPECT_EQ(ask("DELETE", "/api/v1/queues/701/agents/201", "act").status, 404u);
    // Neither refusal went as far as applying anything.
    EXPECT_EQ(t.applier->applies, 0);

    // A removal the database refuses leaves the agent in: 422 with the action's sentence.
    t.database.execute("CREATE FUNCTION keep_agents() RETURNS trigger LANGUAGE plpgsql AS $$ "
                       "BEGIN RAISE EXCEPTION 'kept'; END $$;"
                       "CREATE TRIGGER keep_agents BEFORE DELETE ON call_queue_members "
                       "FOR EACH ROW EXECUTE FUNCTION keep_agents();");
    const Reply kept = ask("DELETE", "/api/v1/queues/700/agents/201", "act");
    EXPECT_EQ(kept.status, 422u);
    // The action's sentence goes on with the cause, so only its beginning is compared.
    EXPECT_EQ(Json::parse(kept.body).at("error").get<std::string>().rfind("Could not change queue 700: ", 0), 0u)
        << kept.body;
    EXPECT_EQ(agents(), "201");
    // With the trigger gone, the very same request goes through below, so the trigger alone was
    // what kept the agent in. The function stays behind, but nothing calls it.
    t.database.execute("DROP TRIGGER keep_agents ON call_queue_members");

    const Reply removed = ask("DELETE", "/api/v1/queues/700/agents/201", "act");
    EXPECT_EQ(removed.status, 200u);
    // The queue itself stays and is answered with an empty list of agents.
    EXPECT_EQ(removed.body, R"({"said":"201 no longer takes calls from queue 700.","result":{"number":"700",)"
                            R"("label":"Sales","strategy":"ringall","max_wait":0,"recording":"","announce":"no",)"
                            R"("announce_every":60,"offer_callback":false,"service_seconds":20,"agents":[],"active":true,"unanswered":""}})");
    EXPECT_EQ(agents(), "");
}

TEST_F(QueueAgents, ChangesStoredButNotLiveAnswer202) {
    // From here on a change is stored while its apply fails, until the field is set to something
    // else.
    t.applier->apply_fails_with = "Asterisk did not answer.";
    const Reply added = send_json("POST", "/api/v1/queues/700/agents", "act", R"({"extension":"202"})");
    EXPECT_EQ(added.status, 202u);
    // The sentence stands under error although the change is stored. A client tells this from a
    // refusal by refused being false and by the 202.
    EXPECT_EQ(added.body, R"({"error":"202 takes calls from queue 700 now. It is stored, but Asterisk has not taken )"
                          R"(it up yet: Asterisk did not answer.","refused":false})");
    const Reply removed = ask("DELETE", "/api/v1/queues/700/agents/201", "act");
    EXPECT_EQ(removed.status, 202u);
    EXPECT_EQ(Json::parse(removed.body).at("refused"), false);
    // Both changes are in the table despite the failed applies: 202 went in and 201 went out.
    EXPECT_EQ(agents(), "202");

    // A pause Asterisk could not be told is stored, and answered as such.
    quolix::testing::FakeManager asterisk;
    asterisk.on("QueuePause", quolix::testing::FakeManager::error("Interface not found"));
    t.state->ami = {asterisk.address(), asterisk.username(), asterisk.secret()};
    // This is agent 202, since 201 was removed above.
    const Reply paused = send_json("PUT", "/api/v1/queues/700/agents/202", "act", R"({"paused":true})");
    EXPECT_EQ(paused.status, 202u);
    EXPECT_EQ(paused.body, R"({"error":"202 is paused in queue 700. It is stored, but Asterisk's queue does not know )"
                           R"(it yet: asterisk did not pause the agent: Message: Interface not found.","refused":false})");
    // The cast to text spells the value out as "true", where a plain boolean comes from PostgreSQL
    // as "t".
    EXPECT_EQ(t.database.first_text("SELECT paused::text FROM call_queue_members WHERE extension = '202'"), "true");
}

TEST_F(QueueAgents, FindAgentNamesTheQueueOrTheAgentThatIsMissing) {
    // The lookup needs no database: it searches the snapshot it is given, so one queue with one
    // agent is enough.
    QueueRecord queue{.number = "700"};
    queue.members.push_back({.extension = "201", .signed_in = true, .paused = true, .pause_reason = "Lunch"});
    Snapshot queues;
    queues.queues.push_back(queue);
    const OrHalt<Agent> found = find_agent(queues, "700", "201");
    ASSERT_TRUE(found);
    EXPECT_EQ(found.value().reason, "Lunch");
    // Numbers are compared whole and as they stand: 2010 does not match 201, and "700 " with its
    // blank does not match 700. The queue is looked for first, so 701 is named even though 201 is
    // a known agent.
    for (const auto& [number, extension, sentence] :
         {std::tuple{"701", "201", "There is no queue called 701."},
          std::tuple{"700", "2010", "There is no agent in queue 700 called 2010."},
          std::tuple{"700 ", "201", "There is no queue called 700 ."}}) {
        const OrHalt<Agent> missing = find_agent(queues, number, extension);
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.halt().status, 404u);
        EXPECT_EQ(missing.halt().sentence, sentence);
    }
    // The queue is still in the snapshot; only the mark is added. The answer turns from found into
    // a 503 and not a 404, because an unread list cannot prove that something is absent.
    queues.unread.insert(SnapshotPart::queues);
    const OrHalt<Agent> unread = find_agent(queues, "700", "201");
    ASSERT_FALSE(unread) << "a list that could not be read finds nothing, not even what it held";
    EXPECT_EQ(unread.halt().status, 503u);
}

// Eight clients put the same extension in at once, over their own connections: it is in once,
// one answer says it went in, and every other says it is in already (or, for a list, nothing);
// none says that something does not exist.
TEST_F(QueueAgents, TheSameMemberAddedAtOnceIsInOnceAndEveryAnswerSaysSo) {
    t.database.execute("INSERT INTO ring_groups (number) VALUES ('600')");
    constexpr int clients = 8;
    const struct {
        const char* name;
        const char* method;
        const char* target;
        const char* body;
        const char* count_sql;
        std::string now;
        std::string already;
        // How many answers say `now`: one agent goes in once, and one list given whole changes the
        // group; the others find it as they ask and say that nothing changed.
        int said_now = 1;
    } cases[] = {
        {"an agent", "POST", "/api/v1/queues/700/agents", R"({"extension":"202"})",
         "SELECT count(*) FROM call_queue_members WHERE extension = '202'", "202 takes calls from queue 700 now.",
         "202 takes calls from queue 700 already."},
        {"a group's member list", "PUT", "/api/v1/groups/600", R"({"members":["202"]})",
         "SELECT count(*) FROM ring_group_members WHERE extension = '202'", "Group 600 rings 202 now.",
         "Nothing changed: it already is as asked."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The vector has its full size before the threads start, so each thread writes its own
        // element and no lock is needed.
        std::vector<Reply> replies(clients);
        // The latch holds each thread until all eight have arrived, so the requests leave
        // together. Its count has to equal the number of threads: with fewer threads they would
        // wait forever.
        std::latch start(clients);
        std::vector<std::thread> threads;
        for (int i = 0; i < clients; ++i) {
            // i is copied because the loop goes on changing it. The rest is taken by reference,
            // which holds because the threads are joined before these variables go.
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                replies[i] = send_json(c.method, c.target, "act", c.body);
            });
        }
        for (std::thread& thread : threads) thread.join();

        int went_in = 0;
        for (const Reply& reply : replies) {
            const Json body = Json::parse(reply.body);
            // A success carries its sentence under said and a refusal under error.
            const std::string said = body.contains("said") ? body.at("said") : body.at("error");
            // A 404 or a 500 would mean that the race showed through in the answer, whatever its
            // sentence.
            EXPECT_TRUE(reply.status == 200u || reply.status == 201u || reply.status == 422u) << reply.body;
            if (said == c.now) {
                ++went_in;
                EXPECT_LT(reply.status, 300u);
            } else {
                EXPECT_EQ(said, c.already) << reply.status;
            }
        }
        EXPECT_EQ(went_in, c.said_now);
        // One row in the table: the answers could agree and the member still be in twice.
        EXPECT_EQ(t.database.first_text(c.count_sql), "1");
    }
}

}  // namespace
}  // namespace quolix::api
