#include "backup/schema_check.hpp"

#include <fmt/format.h>

#include "backup/psql.hpp"
#include "core/migrations.hpp"

namespace quolix {
namespace {

// Each object of the schema NSP as one text; the names in them follow the search path. A table's
// columns are described by name, not by place: a dump makes a column that a migration added later
// in the place it has, which a table made again keeps.
constexpr std::string_view describe_objects = R"sql(SELECT pg_catalog.array_agg(line ORDER BY line) FROM (
 SELECT pg_catalog.concat_ws(' ', 'relation', c.relname, c.relkind::text, c.relpersistence::text,
     c.relrowsecurity::text, c.relforcerowsecurity::text, c.relreplident::text,
     pg_catalog.array_to_string(c.reloptions, ',')) AS line
   FROM pg_catalog.pg_class c WHERE c.relnamespace = NSP
 UNION ALL
 SELECT pg_catalog.concat_ws(' ', 'column', c.relname, a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod),
     a.attnotnull::text, a.attidentity::text, a.attgenerated::text, a.attcollation::text,
     pg_catalog.pg_get_expr(d.adbin, d.adrelid, true))
   FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid
   LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
   WHERE c.relnamespace = NSP AND c.relkind IN ('r', 'p', 'v', 'm', 'f', 'c') AND a.attnum > 0 AND NOT a.attisdropped
 UNION ALL
 SELECT pg_catalog.concat_ws(' ', 'constraint', c.relname, k.conname, pg_catalog.pg_get_constraintdef(k.oid, true))
   FROM pg_catalog.pg_constraint k JOIN pg_catalog.pg_class c ON c.oid = k.conrelid WHERE c.relnamespace = NSP
 UNION ALL
 SELECT pg_catalog.concat_ws(' ', 'constraint', t.typname, k.conname, pg_catalog.pg_get_constraintdef(k.oid, true))
   FROM pg_catalog.pg_constraint k JOIN pg_catalog.pg_type t ON t.oid = k.contypid WHERE t.typnamespace = NSP
 UNION ALL
 SELECT pg_catalog.concat_ws(' ', 'index', pg_catalog.pg_get_indexdef(i.indexrelid, 0, true))
   FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class c ON c.oid = i.indrelid WHERE c.relnamespace = NSP
 UNION ALL
 SELECT pg_catalog.concat_ws(' ', 'trigger', pg_catalog.pg_get_triggerdef(t.oid, true), t.tgenabled::text)
   FROM pg_catalog.pg_trigger t JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid
   WHERE c.relnamespace = NSP AND NOT t.tgisinternal
 UNION ALL
 SELECT pg_catalog.concat_ws(' ', 'view', c.relname, pg_catalog.pg_get_viewdef(c.oid, true))
   FROM pg_catalog.pg_class c WHERE c.relnamespace = NSP AND c.relkind IN ('v', 'm')
 UNION ALL
 SELECT pg_catalog.concat_ws(' ', 'rule', c.relname, r.rulename, pg_catalog.pg_get_ruledef(r.oid, true))
   FROM pg_catalog.pg_rewrite r JOIN pg_catalog.pg_class c ON c.oid = r.ev_class
   WHERE c.relnamespace = NSP AND r.rulename <> '_RETURN'
 UNION ALL
 SELECT pg_catalog.concat_ws(' ', 'policy', c.relname, p.polname, p.polcmd::text, p.polpermissive::text,
     p.polroles::text, pg_catalog.pg_get_expr(p.polqual, p.polrelid, true),
     pg_catalog.pg_get_expr(p.polwithcheck, p.polrelid, true))
   FROM pg_catalog.pg_policy p JOIN pg_catalog.pg_class c ON c.oid = p.polrelid WHERE c.relnamespace = NSP
 UNION ALL
 SELECT pg_catalog.concat_ws(' ', 'function', p.proname, pg_catalog.pg_get_function_identity_arguments(p.oid),
     pg_catalog.pg_get_function_result(p.oid), l.lanname, p.prokind::text, p.provolatile::text,
     p.proparallel::text, p.prosecdef::text, p.proisstrict::text, p.proleakproof::text, p.proretset::text,
     pg_catalog.array_to_string(p.proconfig, ','), p.probin, p.prosrc)
   FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_language l ON l.oid = p.prolang WHERE p.pronamespace = NSP
 UNION ALL
 SELECT pg_catalog.concat_ws(' ', 'sequence', c.relname, s.seqtypid::pg_catalog.regtype::text, s.seqstart::text,
     s.seqincrement::text, s.seqmax::text, s.seqmin::text, s.seqcache::text, s.seqcycle::text)
   FROM pg_catalog.pg_sequence s JOIN pg_catalog.pg_class c ON c.oid = s.seqrelid WHERE c.relnamespace = NSP
 UNION ALL
 SELECT pg_catalog.concat_ws(' ', 'depends', pg_catalog.pg_describe_object(d.classid, d.objid, d.objsubid), 'on',
     pg_catalog.pg_describe_object(d.refclassid, d.refobjid, d.refobjsubid), d.deptype::text)
   FROM pg_catalog.pg_depend d JOIN pg_catalog.pg_class c
     ON d.classid = 'pg_catalog.pg_class'::pg_catalog.regclass AND c.oid = d.objid
   WHERE c.relnamespace = NSP AND c.relkind = 'S' AND d.deptype IN ('a', 'i')
 UNION ALL
 SELECT pg_catalog.concat_ws(' ', 'type', t.typname, t.typtype::text,
     (SELECT pg_catalog.string_agg(e.enumlabel, ',' ORDER BY e.enumsortorder) FROM pg_catalog.pg_enum e
       WHERE e.enumtypid = t.oid),
     pg_catalog.format_type(t.typbasetype, t.typtypmod))
   FROM pg_catalog.pg_type t WHERE t.typnamespace = NSP AND t.typtype IN ('e', 'd', 'r', 'm')
) AS objects)sql";

