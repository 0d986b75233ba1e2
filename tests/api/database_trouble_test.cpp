// The database in trouble under the API: a pool that cannot open a second connection, a table the
// service may not read. A create the database did not take is a 503 that stored nothing, one it
// committed is answered as a write that happened whatever the read-back meets, a group comes with its members and a
// queue with its agents or not at all, and a token the database could not check is not told it is unknown.

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include "api/served_api.hpp"
#include "support/run_task.hpp"
#include "support/test_database.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;
using web::testing::Reply;

// The API served over a connection pool of a role of its own, made with `role_options`, which
// may read every table but `unread` (none: every table).
struct OwnRole : testing::ServedApi {
    explicit OwnRole(const std::string& role_options, const std::string& unread) {
        t.database.execute("INSERT INTO endpoints (extension, secret) VALUES ('21', 's')");
        cluster("CREATE ROLE " + role + " LOGIN " + role_options);
        t.database.execute("GRANT USAGE ON SCHEMA public TO " + role +
                           "; GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " + role +
                           "; GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO " + role);
        if (!unread.empty()) t.database.execute("REVOKE SELECT ON " + unread + " FROM " + role);
        auto limited = DbClient::connect(t.database.conninfo() + " user=" + role);
        if (!limited) throw std::runtime_error(limited.error().text());
        own_db = std::exchange(t.state->db, std::move(*limited));
    }
    ~OwnRole() override {
        t.state->db = std::move(own_db);
        t.database.execute("DROP OWNED BY " + role);
        cluster("DROP ROLE " + role);
    }
    static void cluster(const std::string& sql) {
        pqxx::connection connection(quolix::testing::test_cluster_conninfo());
        pqxx::nontransaction work(connection);
        work.exec0(sql);
    }
    std::string stored(const std::string& sql) { return t.database.first_text(sql); }

    const std::string role = "quolix_trouble_" + t.database.name();
    std::shared_ptr<DbClient> own_db;
};

// A pool whose role may hold one connection: the first is open, every further one is refused.
struct StarvedPool : OwnRole {
    StarvedPool() : OwnRole("CONNECTION LIMIT 1", "") {}

    // Keeps the pool's one connection busy until let go of: it waits on an advisory lock that
    // this test's own session holds. Every request in between needs a connection the role may not
    // open, so it meets the starved pool for sure.
    class Busy {
    public:
        explicit Busy(StarvedPool& pool) : holder_(pool.t.database.conninfo()) {
            pqxx::nontransaction(holder_).exec(lock_sql);
            waiter_ = std::thread([&pool] {
                quolix::testing::run_task([&]() -> Task<> {
                    (void)co_await pool.t.state->db->run([](pqxx::connection& connection) {
                        pqxx::nontransaction work(connection);
                        work.exec(lock_sql);
                        work.exec(unlock_sql);
                    });
                });
            });
            // Waits (with room) until the pool's connection waits on the lock.
            for (int tries = 0; tries < 3000 && !waiting(); ++tries) std::this_thread::sleep_for(waiting_step);
            EXPECT_TRUE(waiting()) << "the pool's connection never came to wait on the lock";
        }
        ~Busy() { let_go(); }
        void let_go() {
            if (!waiter_.joinable()) return;
            pqxx::nontransaction(holder_).exec(unlock_sql);
            waiter_.join();
        }

    private:
        static constexpr const char* lock_sql = "SELECT pg_advisory_lock(8123)";
        static constexpr const char* unlock_sql = "SELECT pg_advisory_unlock(8123)";
        static constexpr std::chrono::milliseconds waiting_step{10};
        bool waiting() {
            return pqxx::nontransaction(holder_)
                       .exec1("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted")[0]
                       .as<int>() > 0;
        }
        pqxx::connection holder_;
        std::thread waiter_;
    };
};

