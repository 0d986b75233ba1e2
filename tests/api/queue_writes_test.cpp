/*
 * Sends queue updates, creates and deletes through the served API and checks the answers, the
 * stored rows and, in some tests, how often the applier ran. The fixture seeds one queue with two
 * agents before a test body starts; writes then go out as the plugin "act", and the outcome is
 * read back as the plugin "read" or straight from the database. Many expected sentences and bodies
 * are compared whole, so a changed wording or member order fails here as well as a changed value.
 */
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

// Queue 700 with every setting away from what queue.add gives, and two agents.
constexpr const char* queue_seed_sql = R"sql(
INSERT INTO endpoints (extension, display_name, secret) VALUES ('201', 'A', 's'), ('202', 'B', 's'), ('203', 'C', 's');
INSERT INTO call_queues (number, label, strategy, max_wait, record_calls, announce_position, announce_holdtime,
                         announce_every, offer_callback, service_seconds)
VALUES ('700', 'Sales', 'rrmemory', 120, 'all', true, true, 30, true, 45);
INSERT INTO call_queue_members (queue_number, extension, paused, pause_reason) VALUES ('700', '201', true, 'Lunch'),
       ('700', '202', false, '');
)sql";

struct QueueWrites : testing::ServedApi {
    QueueWrites() { t.database.execute(queue_seed_sql); }
    // The status is not checked here. A refusal parses as JSON too, but it has no "agents" member,
    // so a caller's at("agents") throws on it.
    Json queue(const std::string& number = "700") { return Json::parse(ask("GET", "/api/v1/queues/" + number, "read").body); }
    // string_agg over no rows gives NULL, which coalesce turns into empty text. The query has no
    // filter on the queue, so it speaks for queue 700 just while no other queue has agents.
    std::string agents() {
        return t.database.first_text(
            "SELECT coalesce(string_agg(extension, ',' ORDER BY extension), '') FROM call_queue_members");
    }
};

// The seeded values differ from the add's defaults so that a setting the update forgot to carry
// over shows up as reset. The body names offer_callback alone; 120, 30, 45 and the Lunch pause
// must come back as stored. The two true columns announce_position and announce_holdtime are
// answered as the one word "both".
TEST_F(QueueWrites, AnUpdateSendsEveryKeyWithWhatItLeavesOutAsStored) {
    const Reply updated = send_json("PUT", "/api/v1/queues/700", "act", R"({"offer_callback":false})");
    EXPECT_EQ(updated.status, 200u);
    EXPECT_EQ(updated.body,
              R"({"said":"Queue 700 is changed.","result":{"number":"700","label":"Sales","strategy":"rrmemory",)"
              R"("max_wait":120,"recording":"all","announce":"both","announce_every":30,"offer_callback":false,)"
              R"("service_seconds":45,"agents":[{"extension":"201","signed_in":true,"paused":true,"reason":"Lunch"},)"
              R"({"extension":"202","signed_in":true,"paused":false,"reason":""}],"active":true,"unanswered":""}})");

    // Turns the flag back on together with a second field, so both directions of the switch and a
    // body with two changes are covered.
    const Reply back = send_json("PUT", "/api/v1/queues/700", "act", R"({"offer_callback":true,"label":"Sales 2"})");
    EXPECT_EQ(back.status, 200u);
    EXPECT_EQ(Json::parse(back.body).at("result").at("offer_callback"), true);
    EXPECT_EQ(Json::parse(back.body).at("result").at("label"), "Sales 2");
}

TEST_F(QueueWrites, AnEmptyBodyRunsNothingAndAnAbsentAgentListKeepsTheAgents) {
    const Json before = queue();
    // The applier's counter is taken before the loop and compared after it, so one needless run
    // for one of the three bodies is enough to fail.
    const int applies = t.applier->applies;
    // Three ways of asking for nothing: no members, the queue's own number, and a value equal to
    // the stored one. None of them has "agents", and the comparison with the earlier read shows
    // that 201 and 202 stay in.
    for (const char* body : {"{}", R"({"number":"700"})", R"({"active":true})"}) {
        const Reply same = send_json("PUT", "/api/v1/queues/700", "act", body);
        EXPECT_EQ(same.status, 200u) << body;
        EXPECT_EQ(Json::parse(same.body).at("said"), "Nothing changed: it already is as asked.") << body;
        EXPECT_EQ(Json::parse(same.body).at("result"), before) << body;
    }
    EXPECT_EQ(t.applier->applies, applies) << "no action ran";
}

