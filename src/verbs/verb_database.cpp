#include "verbs/verb_database.hpp"

#include <fmt/format.h>

#include "core/config_hints.hpp"
#include "core/env.hpp"
#include "core/log.hpp"
#include "core/migrations.hpp"
#include "verbs/verbs.hpp"

namespace quolix {
namespace {

// A connection that cannot be made is told as a sentence naming QUOLIX_DB and where it led.
Task<Result<std::shared_ptr<DbClient>>> connect_quietly(std::string conninfo) {
    auto client = co_await run_blocking([&conninfo] { return DbClient::connect(conninfo, 1); });
    if (!client) co_return Error::sentence(describe_db_failure(conninfo, client.error().text()));
    co_return client;
}

}  // namespace

Task<Result<std::shared_ptr<DbClient>>> open_verb_database() { return open_verb_database(read_db_conninfo()); }

Task<Result<std::shared_ptr<DbClient>>> open_verb_database(std::string conninfo, std::vector<std::string>* applied) {
    Result<std::shared_ptr<DbClient>> client = co_await connect_quietly(std::move(conninfo));
    if (!client) co_return client.error();
    auto migrated = co_await run_migrations(**client);
    if (!migrated) co_return migrated.error();
    if (applied != nullptr) applied->insert(applied->end(), migrated->begin(), migrated->end());
    co_await warn_of_newer_schema(**client);
    co_return client;
}

Task<Result<std::shared_ptr<DbClient>>> connect_database() {
    Result<std::shared_ptr<DbClient>> client = co_await connect_quietly(read_db_conninfo());
    if (!client) co_return client.error();
    auto migrated = co_await run_migrations(**client);
    if (!migrated) {
        co_return Error::sentence(fmt::format(
            "the copy is loaded, but bringing its schema up to this quolix's failed with {}. Nothing here reads that "
            "database correctly until that is dealt with.",
            migrated.error().text()));
    }
    if (!migrated->empty()) {
        print_out(say(verb_language(), "migrated {versions}", {{"versions", fmt::format("{}", fmt::join(*migrated, ", "))}}));
    }
    co_return client;
}

}  // namespace quolix
