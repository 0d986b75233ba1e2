#include "core/db.hpp"

#include <unistd.h>

#include <stdexcept>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/db_route.hpp"
#include "core/log.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

// A connection that broke stays broken: libpqxx would otherwise reconnect behind the caller's
// back and lose session state such as advisory locks. The switch is marked deprecated in
// libpqxx 6 but still the only way to turn reconnection off.
void keep_broken(pqxx::connection& connection) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    connection.inhibit_reactivation(true);
#pragma GCC diagnostic pop
}

// The service's statements are short and many: compiling one to machine code (JIT) costs far more
// than it runs, and PostgreSQL decides on JIT from row estimates that a generate_series or a join
// on a function's result gets wrong, so the service's sessions never compile.
std::unique_ptr<pqxx::connection> open_pool_connection(const std::string& conninfo) {
    auto connection = std::make_unique<pqxx::connection>(conninfo_without_tls(conninfo));
    keep_broken(*connection);
    pqxx::nontransaction work(*connection);
    work.exec0("SET jit = off");
    return connection;
}

}  // namespace

std::string describe_db_error(const std::exception& error) {
    std::string text(trim(error.what()));
    // libpq puts a severity before the message and detail lines after it; one line is wanted.
    text = replace_all(std::move(text), "\n", " ");
    return text;
}

std::string conninfo_without_tls(const std::string& conninfo) {
    bool uri = starts_with(conninfo, "postgres://") || starts_with(conninfo, "postgresql://");
    if (uri || conninfo_value(conninfo, "sslmode")) return conninfo;
    return conninfo + " sslmode=disable";
}

Result<std::shared_ptr<DbClient>> DbClient::connect(const std::string& conninfo, std::size_t connections) {
    // Only the first connection is opened here: each costs the server a process, and the service
    // waits for this before it listens.
    std::shared_ptr<DbClient> client(new DbClient(conninfo, std::max<std::size_t>(1, connections)));
    try {
        client->idle_.push_back(open_pool_connection(conninfo));
        client->opened_ = 1;
    } catch (const std::exception& e) {
        return Error::database(describe_db_error(e));
    }
    return client;
}

DbClient::~DbClient() = default;

void DbClient::set_on_lost(std::function<void(const std::string&)> on_lost) {
    std::lock_guard lock(mutex_);
    on_lost_ = std::move(on_lost);
}

DbClient::Lease::Lease(DbClient& owner) : client(owner) {
    std::unique_lock lock(client.mutex_);
    client.freed_.wait(lock, [&] { return !client.idle_.empty() || client.opened_ < client.capacity_; });
    if (!client.idle_.empty()) {
        connection = std::move(client.idle_.back());
        client.idle_.pop_back();
        return;
    }
    ++client.opened_;
    lock.unlock();
    try {
        connection = open_pool_connection(client.conninfo_);
    } catch (const std::exception& e) {
        lock.lock();
        --client.opened_;
        lock.unlock();
        client.freed_.notify_one();
        // A connection that could not be opened fails this piece of work alone: no connection of
        // the pool was lost, so it is not reported as one.
        throw std::runtime_error(e.what());
    }
}

DbClient::Lease::~Lease() {
    {
        std::lock_guard lock(client.mutex_);
        client.idle_.push_back(std::move(connection));
    }
    client.freed_.notify_one();
}

void DbClient::report_lost(const std::exception& error) {
    std::function<void(const std::string&)> on_lost;
    {
        std::lock_guard lock(mutex_);
        if (lost_reported_ || !on_lost_) return;
        lost_reported_ = true;
        on_lost = on_lost_;
    }
    on_lost(describe_db_error(error));
}

void exit_on_lost_connection(const std::string& error) {
    print_err("database connection lost: " + error);
    exit_process(1);
}

Task<void> keep_db_connection(std::shared_ptr<DbClient> client) {
    auto executor = co_await boost::asio::this_coro::executor;
    auto watcher = co_await run_blocking([&]() -> std::shared_ptr<pqxx::connection> {
        try {
            auto connection = std::make_shared<pqxx::connection>(conninfo_without_tls(client->conninfo()));
            keep_broken(*connection);
            return connection;
        } catch (const std::exception& e) {
            exit_on_lost_connection(describe_db_error(e));
        }
    });
    boost::asio::posix::stream_descriptor socket(executor, ::dup(watcher->sock()));
    while (true) {
        boost::system::error_code waited;
        co_await socket.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                                   boost::asio::redirect_error(boost::asio::use_awaitable, waited));
        try {
            // Reads what the server sent: notices, or the end of the session.
            watcher->get_notifs();
        } catch (const std::exception& e) {
            exit_on_lost_connection(describe_db_error(e));
        }
        if (waited || !watcher->is_open()) {
            print_err("database connection closed");
            exit_process(1);
        }
    }
}

}  // namespace quolix
