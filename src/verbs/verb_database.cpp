#include "verbs/verb_database.hpp"

#include <fmt/format.h>

#include "core/env.hpp"
#include "core/log.hpp"
#include "core/migrations.hpp"

namespace quolix {
namespace {

Task<Result<std::shared_ptr<DbClient>>> connect_quietly(std::string conninfo) {
    co_return co_await run_blocking([&conninfo] { return DbClient::connect(conninfo, 1); });
}

}  // namespace

Task<Result<std::shared_ptr<DbClient>>> open_verb_database() { return open_verb_database(read_db_conninfo()); }

Task<Result<std::shared_ptr<DbClient>>> open_verb_database(std::string conninfo) {
    Result<std::shared_ptr<DbClient>> client = co_await connect_quietly(std::move(conninfo));
    if (!client) co_return client.error();
    auto migrated = co_await run_migrations(**client);
    if (!migrated) co_return migrated.error();
    co_return client;
}

Task<Result<std::shared_ptr<DbClient>>> connect_database() {
    Result<std::shared_ptr<DbClient>> client = co_await connect_quietly(read_db_conninfo());
    if (!client) co_return client.error();
    auto migrated = co_await run_migrations(**client);
    if (!migrated) {
        co_return Error::sentence(fmt::format(
            "the copy is loaded, and it was written by an older quolix than this one: bringing its schema up failed "
            "with {}. Nothing here reads that database correctly until that is dealt with.",
            migrated.error().text()));
    }
    if (!migrated->empty()) print_out(fmt::format("migrated    {}", fmt::join(*migrated, ", ")));
    co_return client;
}

}  // namespace quolix
