// What the SQL of an archive may hold: every statement pg_dump writes for the schema, and nothing
// that would reach past it, read as psql reads it (quotes, comments, dollar quoting, COPY data).

#include "backup/dump_statements.hpp"

#include <gtest/gtest.h>

#include "backup/psql.hpp"
#include "backup/restricted_dump.hpp"
#include "core/child_process.hpp"
#include "support/test_database.hpp"

namespace quolix {
namespace {

// The text fed in pieces of `piece` bytes, as an archive's reader hands them over.
std::optional<RefusedStatement> check_in_pieces(const std::string& text, std::size_t piece) {
    // One check lives through all the pieces, since a quote, a comment or COPY data opened in one
    // piece may end in a later one. A `piece` of 0 would never move `at` forward, so callers pass
    // at least 1; an empty text feeds nothing and goes straight to the end.
    DumpCheck check;
    // The count given to substr is clipped at the end of the text, so the last piece may be
    // shorter: 86 bytes in pieces of 5 make 17 full ones and one of a single byte.
    for (std::size_t at = 0; at < text.size(); at += piece) check.feed(std::string_view(text).substr(at, piece));
    // The verdict is read only here, because a string or COPY data that never closes shows itself
    // only once the text is over. An empty optional means that every statement passed.
    return check.finish();
}

// Guards against refusing too much: a real dump of the migrated schema, with awkward rows in it,
// has to pass whole. The hand-written cases of the next test cover what must be refused.
TEST(DumpStatements, PgDumpOfTheSchemaPasses) {
    testing::TestDatabase database(testing::Schema::migrated, testing::Login::own_role);
    // Rows whose text looks like what is refused: it is data, and stays data.
    database.execute(
        "INSERT INTO settings (key, value) VALUES ('quoted', 'it''s; ALTER ROLE x'), "
        "('lines', E'first\\n\\\\.\\nALTER ROLE x;\\n'), ('dollar', '$$; DO $$'), ('tab', E'a\\tb\\\\c')");
    // Two layers of escapes, C++ and then the E string, leave the company as \! ls, which looks
    // like psql's shell command. In COPY text pg_dump doubles a backslash and writes a line feed
    // as \n, so the settings value holding a line \. does not end the data early either.
    database.execute("INSERT INTO contacts (number, name, company) VALUES ('+4930', 'Anna \"Berg\"', E'\\\\! ls')");
    Result<ToolLogin> login = split_login(database.conninfo());
    ASSERT_TRUE(login);
    // Without these options the dump would hold OWNER TO statements, and GRANT or REVOKE where
    // privileges were set. The check refuses a change of owner, as the case "a table given away"
    // below shows.
    Result<ChildOutcome> dumped = run_child(tool_run("pg_dump", {"--no-owner", "--no-privileges"}, *login));
    // Both halves matter: the tool has to have run, and to have ended well. The output of a failed
    // dump could be cut short and would say little about the check.
    ASSERT_TRUE(dumped && dumped->succeeded);
    // As psql is given it: the dump's own \restrict lines blanked.
    RestrictedDump restricted("k");
    const std::string sql = restricted.feed(dumped->out) + restricted.last_line();
    // An empty or schema-less dump would pass the check without proving anything, so one function
    // of the migrations has to be in it. This also means sql.size() below is never a piece size of
    // 0.
    ASSERT_NE(sql.find("CREATE FUNCTION public.keep_leaving_menu()"), std::string::npos) << sql;
    // The verdict may not depend on where the reader cuts. Pieces of one byte split every longer
    // token, such as $$, -- or the \. that ends COPY data; the last size hands over everything at
    // once.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, sql.size()}) {
        const auto refused = check_in_pieces(sql, piece);
        // The streamed part is evaluated only when the expectation fails, which is when `refused`
        // holds a value to read.
        EXPECT_FALSE(refused) << "pieces of " << piece << ": line " << refused->line << ": " << refused->text;
    }
}

// Many cases come in pairs that differ in one detail, one taken and one refused, so that a rule
// made too loose or too strict fails by name.
TEST(DumpStatements, ReadAsPsqlReadsThem) {
    struct Case {
        const char* name;
        // A std::string and not a C string, because one case holds a NUL byte in its middle; that
        // case gives its length of 86 so that the text after the NUL is kept.
        std::string sql;
        std::size_t line = 0;  // of the statement refused; none when all pass
        // Starts at the statement's first word, without the space before it, and includes the
        // semicolon. Where no semicolon ends the statement, the text runs on through the line
        // feed, as in "SELECT (1;\n". It is not looked at when `line` is 0.
        std::string text = {};  // its text as written
    };
    const Case cases[] = {
        {"a semicolon in a string", "CREATE TABLE public.a (x text DEFAULT 'a;b');\n"},
        {"a comment's words in a string", "COMMENT ON TABLE public.a IS 'it''s; /* not */ -- no';\n"},
        {"a quote escaped in an E string", "COMMENT ON TABLE public.a IS E'\\' ; ALTER ROLE x';\n"},
        {"a backslash that escapes nothing in a plain string",
         "COMMENT ON TABLE public.a IS '\\'; ALTER ROLE x PASSWORD 'y';\n", 1, "ALTER ROLE x PASSWORD 'y';"},
        {"nested comments", "/* a /* nested */ ; ALTER ROLE x */ SET lock_timeout = 0;\n"},
        {"dollars inside a name quote nothing", "CREATE TABLE public.a$$ (x int);\nALTER ROLE x;\n-- $$\n", 2,
         "ALTER ROLE x;"},
        {"a dollar quote with a tag", "COMMENT ON TABLE public.a IS $x$ ; ALTER ROLE $$ $x$;\n"},
        {"a sequence of the schema", "SELECT pg_catalog.setval('public.a_seq', 1, false);\n"},
        {"a sequence elsewhere", "SELECT pg_catalog.setval('other.a_seq', 1, false);\n", 1,
         "SELECT pg_catalog.setval('other.a_seq', 1, false);"},
        {"SQL in COPY data", "COPY public.a (x) FROM stdin;\nALTER ROLE x;\n\\.\nSET row_security = off;\n"},
        {"COPY data without its end", "SET row_security = off;\nCOPY public.a (x) FROM stdin;\n1\n", 2,
         "COPY public.a (x) FROM stdin;"},
        {"COPY from a file", "COPY public.a (x) FROM '/etc/passwd';\n", 1, "COPY public.a (x) FROM '/etc/passwd';"},
        {"a key", "ALTER TABLE ONLY public.a\n    ADD CONSTRAINT a_pkey PRIMARY KEY (x);\n"},
        {"a reference elsewhere", "ALTER TABLE ONLY public.a ADD CONSTRAINT f FOREIGN KEY (x) REFERENCES other.b(x);\n",
         1, "ALTER TABLE ONLY public.a ADD CONSTRAINT f FOREIGN KEY (x) REFERENCES other.b(x);"},
        {"a table given away", "ALTER TABLE ONLY public.a OWNER TO postgres;\n", 1,
         "ALTER TABLE ONLY public.a OWNER TO postgres;"},
        {"a second action", "ALTER TABLE ONLY public.a ADD CONSTRAINT c CHECK (x > 0), OWNER TO postgres;\n", 1,
         "ALTER TABLE ONLY public.a ADD CONSTRAINT c CHECK (x > 0), OWNER TO postgres;"},
        {"a body psql does not cut", "CREATE FUNCTION public.f() RETURNS int LANGUAGE sql BEGIN ATOMIC; SELECT 1; END;\n",
         1, "CREATE FUNCTION public.f() RETURNS int LANGUAGE sql BEGIN ATOMIC;"},
        {"a semicolon inside parentheses", "SELECT (1;\nALTER ROLE x;\n", 1, "SELECT (1;\n"},
        {"an index on a plain call", "CREATE INDEX a_x ON public.a USING btree (lower(x)) WHERE (x IS NOT NULL);\n"},
        {"an index elsewhere", "CREATE INDEX a_x ON public.a USING btree (x) TABLESPACE t;\n", 1,
         "CREATE INDEX a_x ON public.a USING btree (x) TABLESPACE t;"},
        {"a view", "CREATE VIEW public.v AS\n SELECT a.x\n   FROM public.a a\n  WHERE (a.x > now());\n"},
        {"a view that sets", "CREATE VIEW public.v AS SELECT set_config('role', 'x', false);\n", 1,
         "CREATE VIEW public.v AS SELECT set_config('role', 'x', false);"},
        {"a call by another schema", "CREATE VIEW public.v AS SELECT other.f(1);\n", 1,
         "CREATE VIEW public.v AS SELECT other.f(1);"},
        {"a setting a dump makes", "SET xmloption = content;\n"},
        {"a search path", "SET search_path = evil;\n", 1, "SET search_path = evil;"},
        {"a string without its end", "COMMENT ON TABLE public.a IS 'open;\n", 1, "COMMENT ON TABLE public.a IS 'open;\n"},
        {"a last line without its line feed", "CREATE TABLE public.a (x int);"},
        {"a trigger as its migration makes it",
         "CREATE TRIGGER menus_keep_leaving AFTER DELETE ON public.menus FOR EACH ROW EXECUTE FUNCTION "
         "public.keep_leaving_menu();\n"},
        {"a function of the schema run by a trigger on another table",
         "CREATE TRIGGER menus_keep_leaving AFTER DELETE ON public.sessions FOR EACH ROW EXECUTE FUNCTION "
         "public.keep_leaving_menu();\n",
         1,
         "CREATE TRIGGER menus_keep_leaving AFTER DELETE ON public.sessions FOR EACH ROW EXECUTE FUNCTION "
         "public.keep_leaving_menu();"},
        {"a plain function named by pg_catalog", "CREATE INDEX a_x ON public.a USING btree (pg_catalog.lower(x));\n"},
        {"a table's default by pg_catalog",
         "CREATE TABLE public.a (x text DEFAULT pg_catalog.pg_read_file('/etc/passwd'));\n", 1,
         "CREATE TABLE public.a (x text DEFAULT pg_catalog.pg_read_file('/etc/passwd'));"},
        {"a view by pg_catalog", "CREATE VIEW public.v AS SELECT pg_catalog.pg_read_file('/etc/passwd');\n", 1,
         "CREATE VIEW public.v AS SELECT pg_catalog.pg_read_file('/etc/passwd');"},
        {"an index by pg_catalog", "CREATE INDEX a_x ON public.a USING btree (pg_catalog.pg_read_file(x));\n", 1,
         "CREATE INDEX a_x ON public.a USING btree (pg_catalog.pg_read_file(x));"},
        {"a constraint by pg_catalog",
         "ALTER TABLE ONLY public.a ADD CONSTRAINT c CHECK (pg_catalog.pg_read_file(x) <> '');\n", 1,
         "ALTER TABLE ONLY public.a ADD CONSTRAINT c CHECK (pg_catalog.pg_read_file(x) <> '');"},
        {"a trigger by pg_catalog",
         "CREATE TRIGGER t BEFORE UPDATE ON public.a FOR EACH ROW EXECUTE FUNCTION "
         "pg_catalog.suppress_redundant_updates_trigger();\n",
         1,
         "CREATE TRIGGER t BEFORE UPDATE ON public.a FOR EACH ROW EXECUTE FUNCTION "
         "pg_catalog.suppress_redundant_updates_trigger();"},
        {"a search path of its own", "SELECT pg_catalog.set_config('search_path', 'evil', false);\n", 1,
         "SELECT pg_catalog.set_config('search_path', 'evil', false);"},
        {"empty statements", ";\n;;\n"},
        {"a NUL byte, after which psql reads no more of its line",
         std::string("COMMENT ON TABLE public.a IS 'x\0';\nCOMMENT ON TABLE public.a IS '; ALTER ROLE y; --';\n", 86), 1,
         "COMMENT ON TABLE public.a IS 'x"},
        {"the comment of a schema public made again", "COMMENT ON SCHEMA public IS '';\n"},
        {"a comment on another schema", "COMMENT ON SCHEMA other IS '';\n", 1, "COMMENT ON SCHEMA other IS '';"},
    };
    for (const Case& c : cases) {
        // No case has an empty text, so the last size is never 0. Five bytes cut in the middle of
        // words, one byte cuts everywhere.
        for (std::size_t piece : {std::size_t{1}, std::size_t{5}, c.sql.size()}) {
            const auto refused = check_in_pieces(c.sql, piece);
            // A case that should pass has no line or text to compare, so the loop goes on to the
            // next piece size.
            if (c.line == 0) {
                EXPECT_FALSE(refused) << c.name << ": " << refused->text;
                continue;
            }
            // Reading an empty optional below would be undefined. The failure is recorded and the
            // loop goes on, where an ASSERT would end the test and leave the later cases
            // unchecked.
            if (!refused) {
                ADD_FAILURE() << c.name << ": taken";
                continue;
            }
            EXPECT_EQ(refused->line, c.line) << c.name;
            EXPECT_EQ(refused->text, c.text) << c.name;
        }
    }
}

}  // namespace
}  // namespace quolix
