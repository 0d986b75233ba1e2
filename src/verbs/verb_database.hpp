#pragma once
// The database opening that every verb with a database shares.

#include <memory>
#include <string>
#include <vector>

#include "core/db.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"

namespace quolix {

// Connects to QUOLIX_DB (without TLS) with one connection and brings the schema up to date,
// quietly. A lost connection prints nothing and ends nothing: the verb sees the error of its
// next statement.
Task<Result<std::shared_ptr<DbClient>>> open_verb_database();
// The same with the given connection string in place of QUOLIX_DB; the versions it applied are
// added to `applied` when one is given. A database migrated by a newer release is said as a
// WARNING on standard error.
Task<Result<std::shared_ptr<DbClient>>> open_verb_database(std::string conninfo,
                                                           std::vector<std::string>* applied = nullptr);

// The same after a copy was loaded into the database: prints "migrated" and the versions
// applied, and names a failed migration with what the database answered, whichever quolix wrote
// the copy.
Task<Result<std::shared_ptr<DbClient>>> connect_database();

}  // namespace quolix
