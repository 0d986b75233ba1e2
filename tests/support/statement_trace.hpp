#pragma once
// Counts the statements that connections send, from libpq's trace of their messages: a simple
// query ("Query") or the binding of a statement with parameters ("Bind") is one statement each,
// one prepared under a name included (its text is taken from where it was prepared). Also keeps each statement's text and the texts of its parameters, so that a benchmark can run
// them again alone.
// Hand file() to pqxx::connection::trace, or make a client of one connection with traced_client.

#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/db.hpp"

namespace quolix::testing {

class StatementTrace {
public:
    struct Statement {
        std::string text;
        std::vector<std::string> parameters;  // as text; a NULL parameter is left out
        bool with_parameters = false;
        // Bound by name to a statement prepared on the connection earlier, rather than sent with
        // its text to be parsed and planned again.
        bool prepared = false;
    };
    struct Taken {
        std::size_t statements = 0;
        std::vector<Statement> sent;  // in the order they were sent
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
    // The texts of the statements prepared under a name, by name: each is parsed once on its
    // connection and bound by name every time it runs.
    std::map<std::string, std::string> prepared_;
};

// A database client of one connection whose messages are traced into `trace`. Blocking.
std::shared_ptr<DbClient> traced_client(const std::string& conninfo, StatementTrace& trace);

}  // namespace quolix::testing
