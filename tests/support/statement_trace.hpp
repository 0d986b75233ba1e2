#pragma once
// Counts the statements that connections send, from libpq's trace of their messages: a simple
// query ("Query") or the binding of a statement with parameters ("Bind") is one statement each.
// Also adds up how long the connections were busy: from the first message a client sends after
// the server was ready until the server says it is ready again, which is what the statements
// cost alone. Hand file() to pqxx::connection::trace, or make a client of one connection with
// traced_client; trace one connection at a time for the busy time to mean anything.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "core/db.hpp"

namespace quolix::testing {

class StatementTrace {
public:
    struct Taken {
        std::size_t statements = 0;
        double busy_seconds = 0;
    };

    StatementTrace();
    ~StatementTrace();
    StatementTrace(const StatementTrace&) = delete;
    StatementTrace& operator=(const StatementTrace&) = delete;

    std::FILE* file() const { return file_; }

    // What was traced since the last call (or since the trace began).
    Taken take();
    std::size_t take_count() { return take().statements; }

private:
    std::FILE* file_;
    long read_up_to_ = 0;
};

// A database client of one connection whose messages are traced into `trace`. Blocking.
std::shared_ptr<DbClient> traced_client(const std::string& conninfo, StatementTrace& trace);

}  // namespace quolix::testing
