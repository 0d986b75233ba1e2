// The two kinds of member list the API writes, a ring group's members and a queue's agents, held
// to one rule: a list goes in whole or not at all, also when one of its extensions is removed at
// the same moment, and a create naming an extension that is not there stores nothing.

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

// One kind of list: where it is written, under which member of the body, and where it is stored.
struct ListKind {
    const char* name;
    const char* collection;  // the path that creates one
    const char* stored;      // "/api/v1/…/{number}" of the one the fixture holds
    const char* member;      // the body's list
    const char* table;
    const char* owner;       // the table's column naming the group or queue
    const char* number;      // the one the fixture holds, with 201 in it
};

const ListKind list_kinds[] = {
    {"ring group", "/api/v1/groups", "/api/v1/groups/601", "members", "ring_group_members", "group_number", "601"},
    {"queue", "/api/v1/queues", "/api/v1/queues/700", "agents", "call_queue_members", "queue_number", "700"},
};

struct MemberListRaces : testing::ServedApi {
    MemberListRaces() {
        t.database.execute(R"sql(
INSERT INTO endpoints (extension, display_name, secret) VALUES ('201', 'A', 's'), ('202', 'B', 's');
INSERT INTO ring_groups (number) VALUES ('601');
INSERT INTO call_queues (number) VALUES ('700');
)sql");
    }
    std::string stored(const std::string& sql) { return t.database.first_text(sql); }
    std::string list_of(const ListKind& kind, const std::string& number) {
        return stored(std::string("SELECT coalesce(string_agg(extension, ',' ORDER BY extension), '') FROM ") +
                      kind.table + " WHERE " + kind.owner + " = '" + number + "'");
    }
};

TEST_F(MemberListRaces, ACreateNamingAnExtensionThatIsNotThereStoresNeitherTheThingNorItsList) {
    for (const ListKind& kind : list_kinds) {
        SCOPED_TRACE(kind.name);
        const Reply refused =
            send_json("POST", kind.collection, "act", Json{{"number", "612"}, {kind.member, {"202", "999"}}}.dump());
        EXPECT_EQ(refused.status, 422u);
        EXPECT_EQ(refused.body,
                  R"({"error":"There is no extension 999, so it cannot be put in this list.","refused":true})");
        EXPECT_EQ(ask("GET", std::string(kind.collection) + "/612", "read").status, 404u);
        EXPECT_EQ(list_of(kind, "612"), "") << "nothing stored";
    }
}

TEST_F(MemberListRaces, AListPutRacingTheRemovalOfOneOfItsExtensionsIsWholeOrNothing) {
    std::vector<std::string> wanted;
    for (int extension = 300; extension < 340; ++extension) wanted.push_back(std::to_string(extension));
    const std::string gone = wanted.back();
    for (const ListKind& kind : list_kinds) {
        const std::string body = Json{{kind.member, wanted}}.dump();
        for (int round = 0; round < 24; ++round) {
            SCOPED_TRACE(std::string(kind.name) + ", round " + std::to_string(round));
            t.database.execute(std::string("DELETE FROM ") + kind.table + "; INSERT INTO " + kind.table + " (" +
                               kind.owner + ", extension) VALUES ('" + kind.number +
                               "', '201'); INSERT INTO endpoints (extension, secret) SELECT g::text, 's' FROM "
                               "generate_series(300, 339) g ON CONFLICT DO NOTHING");
            Reply put, removed;
            std::latch start(2);
            std::thread putting([&] {
                start.arrive_and_wait();
                put = send_json("PUT", kind.stored, "act", body);
            });
            std::thread removing([&] {
                start.arrive_and_wait();
                removed = ask("DELETE", "/api/v1/extensions/" + gone + "?confirm=yes", "act");
            });
            putting.join();
            removing.join();
            // The removal is refused for an extension that is in a list, and goes through for one
            // that is not yet.
            ASSERT_TRUE(removed.status == 200u || removed.status == 422u) << removed.body;
            const bool removed_first = removed.status == 200u;
            // The removal's check runs under the lock the list takes: it never takes out a member
            // of a list that was stored whole.
            EXPECT_FALSE(removed_first && put.status == 200u) << put.body;

            std::string whole;
            for (const std::string& extension : wanted) {
                if (extension == gone && removed_first) continue;
                whole += (whole.empty() ? "" : ",") + extension;
            }
            if (put.status == 200u) {
                EXPECT_EQ(list_of(kind, kind.number), whole) << "the whole list went in";
            } else {
                EXPECT_EQ(put.status, 422u) << put.body;
                EXPECT_EQ(list_of(kind, kind.number), "201") << "a refused list changed nothing: " << put.body;
            }
        }
    }
}

}  // namespace
}  // namespace quolix::api
