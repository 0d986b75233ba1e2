#include "api/member_lists.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_task.hpp"
#include "support/test_state.hpp"

namespace quolix::api {
namespace {

using quolix::testing::run_task;
using quolix::testing::TestState;

const web::Plugin plugin{.name = "crm", .scopes = {"act"}};

// Extensions 201 to 204, ring group 601 and queue 700.
constexpr const char* seed_sql = R"sql(
INSERT INTO endpoints (extension, display_name, secret) VALUES ('201', 'A', 's'), ('202', 'B', 's'), ('203', 'C', 's'),
       ('204', 'D', 's');
INSERT INTO ring_groups (number, label) VALUES ('601', 'Front');
INSERT INTO call_queues (number, label) VALUES ('700', 'Sales');
)sql";
// How a failed insert of 202 is said: the database's own words, not a thing that is missing.
const std::string refused_202 = "ERROR:  no 202 CONTEXT:  PL/pgSQL function refuse_202() line 3 at RAISE";

// Refuses every new member 202, as decide refuses a member it cannot put in.
constexpr const char* refuse_202_sql = R"sql(
CREATE FUNCTION refuse_202() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF NEW.extension = '202' THEN RAISE EXCEPTION 'no 202'; END IF;
    RETURN NEW;
END $$;
CREATE TRIGGER refuse_202 BEFORE INSERT ON ring_group_members FOR EACH ROW EXECUTE FUNCTION refuse_202();
CREATE TRIGGER refuse_202 BEFORE INSERT ON call_queue_members FOR EACH ROW EXECUTE FUNCTION refuse_202();
)sql";

struct Synced {
    std::optional<std::string> said;
    std::optional<Halt> halt;
    bool live = true;
};

struct MemberLists : ::testing::Test {
    MemberLists() { t.database.execute(seed_sql); }

    void store(const MemberVocabulary& vocabulary, const std::vector<std::string>& members) {
        const bool group = vocabulary.action == "group.member";
        for (const std::string& member : members) {
            t.database.execute(group ? "INSERT INTO ring_group_members (group_number, extension) VALUES ('601', '" +
                                           member + "')"
                                     : "INSERT INTO call_queue_members (queue_number, extension) VALUES ('700', '" +
                                           member + "')");
        }
    }
    std::vector<std::string> stored(const MemberVocabulary& vocabulary) {
        std::vector<std::string> members;
        run_task([&]() -> Task<> {
            const Snapshot snapshot = co_await read_snapshot(*t.state);
            members = vocabulary.current(vocabulary.action == "group.member" ? "601" : "700", snapshot);
        });
        return members;
    }
    Synced sync(const MemberVocabulary& vocabulary, const std::vector<std::string>& wanted) {
        Synced synced;
        run_task([&]() -> Task<> {
            LiveFlag live;
            StateBackend backend(*t.state);
            const std::string number = vocabulary.action == "group.member" ? "601" : "700";
            OrHalt<std::string> got =
                co_await sync_members(backend, plugin, live, vocabulary, number, wanted, "Before.");
            if (got) synced.said = got.value();
            else synced.halt = got.halt();
            synced.live = live.live;
        });
        return synced;
    }

    TestState t;
};

