#pragma once
// Statements sent on every request or screen (a token's check, a list's SELECT), prepared once on
// each connection: PostgreSQL then parses and plans them there once instead of on every run,
// which for a short list costs about as much as running it. Only for statements whose plan does
// not hang on their parameters' values: none at all, or a look-up by key. A connection opened
// anew (the pool's, or one libpqxx opened again) prepares them again on first use.

#include <string>
#include <string_view>
#include <utility>

#include <pqxx/pqxx>

namespace quolix {

// The name `sql` is prepared under, the same on every connection and in every run of the
// program: taken from the text, so that no list of names has to be kept beside the statements.
std::string prepared_name(std::string_view sql);

// Runs `sql` with its parameters as the statement prepared on the work's connection.
template <class... Params>
pqxx::result exec_prepared_sql(pqxx::transaction_base& work, const char* sql, Params&&... params) {
    const std::string name = prepared_name(sql);
    // Defining a name again with the same text changes nothing in libpqxx.
    work.conn().prepare(name, sql);
    return work.exec_prepared(name, std::forward<Params>(params)...);
}

}  // namespace quolix