TEST_F(QueueWrites, AnAgentListReplacesTheAgentsWholeAndThoseWhoStayKeepTheirPause) {
    // Of the seeded 201 and 202, the list drops 202, keeps 201 and adds 203. The sentence names
    // the agents in the order of the request, 203 then 201, while the result lists them by
    // extension. 201 still has its Lunch pause, which deleting all members and inserting the list
    // afresh would lose; 203 starts unpaused.
    const Reply replaced =
        send_json("PUT", "/api/v1/queues/700", "act", R"({"agents":["203","201"],"active":false})");
    EXPECT_EQ(replaced.status, 200u);
    const Json body = Json::parse(replaced.body);
    EXPECT_EQ(body.at("said"), "Queue 700 is switched off. Queue 700 is answered by 203, 201 now.");
    EXPECT_EQ(body.at("result").at("active"), false);
    EXPECT_EQ(body.at("result").at("agents"),
              Json::parse(R"([{"extension":"201","signed_in":true,"paused":true,"reason":"Lunch"},)"
                          R"({"extension":"203","signed_in":true,"paused":false,"reason":""}])"));

    // 202 exists and 999 does not. Had the list been worked through agent by agent, 202 could be
    // in, or 201 and 203 out, before 999 was refused, so the stored agents are checked as well as
    // the answer.
    const Reply unknown = send_json("PUT", "/api/v1/queues/700", "act", R"({"agents":["202","999"]})");
    EXPECT_EQ(unknown.status, 422u);
    EXPECT_EQ(unknown.body,
              R"({"error":"There is no extension 999, so it cannot be put in this list.","refused":true})");
    EXPECT_EQ(agents(), "201,203") << "no agent changed";

    // An empty list is a request to take everybody out, unlike a missing one, which leaves the
    // agents alone.
    const Reply emptied = send_json("PUT", "/api/v1/queues/700", "act", R"({"agents":[]})");
    EXPECT_EQ(emptied.status, 200u);
    EXPECT_EQ(Json::parse(emptied.body).at("said"),
              "Nobody takes calls from queue 700 now, so it stays out of the dial plan until somebody does.");
    EXPECT_EQ(queue().at("agents"), Json::array());
}

TEST_F(QueueWrites, AnUpdateOfNoSuchQueueIsNotFoundAfterTheBodyIsRead) {
    const int applies = t.applier->applies;
    // Keys are matched as text: 0700 is not read as the number 700, and the encoded trailing blank
    // is not trimmed away.
    for (const char* key : {"701", "0700", "700%20"}) {
        const Reply missing = send_json("PUT", std::string("/api/v1/queues/") + key, "act", R"({"label":"x"})");
        EXPECT_EQ(missing.status, 404u) << key;
    }
    EXPECT_EQ(send_json("PUT", "/api/v1/queues/701", "act", R"({"label":"x"})").body,
              R"({"error":"There is no queue called 701.","refused":true})");
    // The queue is missing here too, yet the answer is 400 and not 404, because the text in
    // max_wait is refused before the queue is looked up.
    EXPECT_EQ(send_json("PUT", "/api/v1/queues/701", "act", R"({"max_wait":"x"})").status, 400u);
    EXPECT_EQ(t.applier->applies, applies);
}

