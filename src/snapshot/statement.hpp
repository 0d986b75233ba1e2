#pragma once
// How the read paths of this folder run their statements: each on its own, outside a
// transaction block, so that one that fails leaves the connection usable for the next. A failed
// statement is a value here (its error text), except a broken connection, which goes on up to
// the database client so that it is reported there.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <pqxx/pqxx>

#include "core/db.hpp"
#include "core/prepared.hpp"
#include "snapshot/call_filter.hpp"

namespace quolix {

// Runs one statement with its parameters, outside a transaction block.
template <class... Params>
pqxx::result run_statement(pqxx::connection& connection, const char* sql, Params&&... params) {
    pqxx::nontransaction work(connection);
    if constexpr (sizeof...(Params) == 0) {
        return work.exec(sql);
    } else {
        return work.exec_params(sql, std::forward<Params>(params)...);
    }
}

// The same for a statement read on every request or screen, prepared once on the connection.
template <class... Params>
pqxx::result run_prepared(pqxx::connection& connection, const char* sql, Params&&... params) {
    pqxx::nontransaction work(connection);
    return exec_prepared_sql(work, sql, std::forward<Params>(params)...);
}

// Runs a statement over calls with the filter's condition in place of {} and only its parameters,
// prepared on the connection: the calls' list and figures are read on every request of the calls,
// and a filter's text is a parameter, so the texts are as few as the kinds of filter.
inline pqxx::result run_with_condition(pqxx::connection& connection, const char* sql, const CallsCondition& condition) {
    const std::string text = fmt::format(fmt::runtime(sql), condition.condition);
    pqxx::nontransaction work(connection);
    return exec_prepared_sql(work, text.c_str(), pqxx::prepare::make_dynamic_params(condition.params));
}

// Runs `read`; nothing when it went through, else the error's text. The work is expected to
// assign its results only at its end, so that a failure leaves the caller's defaults in place.
template <class F>
std::optional<std::string> attempt_statement(F&& read) {
    try {
        std::forward<F>(read)();
        return std::nullopt;
    } catch (const pqxx::broken_connection&) {
        throw;
    } catch (const std::exception& e) {
        return describe_db_error(e);
    }
}

// Every row of a result through one reader, in row order.
template <class Reader>
auto read_rows(const pqxx::result& rows, Reader reader) {
    std::vector<std::decay_t<decltype(reader(std::declval<const pqxx::row&>()))>> records;
    records.reserve(rows.size());
    for (const auto& row : rows) records.push_back(reader(row));
    return records;
}

}  // namespace quolix
