#pragma once
// The floor a database read is set against: the statements it sent, as libpq's trace shows them,
// run again one after the other on an open connection, each alone.

#include <string>
#include <vector>

#include <pqxx/pqxx>

#include "bench_timing.hpp"
#include "core/db.hpp"
#include "support/statement_trace.hpp"

namespace quolix::bench {

// The median time in milliseconds of running every statement once, in order.
inline double statements_alone_ms(const std::string& conninfo,
                                  const std::vector<testing::StatementTrace::Statement>& statements, int measured = 40) {
    // Opened as the service's pool opens its connections, which compile no statement (JIT).
    pqxx::connection connection(conninfo_without_tls(conninfo));
    pqxx::nontransaction(connection).exec0("SET jit = off");
    return median_ms(
        [&] {
            for (const auto& statement : statements) {
                pqxx::nontransaction work(connection);
                if (!statement.with_parameters) {
                    work.exec(statement.text);
                } else {
                    work.exec_params(statement.text, pqxx::prepare::make_dynamic_params(statement.parameters));
                }
            }
        },
        measured);
}

}  // namespace quolix::bench
