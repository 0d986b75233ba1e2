#pragma once
// What the SQL of an archive may hold: the statements pg_dump writes for quolix's own schema and
// nothing else, so that loading an archive changes the schema public and nothing outside it (no
// role, no database setting, no schema of its own, no program run, no file read).
//
// Allowed are the settings a dump begins with (each with the value a dump gives it); the tables,
// views, sequences, indexes, constraints and comments of schema public, with the functions they
// call being PostgreSQL's plain ones or the schema's own; triggers exactly as the migrations make
// them (name, table, moment, events and function together); functions whose bodies are ones this
// program's migrations make, in SQL or PL/pgSQL; the sequences' values; and COPY of a table of
// schema public from the dump's own lines. What the statements make together is held against the
// migrations again at the end of a load (schema_check.hpp). The text is read as psql reads it
// (sql_statements.hpp), after the lines "\restrict" and "\unrestrict" of the dump are taken out.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "backup/sql_statements.hpp"

namespace quolix {

// The first statement refused: the line it begins on and its text as written.
struct RefusedStatement {
    std::size_t line = 0;
    std::string text;
};

// Whether one statement is of a shape a dump of quolix's schema holds.
bool is_dump_statement(const SqlStatement& statement);

// Reads a dump piece by piece and keeps the first statement refused.
class DumpCheck {
public:
    DumpCheck();
    void feed(std::string_view piece);
    // The first statement refused, once the whole text is read; none when every one passed.
    std::optional<RefusedStatement> finish();
    // The first statement refused so far.
    const std::optional<RefusedStatement>& refused() const { return refused_; }

private:
    std::optional<RefusedStatement> refused_;
    SqlStatements statements_;
};

}  // namespace quolix