TEST_F(StarvedPool, ParallelCreatesAreDoneAndStoredOr503AndNotStored) {
    {
        // The pool's one connection is busy: a create meets the starved pool and stores nothing.
        Busy busy(*this);
        const Reply starved = send_json("POST", "/api/v1/groups", "act", R"({"number":"6199","members":["21"]})");
        EXPECT_EQ(starved.status, 503u) << starved.body;
        EXPECT_EQ(stored("SELECT count(*) FROM ring_groups WHERE number = '6199'"), "0") << "a 503 stored nothing";
    }
    constexpr int each = 20;
    std::vector<Reply> extensions(each), groups(each), queues(each);
    std::vector<std::thread> threads;
    for (int i = 0; i < each; ++i) {
        threads.emplace_back([&, i] {
            extensions[i] = send_json("POST", "/api/v1/extensions", "act",
                                      R"({"extension":")" + std::to_string(8200 + i) + R"(","display_name":"New"})");
        });
        threads.emplace_back([&, i] {
            groups[i] = send_json("POST", "/api/v1/groups", "act",
                                  R"({"number":")" + std::to_string(6200 + i) + R"(","members":["21"]})");
        });
        threads.emplace_back([&, i] {
            queues[i] = send_json("POST", "/api/v1/queues", "act",
                                  R"({"number":")" + std::to_string(7200 + i) + R"(","agents":["21"]})");
        });
    }
    for (std::thread& thread : threads) thread.join();

    for (int i = 0; i < each; ++i) {
        const std::string number = std::to_string(8200 + i);
        const Reply& reply = extensions[i];
        SCOPED_TRACE("extension " + number + ": " + std::to_string(reply.status) + " " + reply.body);
        const std::string kept = stored("SELECT count(*) FROM endpoints WHERE extension = '" + number + "'");
        EXPECT_EQ(reply.body.find("There is already"), std::string::npos);
        if (reply.status == 201 || reply.status == 202) {
            EXPECT_EQ(kept, "1");
            EXPECT_NE(reply.body.find("this is the only time it is shown"), std::string::npos);
        } else {
            EXPECT_EQ(reply.status, 503u);
            EXPECT_EQ(kept, "0") << "a 503 stored nothing";
            EXPECT_EQ(reply.body.find("only time it is shown"), std::string::npos) << "no password of a stored row";
        }
    }
    for (int i = 0; i < each; ++i) {
        const std::string number = std::to_string(6200 + i);
        const Reply& reply = groups[i];
        SCOPED_TRACE("group " + number + ": " + std::to_string(reply.status) + " " + reply.body);
        const std::string members = stored(
            "SELECT coalesce((SELECT string_agg(coalesce(m.extension, '-'), ',') FROM ring_groups g LEFT JOIN "
            "ring_group_members m ON m.group_number = g.number WHERE g.number = '" + number + "'), 'none')");
        EXPECT_EQ(reply.body.find("There is already"), std::string::npos);
        if (reply.status == 201 || reply.status == 202) {
            EXPECT_EQ(members, "21") << "a group is stored with the members its create named";
        } else {
            EXPECT_EQ(reply.status, 503u);
            EXPECT_EQ(members, "none") << "a 503 stored nothing";
        }
    }
    for (int i = 0; i < each; ++i) {
        const std::string number = std::to_string(7200 + i);
        const Reply& reply = queues[i];
        SCOPED_TRACE("queue " + number + ": " + std::to_string(reply.status) + " " + reply.body);
        const std::string agents = stored(
            "SELECT coalesce((SELECT string_agg(coalesce(m.extension, '-'), ',') FROM call_queues q LEFT JOIN "
            "call_queue_members m ON m.queue_number = q.number WHERE q.number = '" + number + "'), 'none')");
        EXPECT_EQ(reply.body.find("There is already"), std::string::npos);
        if (reply.status == 201 || reply.status == 202) {
            EXPECT_EQ(agents, "21") << "a queue is stored with the agents its create named";
        } else {
            EXPECT_EQ(reply.status, 503u);
            EXPECT_EQ(agents, "none") << "a 503 stored nothing";
        }
    }
}

