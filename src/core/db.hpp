#pragma once
// The PostgreSQL client every subsystem shares. It keeps a small pool of connections; blocking
// libpqxx work runs on the blocking pool and is awaited, so no worker thread ever waits on the
// database. Exceptions from libpqxx never leave this header: they come back as database Errors.
//
// Savepoints are written as SQL ("SAVEPOINT x" / "ROLLBACK TO SAVEPOINT x"), never with
// pqxx::subtransaction: in libpqxx 6 a failed exec_params inside a subtransaction spoils the outer
// transaction, whose commit then rolls back without a word.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include <pqxx/pqxx>

#include "core/result.hpp"
#include "core/runtime.hpp"

namespace quolix {

// Connections of the service's pool: enough for a few screens and tasks at once.
inline constexpr std::size_t db_pool_size = 4;

// One line for a database error: its text, then each cause after ": ".
std::string describe_db_error(const std::exception& error);

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};

// What DbClient::run gives for work that returns R: R itself when it is a Result already,
// Result<Ok> for void, else Result<R>.
template <class R>
using DbResult = std::conditional_t<IsResult<R>::value, R, Result<std::conditional_t<std::is_void_v<R>, Ok, R>>>;

class DbClient {
public:
    // Opens the first connection with the connection string, so that a database that does not
    // answer is an error here; the others, up to `connections`, are opened when work finds every
    // open one busy. Blocking.
    static Result<std::shared_ptr<DbClient>> connect(const std::string& conninfo,
                                                     std::size_t connections = db_pool_size);

    DbClient(const DbClient&) = delete;
    DbClient& operator=(const DbClient&) = delete;
    ~DbClient();

    const std::string& conninfo() const { return conninfo_; }

    // Called once with the error's text when a connection is found broken. The serve path ends
    // the process there; verbs set nothing and see the error of the statement.
    void set_on_lost(std::function<void(const std::string&)> on_lost);

    // Runs `work(connection)` on a free connection of the pool, on the blocking pool.
    template <class F>
    Task<DbResult<std::invoke_result_t<F, pqxx::connection&>>> run(F work) {
        handed_over_.fetch_add(1, std::memory_order_relaxed);
        return run_blocking([this, work = std::move(work)]() mutable { return run_now(work); });
    }

    // How many pieces of work run has handed to the blocking pool: each hand-over costs about
    // what a short statement does, so a request's count is part of what it costs.
    std::uint64_t handed_over() const { return handed_over_.load(std::memory_order_relaxed); }

    // The same, on the calling thread. For code that already runs on the blocking pool.
    template <class F>
    DbResult<std::invoke_result_t<F, pqxx::connection&>> run_now(F& work) {
        using R = std::invoke_result_t<F, pqxx::connection&>;
        try {
            Lease lease(*this);
            if constexpr (std::is_void_v<R>) {
                work(*lease.connection);
                return Ok{};
            } else {
                return work(*lease.connection);
            }
        } catch (const pqxx::broken_connection& e) {
            report_lost(e);
            return Error::database(describe_db_error(e));
        } catch (const std::exception& e) {
            return Error::database(describe_db_error(e));
        }
    }

private:
    DbClient(std::string conninfo, std::size_t capacity) : conninfo_(std::move(conninfo)), capacity_(capacity) {}

    // A connection taken from the pool for one piece of work; given back when it goes. When every
    // open connection is busy and the pool has room, it opens one more, outside the pool's lock;
    // a connection that cannot be opened throws, and its room is given back.
    struct Lease {
        explicit Lease(DbClient& client);
        ~Lease();
        DbClient& client;
        std::unique_ptr<pqxx::connection> connection;
    };

    void report_lost(const std::exception& error);

    std::string conninfo_;
    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<pqxx::connection>> idle_;
    std::size_t opened_ = 0;  // connections open or being opened, idle and leased alike
    std::function<void(const std::string&)> on_lost_;
    bool lost_reported_ = false;
    std::atomic<std::uint64_t> handed_over_{0};
};

// The serve path's watch over the database: holds a connection of its own and waits on its
// socket; when the server ends it, prints "database connection lost: {}" (or "database
// connection closed") and ends the process with status 1. Never returns.
Task<void> keep_db_connection(std::shared_ptr<DbClient> client);

// What the serve path does when any connection of the client breaks: the same line and exit.
[[noreturn]] void exit_on_lost_connection(const std::string& error);

// The connection string as libpq is given it: without TLS unless the string asks for a mode.
std::string conninfo_without_tls(const std::string& conninfo);

}  // namespace quolix
