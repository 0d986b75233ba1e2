// Changes written outside a transaction, one statement each, when the database does not answer:
// each is a failure that stored nothing, never the action's own refusal naming the connection.

#include <memory>
#include <string>
#include <utility>

#include "actions/numbered_fixture.hpp"

namespace quolix {
namespace {

using nlohmann::json;

// Compared as a whole with each action's sentence, so an answer that added the database's own
// error text would fail.
constexpr const char* nothing_stored = "The database failed, so nothing was stored. Try again in a moment.";

class LoneWrites : public testing::NumberedThings {
protected:
    // From here on the actions run over a pool whose one connection the server has ended.
    void cut_the_pool() {
        // The name comes from the test's own database, so the terminate statement below finds just
        // this second connection. The connections behind `t_.database` and the original client
        // carry other names and stay up.
        const std::string name = "quolix_cut_" + t_.database.name();
        auto cut = DbClient::connect(t_.database.conninfo() + " application_name=" + name);
        ASSERT_TRUE(cut) << cut.error().text();
        // The original client moves into `own_` before the server ends the new one, so the state
        // already runs on the cut client when the connection dies.
        own_ = std::exchange(t_.state->db, std::move(*cut));
        t_.database.execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" +
                            name + "'");
    }
    // Puts the original client back if `cut_the_pool` took it out. `own_` is null when the pool
    // was not cut, and then the state is left alone.
    void TearDown() override {
        if (own_) t_.state->db = std::move(own_);
    }

    std::shared_ptr<DbClient> own_;
};

TEST_F(LoneWrites, ADatabaseThatDoesNotAnswerIsAFailureThatStoredNothing) {
    // The rows reach inserts, updates and deletes: `member_on` yes puts an extension in,
    // `agent_on` no takes one out, and an empty `choice_target` clears a key.
    const struct {
        const char* action;
        json arguments;
    } cases[] = {
        {"queue.update",
         {{"key", "30"}, {"queue_label", "Support"}, {"queue_strategy", "fewestcalls"}, {"queue_wait", "120"},
          {"recording", "none"}, {"queue_announce", "both"}, {"queue_callback", "yes"}}},
        {"group.update", {{"key", "20"}, {"group_label", "Front"}, {"group_seconds", "20"}, {"recording", "all"}}},
        {"endpoint.update", {{"key", "21"}, {"display_name", "Anna"}}},
        {"group.toggle", {{"number", "20"}}},
        {"queue.toggle", {{"number", "30"}}},
        {"menu.toggle", {{"number", "40"}}},
        {"group.member", {{"member_group", "20"}, {"member_extension", "22"}, {"member_on", "yes"}}},
        {"queue.member", {{"agent_queue", "30"}, {"agent_extension", "21"}, {"agent_on", "no"}}},
        {"agent.pause", {{"agent", "30/21"}, {"paused", "yes"}}},
        {"menu.choice", {{"choice_menu", "40"}, {"choice_digit", "1"}, {"choice_target", ""}}},
        {"holiday.toggle", {{"name", "Christmas"}}},
        {"inbound.toggle", {{"did", "+4930123"}}},
        {"announcement.set", {{"closed_announcement", "quolix/welcome"}}},
        {"retention.set", {{"retention_subject", "recordings"}, {"retention_days", "30"}}},
        {"phone.unpair", {{"phone", "1"}, {"confirm", "yes"}}},
        {"callback.drop", {{"callback", "1"}}},
        {"contact.add", {{"number", "+4930123"}, {"name", "Anna"}}},
    };
    // Taken before the cut. The second reading must join the same tables in the same order, as the
    // two texts are compared whole.
    const std::string before = rows_of("call_queues") + rows_of("ring_groups") + rows_of("ring_group_members") +
                               rows_of("call_queue_members") + rows_of("endpoints") + rows_of("menus");
    cut_the_pool();
    // The pool is cut once for all rows, so from the second row on an action meets a pool that has
    // already failed and must still answer the same.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        const ActionOutcome outcome = press(c.action, c.arguments);
        // `refused` alone would also hold for a bad argument; `unavailable` is what tells a
        // failing database from a request that was turned down.
        EXPECT_TRUE(outcome.refused);
        EXPECT_TRUE(outcome.unavailable) << "a database failure, not a refusal of the request";
        EXPECT_EQ(outcome.sentence, nothing_stored);
    }
    EXPECT_EQ(rows_of("call_queues") + rows_of("ring_groups") + rows_of("ring_group_members") +
                  rows_of("call_queue_members") + rows_of("endpoints") + rows_of("menus"),
              before);
}

}  // namespace
}  // namespace quolix
