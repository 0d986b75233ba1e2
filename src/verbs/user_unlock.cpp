// "user unlock": forgets refused sign-ins, so that a locked name or network can try again.

#include <fmt/format.h>

#include "core/language.hpp"
#include "core/log.hpp"
#include "credentials/addresses.hpp"
#include "verbs/verb_database.hpp"
#include "verbs/verbs.hpp"

namespace quolix {
namespace {

constexpr const char* forget_address_sql = "DELETE FROM sign_in_refusals WHERE address = $1";
constexpr const char* forget_name_sql = "DELETE FROM sign_in_refusals WHERE username = $1";

}  // namespace

Task<Status> run_user_unlock(const Command& command) {
    auto db = co_await open_verb_database();
    if (!db) co_return db.error();

    // Refusals of an address are counted under its counting key, so that is what is forgotten.
    const bool by_address = command.verb == Verb::unlock_address;
    const std::string key = by_address ? mask_address(command.target) : command.target;
    const char* sql = by_address ? forget_address_sql : forget_name_sql;
    auto forgotten = co_await (*db)->run([&key, sql](pqxx::connection& connection) {
        pqxx::work work(connection);
        const pqxx::result deleted = work.exec_params(sql, key);
        work.commit();
        return deleted.affected_rows();
    });
    if (!forgotten) co_return forgotten.error();

    print_err(say(verb_language(), "{who} can try again now; {count} refusals forgotten",
                  {{"who", key}, {"count", std::to_string(*forgotten)}}));
    co_return Ok{};
}

}  // namespace quolix