TEST_F(QueueWrites, ACreateRunsTheAddThenWhatTheAddDoesNotTake) {
    const Reply bare = send_json("POST", "/api/v1/queues", "act", R"({"number":"710"})");
    EXPECT_EQ(bare.status, 201u);
    const Json body = Json::parse(bare.body);
    // rfind with position 0 can match at the start alone, so this is a prefix test; the rest of
    // the sentence is left open.
    EXPECT_EQ(body.at("said").get<std::string>().rfind("Queue 710 exists with nobody in it", 0), 0u) << bare.body;
    EXPECT_EQ(body.at("result").at("agents"), Json::array());

    // The add does not take every field of this body, so an update follows it. Label Help and
    // max_wait 90 must survive that update, and the sentence must stay the add's own.
    const Reply announced =
        send_json("POST", "/api/v1/queues", "act", R"({"number":"711","label":"Help","max_wait":90,"announce":"both","agents":["203"]})");
    EXPECT_EQ(announced.status, 201u);
    const Json second = Json::parse(announced.body);
    EXPECT_EQ(second.at("said"), "Queue 711 exists and is answered by 203.") << "a create is not spoken of as a change";
    EXPECT_EQ(second.at("result").at("agents").size(), 1u);
    EXPECT_EQ(second.at("result").at("announce"), "both");
    EXPECT_EQ(second.at("result").at("label"), "Help") << "the update carries what the add stored";
    EXPECT_EQ(second.at("result").at("max_wait"), 90);

    // The number is taken, so the add is refused. If the agent list were still applied, 203 would
    // replace the two seeded agents and the count below would be 1.
    const Reply taken = send_json("POST", "/api/v1/queues", "act", R"({"number":"700","agents":["203"]})");
    EXPECT_EQ(taken.status, 422u);
    EXPECT_EQ(queue().at("agents").size(), 2u) << "nothing ran after the refused add";
}

TEST_F(QueueWrites, ADeleteAsksFirst) {
    // Without the confirmation the delete is refused with 422. Giving confirm twice is a malformed
    // request, 400, even though both values agree. The row count after these attempts shows that
    // none of them deleted anything.
    EXPECT_EQ(ask("DELETE", "/api/v1/queues/700", "act").status, 422u);
    EXPECT_EQ(ask("DELETE", "/api/v1/queues/700?confirm=yes&confirm=yes", "act").status, 400u);
    EXPECT_EQ(ask("DELETE", "/api/v1/queues/701?confirm=yes", "act").body,
              R"({"error":"There is no queue called 701.","refused":true})");
    EXPECT_EQ(t.database.first_text("SELECT count(*) FROM call_queues"), "1");
    const Reply removed = ask("DELETE", "/api/v1/queues/700?confirm=yes", "act");
    EXPECT_EQ(removed.status, 200u);
    EXPECT_EQ(t.database.first_text("SELECT count(*) FROM call_queues"), "0");
}

// Requests that put the same agent in at the same moment all end with the agent in: the membership
// actions carry the wanted state, so the second does not take out what the first put in.
TEST_F(QueueWrites, SimultaneousListsThatAgreeEndAsAsked) {
    constexpr int requests = 6;
    // Sized up front so that each thread writes its own element and the vector never reallocates;
    // no lock is needed for that.
    std::vector<unsigned> statuses(requests);
    std::vector<std::thread> senders;
    for (int i = 0; i < requests; ++i) {
        // i is captured by value because the loop goes on changing it while the threads run. The
        // rest is captured by reference, which holds because all threads are joined before the
        // test body ends.
        senders.emplace_back([&, i] {
            statuses[i] = send_json("PUT", "/api/v1/queues/700", "act", R"({"agents":["201","202","203"]})").status;
        });
    }
    // The joins must come before the statuses are read, or the reads would race with the writes.
    for (std::thread& sender : senders) sender.join();
    for (unsigned status : statuses) EXPECT_EQ(status, 200u);
    // The aggregate does not remove duplicates, so a second membership row for 203 would show here
    // as 203 named twice.
    EXPECT_EQ(t.database.first_text("SELECT string_agg(extension, ',' ORDER BY extension) FROM call_queue_members"),
              "201,202,203");
}

}  // namespace
}  // namespace quolix::api
