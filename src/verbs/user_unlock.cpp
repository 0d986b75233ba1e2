// "user unlock": forgets refused sign-ins, so that a locked name or network can try again.

#include <optional>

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
constexpr const char* user_exists_sql = "SELECT 1 FROM users WHERE username = $1";

}  // namespace

Task<Status> run_user_unlock(const Command& command) {
    auto db = co_await open_verb_database();
    if (!db) co_return db.error();

    // Refusals of an address are counted under its counting key, so that is what is forgotten.
    const bool by_address = command.verb == Verb::unlock_address;
    const std::string key = by_address ? mask_address(command.target) : command.target;
    const char* sql = by_address ? forget_address_sql : forget_name_sql;
    // A name that is nobody's is no one to let in again: saying so beats "can try again" for nobody.
    auto forgotten = co_await (*db)->run([&key, sql, by_address](pqxx::connection& connection) -> std::optional<long> {
        pqxx::work work(connection);
        if (!by_address && work.exec_params(user_exists_sql, key).empty()) return std::nullopt;
        const pqxx::result deleted = work.exec_params(sql, key);
        work.commit();
        return static_cast<long>(deleted.affected_rows());
    });
    if (!forgotten) co_return forgotten.error();
    if (!forgotten->has_value()) {
        co_return Error::sentence(say(verb_language(), "There is no user called {who}, so there is nobody to unlock.",
                                      {{"who", key}}));
    }

    print_err(say(verb_language(), "{who} can try again now; {count} refusals forgotten",
                  {{"who", key}, {"count", std::to_string(**forgotten)}}));
    co_return Ok{};
}

}  // namespace quolix