TEST_F(StarvedPool, ParallelUpdatesAreDoneOr503AndNeverARefusal) {
    t.database.execute("INSERT INTO ring_groups (number) VALUES ('600'); INSERT INTO call_queues (number) VALUES "
                       "('700'); INSERT INTO holidays (name, spec) VALUES ('Christmas', '*,*,25,dec')");
    const struct {
        const char* target;
        const char* body;
    } updates[] = {
        {"/api/v1/groups/600", R"({"label":"Front","seconds":25})"},
        {"/api/v1/queues/700", R"({"label":"Sales","max_wait":90})"},
        {"/api/v1/extensions/21", R"({"display_name":"Anna"})"},
        {"/api/v1/groups/600", R"({"active":false})"},
        {"/api/v1/holidays/Christmas", R"({"active":false})"},
    };
    {
        // The pool's one connection is busy: every update meets the starved pool, and none is
        // answered as a refusal of the request.
        Busy busy(*this);
        for (const auto& update : updates) {
            const Reply starved = send_json("PUT", update.target, "act", update.body);
            EXPECT_EQ(starved.status, 503u) << update.target << ": " << starved.body;
        }
        EXPECT_EQ(stored("SELECT label FROM ring_groups WHERE number = '600'"), "") << "a 503 stored nothing";
    }
    constexpr int rounds = 8;
    std::vector<Reply> replies(rounds * std::size(updates));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        threads.emplace_back([&, i] {
            const auto& update = updates[i % std::size(updates)];
            replies[i] = send_json("PUT", update.target, "act", update.body);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (std::size_t i = 0; i < replies.size(); ++i) {
        const Reply& reply = replies[i];
        SCOPED_TRACE(std::string(updates[i % std::size(updates)].target) + ": " + std::to_string(reply.status) + " " +
                     reply.body);
        EXPECT_TRUE(reply.status == 200u || reply.status == 503u);
        EXPECT_EQ(reply.body.find("Could not change"), std::string::npos) << "a database failure is no refusal";
    }
}

// The service may write the extensions but not read whether they are registered, so the
// snapshot's extensions cannot be read back after a create.
struct UnreadContacts : OwnRole {
    UnreadContacts() : OwnRole("", "ps_contacts, registered_contacts") {}
};

TEST_F(UnreadContacts, ACommittedCreateIsAnsweredAsStoredThoughItsReadBackFails) {
    const Reply created = send_json("POST", "/api/v1/extensions", "act", R"({"extension":"8300"})");
    EXPECT_EQ(created.status, 202u) << created.body;
    const Json body = Json::parse(created.body);
    EXPECT_EQ(body.at("refused"), false);
    const std::string said = body.at("error");
    EXPECT_EQ(said.rfind("Extension 8300 exists and can register now. Its password is ", 0), 0u) << said;
    EXPECT_EQ(stored("SELECT count(*) FROM endpoints WHERE extension = '8300'"), "1");

    const Reply again = send_json("POST", "/api/v1/extensions", "act", R"({"extension":"8300"})");
    EXPECT_EQ(again.status, 422u) << "the extension is there: " << again.body;
}

// The service may not read the plugins, so no token can be checked.
struct UnreadPlugins : OwnRole {
    UnreadPlugins() : OwnRole("", "plugins") {}
};

TEST_F(UnreadPlugins, ATokenTheDatabaseCouldNotCheckIs503NotUnknown) {
    const Reply checked = ask("GET", "/api/v1/extensions", "read");
    EXPECT_EQ(checked.status, 503u);
    EXPECT_EQ(checked.body, R"({"error":"The token could not be checked just now: the database did not answer. )"
                            R"(Ask again in a moment.","refused":true})");
    const Reply none = ask("GET", "/api/v1/extensions");
    EXPECT_EQ(none.status, 401u) << "without a token there is nothing to check";
}

}  // namespace
}  // namespace quolix::api
