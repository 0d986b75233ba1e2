#pragma once
// One transaction for a check and the write it guards, so that two people pressing at once
// cannot both pass a check that only one of them may pass. Where a check reads other rows than
// the one the action writes, the transaction first takes an advisory lock that every action
// guarding the same thing takes too; the second press then waits and checks what the first left.

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include <pqxx/pqxx>

#include "actions/action.hpp"
#include "core/db.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"

namespace quolix {

// What a guarded check reads, as the key of its advisory transaction lock. The keys sit beside
// the schema's own lock key (the six letters of "quolix") and never equal it.
enum class Guard : std::int64_t {
    // The routes and trunks that carry the emergency numbers.
    emergency_routes = 124749194488185,
    // The one number space of extensions, trunks' names, ring groups, queues and menus.
    number_space = 124749194488186,
    // Who is an administrator.
    administrators = 124749194488187,
    // The schedules' names, which clash by their sound-name form rather than byte for byte.
    schedule_names = 124749194488188,
    // Where the ring groups, queues and menus send a caller without a person (the ways for calls
    // nobody took, the menus' timeout and invalid targets), which must not lead round in a circle.
    ways = 124749194488189,
    // The installation's settings, where a change of some fields writes the others back as stored.
    settings = 124749194488190,
};

// The statements a check runs inside the action's transaction.
using Reader = pqxx::transaction_base;

// Runs one statement (or a few) of a check: its value, or a database Error with the server's text
// when a statement failed. A lost connection is not caught here; it ends the whole transaction,
// where the database client sees it.
template <class F>
auto try_statement(F&& statement) -> Result<std::conditional_t<std::is_void_v<decltype(statement())>, Ok,
                                                               decltype(statement())>> {
    try {
        if constexpr (std::is_void_v<decltype(statement())>) {
            statement();
            return Ok{};
        } else {
            return statement();
        }
    } catch (const pqxx::sql_error& e) {
        return Error::database(describe_db_error(e));
    }
}

// The checks and the write of one action, run inside its transaction. A done outcome is
// committed; a refused one is rolled back, so a refusal leaves the tables as they were.
using GuardedWork = std::function<ActionOutcome(pqxx::work&)>;

// The action's refusal for a failure no step caught (taking a lock, a write, the commit) where the
// database answered, given the database's text.
using FailureWording = std::function<ActionOutcome(const std::string& error)>;

// Runs `work` in one transaction on a connection of the pool, on the blocking pool, after taking
// the guards' advisory transaction locks (always in one order, so two actions never wait on each
// other in a circle). The locks go with the transaction. A database that did not answer (no
// connection to be had, a lost one) or gave the transaction up (a deadlock) stored nothing and is
// ActionOutcome::database_failed, never worded as the action's own refusal.
Task<ActionOutcome> in_transaction(DbClient& db, std::vector<Guard> guards, GuardedWork work,
                                   FailureWording failed);

// The refusal of an add whose row the schema refused (its key taken, a row it points at gone).
struct TakenWording {
    std::function<ActionOutcome()> say;
};

// The same for an add: a write the schema refused is answered `taken`, and every other failure
// stored nothing and is ActionOutcome::database_failed, so that nothing is called taken that is
// not.
Task<ActionOutcome> in_transaction(DbClient& db, std::vector<Guard> guards, GuardedWork work, TakenWording taken);

// Runs `work` on a connection of the pool outside a transaction, on the blocking pool, for a write
// whose statements each stand alone. Gives its value; a statement the database refused as a
// sentence Error with the database's text; a database that did not answer (no connection to be
// had, a lost one) or gave the statement up (a deadlock) as a database Error, which stored nothing.
template <class F, class R = std::invoke_result_t<F&, pqxx::nontransaction&>,
          class Value = std::conditional_t<std::is_void_v<R>, Ok, R>>
Task<Result<Value>> run_lone_write(DbClient& db, F work) {
    co_return co_await db.run([work = std::move(work)](pqxx::connection& connection) mutable -> Result<Value> {
        pqxx::nontransaction statements(connection);
        try {
            if constexpr (std::is_void_v<R>) {
                work(statements);
                return Ok{};
            } else {
                return work(statements);
            }
        } catch (const pqxx::transaction_rollback&) {
            throw;
        } catch (const pqxx::sql_error& e) {
            return Error::sentence(describe_db_error(e));
        }
    });
}

// The refusal of a write run by run_lone_write that failed: `failed` with the database's text for
// a statement it refused, and ActionOutcome::database_failed for a database that did not answer,
// never worded as the action's own refusal.
ActionOutcome lone_write_failed(const Error& error, const FailureWording& failed);

// Runs a check that guards no write of the database (a file's removal, say) on its own, outside a
// transaction, on the blocking pool.
template <class F>
Task<DbResult<std::invoke_result_t<F, Reader&>>> read_alone(DbClient& db, F check) {
    co_return co_await db.run([&check](pqxx::connection& connection) {
        pqxx::nontransaction reader(connection);
        return check(reader);
    });
}

}  // namespace quolix