TEST_F(MemberLists, BringsTheStoredListToTheWantedOne) {
    struct Case {
        const char* name;
        const MemberVocabulary& vocabulary;
        std::vector<std::string> stored;
        std::vector<std::string> wanted;
        bool refuse_202 = false;
        std::optional<std::string> apply_fails_with;
        unsigned status;  // 0: done
        std::string said;
        std::vector<std::string> after;
        int applies;
        bool live = true;
    };
    const std::vector<Case> cases = {
        {.name = "in first, then out, the common member untouched",
         .vocabulary = group_members, .stored = {"202", "203"}, .wanted = {"201", "202"},
         .status = 0, .said = "Before. 201 rings with group 601 now. 203 is out of group 601.",
         .after = {"201", "202"}, .applies = 2},
        {.name = "an empty list takes every member out in the group's order",
         .vocabulary = group_members, .stored = {"203", "202"}, .wanted = {},
         .status = 0, .said = "Before. 202 is out of group 601. 203 is out of group 601.", .after = {}, .applies = 2},
        {.name = "a member listed twice is put in once",
         .vocabulary = group_members, .stored = {}, .wanted = {"201", "201"},
         .status = 0, .said = "Before. 201 rings with group 601 now.", .after = {"201"}, .applies = 1},
        {.name = "the list as it is runs nothing",
         .vocabulary = group_members, .stored = {"201", "202"}, .wanted = {"202", "201"},
         .status = 0, .said = "Before.", .after = {"201", "202"}, .applies = 0},
        {.name = "no such extension runs no action",
         .vocabulary = group_members, .stored = {"203"}, .wanted = {"201", "999"},
         .status = 422, .said = "Before. There is no extension 999, so it cannot be put in this list.",
         .after = {"203"}, .applies = 0},
        {.name = "a refused addition takes nothing out",
         .vocabulary = group_members, .stored = {"203"}, .wanted = {"201", "202"}, .refuse_202 = true,
         .status = 422,
         .said = "Before. 201 rings with group 601 now. Could not change group 601: " + refused_202,
         .after = {"201", "203"}, .applies = 1},
        {.name = "queue agents in and out",
         .vocabulary = queue_agents, .stored = {"202", "203"}, .wanted = {"204", "202"},
         .status = 0,
         .said = "Before. 204 takes calls from queue 700 now. 203 no longer takes calls from queue 700.",
         .after = {"202", "204"}, .applies = 2},
        {.name = "a refused agent takes nothing out",
         .vocabulary = queue_agents, .stored = {"203"}, .wanted = {"202"}, .refuse_202 = true,
         .status = 422, .said = "Before. Could not change queue 700: " + refused_202, .after = {"203"},
         .applies = 0},
        {.name = "stored but not live clears the live flag and goes on",
         .vocabulary = queue_agents, .stored = {"203"}, .wanted = {"201"}, .apply_fails_with = "Asterisk is away.",
         .status = 0,
         .said = "Before. 201 takes calls from queue 700 now. It is stored, but the phones do not have it yet: "
                 "Asterisk is away. 203 no longer takes calls from queue 700. It is stored, but the phones do not "
                 "have it yet: Asterisk is away.",
         .after = {"201"}, .applies = 2, .live = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.database.execute("DELETE FROM ring_group_members; DELETE FROM call_queue_members;"
                           "DROP TRIGGER IF EXISTS refuse_202 ON ring_group_members;"
                           "DROP TRIGGER IF EXISTS refuse_202 ON call_queue_members;"
                           "DROP FUNCTION IF EXISTS refuse_202();");
        if (c.refuse_202) t.database.execute(refuse_202_sql);
        store(c.vocabulary, c.stored);
        t.applier->apply_fails_with = c.apply_fails_with;
        const int applies = t.applier->applies;

        const Synced synced = sync(c.vocabulary, c.wanted);
        if (c.status == 0) {
            EXPECT_EQ(synced.said, c.said);
            EXPECT_FALSE(synced.halt);
        } else {
            ASSERT_TRUE(synced.halt);
            EXPECT_EQ(synced.halt->status, c.status);
            EXPECT_EQ(synced.halt->sentence, c.said);
        }
        EXPECT_EQ(synced.live, c.live);
        std::vector<std::string> after = stored(c.vocabulary);
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(t.applier->applies - applies, c.applies) << "membership actions that were done";
    }
}

TEST_F(MemberLists, CurrentListsFollowTheSnapshotsOrderAndNameNothingForAnUnknownNumber) {
    t.database.execute("INSERT INTO ring_group_members (group_number, extension, position) VALUES ('601', '203', 1), "
                       "('601', '201', 2);"
                       "INSERT INTO call_queue_members (queue_number, extension) VALUES ('700', '204'), ('700', '202')");
    run_task([&]() -> Task<> {
        const Snapshot snapshot = co_await read_snapshot(*t.state);
        EXPECT_EQ(current_group_members("601", snapshot), (std::vector<std::string>{"203", "201"}));
        EXPECT_EQ(current_queue_agents("700", snapshot), (std::vector<std::string>{"202", "204"}));
        EXPECT_TRUE(current_group_members("700", snapshot).empty());
        EXPECT_TRUE(current_queue_agents("70", snapshot).empty());
    });
}

}  // namespace
}  // namespace quolix::api
