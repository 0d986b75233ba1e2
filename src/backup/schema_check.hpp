#pragma once
// The schema an archive's SQL made, held against the schema this program's migrations make. The
// statements of a dump are checked one by one before a load (dump_statements.hpp), but what a
// statement means lies in what it is attached to: a trigger that is harmless on one table deletes
// nothing on another, a constraint of the same name may cascade, a view of Asterisk's may read
// other rows. So at the end of the load, in its transaction, the migrations the archive records
// as applied are run again in a schema of their own, and the two schemas are described object by
// object (tables and their columns, constraints, indexes, triggers, views, rules, policies,
// functions, sequences, types) and compared; any difference rolls the whole load back.

#include <string>
#include <string_view>

namespace quolix {

// The statement that does it, for psql, in the load's transaction after the archive's SQL: it
// makes the schema `reference` (a name of letters, digits and underscores nobody else uses), runs
// there the migrations that public.schema_migrations lists, compares, drops `reference` again and
// raises an exception naming the first object that differs.
std::string schema_as_migrated_check(std::string_view reference);

// The query whose one value describes every object of the schema as an array of texts, each
// object one text, the names in them relative to the search path (which is set to the schema).
std::string describe_schema_query(std::string_view schema);

}  // namespace quolix
