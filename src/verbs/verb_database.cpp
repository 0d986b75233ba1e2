#include "verbs/verb_database.hpp"

#include "core/env.hpp"
#include "core/migrations.hpp"

namespace quolix {

Task<Result<std::shared_ptr<DbClient>>> open_verb_database() {
    const std::string conninfo = read_db_conninfo();
    Result<std::shared_ptr<DbClient>> client =
        co_await run_blocking([&conninfo] { return DbClient::connect(conninfo, 1); });
    if (!client) co_return client.error();
    auto migrated = co_await run_migrations(**client);
    if (!migrated) co_return migrated.error();
    co_return client;
}

}  // namespace quolix
