#include "credentials/sign_out.hpp"

namespace quolix {

Task<Status> sign_out_everywhere(DbClient& db, std::int64_t user_id) {
    for (const char* sql : {"DELETE FROM sessions WHERE user_id = $1", "DELETE FROM app_tokens WHERE user_id = $1"}) {
        auto ended = co_await db.run([sql, user_id](pqxx::connection& connection) {
            pqxx::work work(connection);
            work.exec_params(sql, user_id);
            work.commit();
        });
        if (!ended) co_return ended.error();
    }
    co_return Ok{};
}

}  // namespace quolix