// The longest part of an object's description a refusal shows.
constexpr int shown_description = 300;

}  // namespace

std::string describe_schema_query(std::string_view schema) {
    const std::string namespace_of = fmt::format("{}::pg_catalog.regnamespace", sql_quote(std::string(schema)));
    std::string query(describe_objects);
    for (std::size_t at; (at = query.find("NSP")) != std::string::npos;) query.replace(at, 3, namespace_of);
    return query;
}

std::string schema_as_migrated_check(std::string_view reference) {
    std::string migrations;
    for (const Migration& migration : migration_list()) {
        if (!migrations.empty()) migrations += ",\n";
        migrations += fmt::format("({}, {})", sql_quote(std::string(migration.version)),
                                  sql_quote(std::string(migration.sql)));
    }
    // The archive says which migrations made its schema (an older archive, fewer of them); the
    // same ones run again make the schema it must be.
    return fmt::format(
        R"sql(DO $quolix_schema_check$
DECLARE
  applied text[] := '{{}}';
  made record;
  wanted text[];
  found text[];
  differs text;
BEGIN
  CREATE SCHEMA {reference};
  PERFORM pg_catalog.set_config('search_path', '{reference}', true);
  -- A database from before its first migration holds not even their table.
  IF pg_catalog.to_regclass('public.schema_migrations') IS NOT NULL THEN
    EXECUTE 'SELECT pg_catalog.array_agg(version::text) FROM public.schema_migrations' INTO applied;
    EXECUTE {table};
  END IF;
  FOR made IN SELECT v.version, v.sql FROM (VALUES {migrations}) AS v(version, sql) ORDER BY v.version LOOP
    IF made.version = ANY (applied) THEN EXECUTE made.sql; END IF;
  END LOOP;
  EXECUTE {describe_reference} INTO wanted;
  PERFORM pg_catalog.set_config('search_path', 'public', true);
  EXECUTE {describe_public} INTO found;
  PERFORM pg_catalog.set_config('search_path', '', true);
  EXECUTE 'DROP SCHEMA {reference} CASCADE';
  SELECT 'holds ' || x INTO differs FROM pg_catalog.unnest(found) AS x
    WHERE x <> ALL (coalesce(wanted, '{{}}')) ORDER BY x LIMIT 1;
  IF differs IS NULL THEN
    SELECT 'lacks ' || x INTO differs FROM pg_catalog.unnest(wanted) AS x
      WHERE x <> ALL (coalesce(found, '{{}}')) ORDER BY x LIMIT 1;
  END IF;
  IF differs IS NOT NULL THEN
    RAISE EXCEPTION 'the SQL of the backup makes the schema public otherwise than the migrations of quolix make it '
      '(it %), so all of it was rolled back', pg_catalog.left(differs, {shown});
  END IF;
END $quolix_schema_check$;
)sql",
        fmt::arg("reference", reference), fmt::arg("table", sql_quote(std::string(migrations_table_sql))),
        fmt::arg("migrations", migrations), fmt::arg("describe_reference", sql_quote(describe_schema_query(reference))),
        fmt::arg("describe_public", sql_quote(describe_schema_query("public"))), fmt::arg("shown", shown_description));
}

}  // namespace quolix
