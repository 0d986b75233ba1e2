#include "actions/transaction.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/log.hpp"

namespace quolix {
namespace {

constexpr const char* advisory_lock_sql = "SELECT pg_advisory_xact_lock($1)";

// How one run of a transaction ended: the action's outcome, or the database's refusal of a
// statement or the commit, which rolled everything back. A database that did not answer comes as
// the Error of the run.
struct Attempt {
    ActionOutcome outcome;
    std::optional<std::string> refusal;
    bool by_schema = false;  // the refusal is the schema's: a key taken, a row pointed at gone
    // A transaction the database gave up on (a deadlock, a serialization failure): nothing is
    // wrong with the request, and it may go through when asked again.
    std::optional<std::string> given_up;
};

Task<DbResult<Attempt>> attempt(DbClient& db, const std::vector<Guard>& guards, GuardedWork& work) {
    std::vector<std::int64_t> keys;
    for (Guard guard : guards) keys.push_back(static_cast<std::int64_t>(guard));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    co_return co_await db.run([&keys, &work](pqxx::connection& connection) -> Attempt {
        pqxx::work transaction(connection);
        try {
            for (auto key : keys) transaction.exec_params(advisory_lock_sql, key);
            ActionOutcome outcome = work(transaction);
            if (!outcome.refused) transaction.commit();
            return {.outcome = std::move(outcome)};
        } catch (const pqxx::integrity_constraint_violation& e) {
            return {.refusal = describe_db_error(e), .by_schema = true};
        } catch (const pqxx::transaction_rollback& e) {
            return {.given_up = describe_db_error(e)};
        } catch (const pqxx::sql_error& e) {
            return {.refusal = describe_db_error(e)};
        }
    });
}

ActionOutcome not_answered(const Error& error) {
    print_err(fmt::format("database  a change was not stored: {}", error.text()));
    return ActionOutcome::database_failed();
}

}  // namespace

ActionOutcome lone_write_failed(const Error& error, const FailureWording& failed) {
    if (error.kind() == Error::Kind::database) return not_answered(error);
    return failed(error.text());
}

Task<ActionOutcome> in_transaction(DbClient& db, std::vector<Guard> guards, GuardedWork work,
                                   FailureWording failed) {
    auto ended = co_await attempt(db, guards, work);
    if (!ended) co_return not_answered(ended.error());
    if (ended->given_up) co_return not_answered(Error::database(*ended->given_up));
    if (ended->refusal) co_return failed(*ended->refusal);
    co_return std::move(ended->outcome);
}

Task<ActionOutcome> in_transaction(DbClient& db, std::vector<Guard> guards, GuardedWork work, TakenWording taken) {
    auto ended = co_await attempt(db, guards, work);
    if (!ended) co_return not_answered(ended.error());
    if (ended->given_up) co_return not_answered(Error::database(*ended->given_up));
    if (ended->refusal && ended->by_schema) co_return taken.say();
    if (ended->refusal) co_return not_answered(Error::database(*ended->refusal));
    co_return std::move(ended->outcome);
}

}  // namespace quolix
