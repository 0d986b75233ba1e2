// The schema that the numbered migrations build: tables, keys, indexes, seed rows, the realtime
// views Asterisk reads, and what the data steps do to an installation that predates them.

#include "core/migrations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <pqxx/pqxx>

#include "core/contact_uri.hpp"
#include "core/text.hpp"
#include "support/test_database.hpp"

namespace quolix {
namespace {

using testing::TestDatabase;

// Every row of a query, its fields joined by "|", a NULL written as NULL.
std::vector<std::string> rows(pqxx::connection& connection, const std::string& sql) {
    // libpqxx allows one open transaction object per connection, so this one lives no longer than
    // the call. The caller must not hold another transaction on the same connection when it calls.
    // A nontransaction sends the query in autocommit, so it sees whatever earlier calls have
    // committed.
    pqxx::nontransaction work(connection);
    std::vector<std::string> out;
    // Rows come back in the order the query gives them, so a test that expects several rows needs
    // an ORDER BY or has to sort the result itself.
    for (const auto& row : work.exec(sql)) {
        std::string line;
        for (pqxx::row::size_type i = 0; i < row.size(); ++i) {
            // The separator goes before every field but the first, so an empty field still leaves
            // its mark: the fields "a", "" and NULL give "a||NULL", and a row whose last field is
            // empty ends in "|".
            if (i > 0) line += '|';
            // The NULL test comes first because libpq hands back an empty string for a NULL field.
            // Without it a NULL and a stored empty text would look the same, and several tests
            // below tell the two apart.
            line += row[i].is_null() ? "NULL" : row[i].c_str();
        }
        out.push_back(line);
    }
    // A query without rows gives an empty vector, so a caller that goes on to index the result has
    // to check its size first.
    return out;
}

// A query's rows as a map from its first column to its second.
std::map<std::string, std::string> pairs(pqxx::connection& connection, const std::string& sql) {
    // The result is a map, so the order of the rows does not matter and comparing two results
    // finds missing entries as well as extra ones.
    pqxx::nontransaction work(connection);
    std::map<std::string, std::string> out;
    // A first column that turns up twice keeps its last value without notice, so queries passed
    // here need a unique first column: a primary key, a GROUP BY column, or the name of a relation
    // within one schema.
    for (const auto& row : work.exec(sql)) out[row[0].c_str()] = row[1].is_null() ? "NULL" : row[1].c_str();
    return out;
}

// Takes several statements in one string, separated by semicolons. PostgreSQL runs such a string
// as one implicit transaction, so an error in the last statement also undoes the first, and now()
// has the same value throughout. A refused statement leaves as a pqxx::sql_error, which one test
// below catches.
void execute(pqxx::connection& connection, const std::string& sql) {
    pqxx::nontransaction work(connection);
    work.exec(sql);
}

// Runs the real runner and gives the versions it applied; a failure ends the test.
std::vector<std::string> migrate(pqxx::connection& connection) {
    // The runner reports failure in its return value instead of throwing, so the result has to be
    // tested before it is dereferenced.
    auto applied = apply_migrations(connection);
    // A throw works here where a fatal gtest assertion would not, because those can only be used
    // in functions returning void. gtest reports the uncaught exception, with the runner's text,
    // as a failure of the running test.
    if (!applied) throw std::runtime_error("migrating failed: " + applied.error().text());
    // These are the versions applied by this call, in order, not the ones already recorded. A
    // database that migrate_before has brought part of the way gives a shorter list than a fresh
    // one.
    return *applied;
}

// Builds the state of an older installation: applies, each in its own transaction with its
// version row, every migration not yet recorded whose number is below `number`. The runner
// later finds those rows and goes on from there.
void migrate_before(pqxx::connection& connection, std::string_view number) {
    // IF NOT EXISTS lets a test call this twice on one database, first up to one number and later
    // up to a higher one, with old data inserted in between.
    execute(connection,
            "CREATE TABLE IF NOT EXISTS schema_migrations ("
            " version text PRIMARY KEY, applied_at timestamptz NOT NULL DEFAULT now())");
    // The walk relies on the list being in ascending order, because it stops at the first number
    // that is too high. The MigrationList test pins that order.
    for (const Migration& migration : migration_list()) {
        // The first four characters are the zero-padded number, so comparing them as text orders
        // them like numbers. The bound itself is left out: with "0031" the last migration applied
        // is 0030_extension_caller.
        if (migration.version.substr(0, 4) >= number) break;
        // The transaction is opened inside the loop, so leaving an iteration early destroys it
        // without a commit. That rolls back nothing of value, since by then it has only run a
        // SELECT.
        pqxx::work work(connection);
        std::string version(migration.version);
        // A second call passes over what the first one did: after "0031", a call with "0044"
        // starts its work at 0031_schedules. Running a migration again would fail or change data
        // twice.
        if (!work.exec_params("SELECT 1 FROM schema_migrations WHERE version = $1", version).empty()) continue;
        // The script goes through exec without parameters, because a migration may hold many
        // statements and a parameterised call takes just one.
        work.exec(std::string(migration.sql));
        // The row carries the full version name, not just the number, because that is the name the
        // lookup above searches for. Script and row are committed together, so neither can be
        // there without the other.
        work.exec_params("INSERT INTO schema_migrations (version) VALUES ($1)", version);
        work.commit();
    }
}

// The expected versions in the order they are applied. The numbers may have gaps (0018 is followed
// by 0020, 0052 by 0062), but the order may not change. A new migration needs a line here and
// another in the list that OldInstallationIsCarriedForward expects, because both are compared in
// full.
const std::vector<std::string> listed_versions = {
    "0001_initial",
    "0002_app_access",
    "0003_trunks_and_routes",
    "0004_retention",
    "0005_phonebook",
    "0006_settings",
    "0007_outbound_routes",
    "0008_recording",
    "0009_queues",
    "0010_announcements",
    "0011_voicemail",
    "0012_hold_music",
    "0013_queue_waiting",
    "0014_queue_waiting_rules",
    "0015_menus",
    "0016_agents",
    "0017_recording_scope",
    "0018_plugins",
    "0020_queue_position",
    "0021_inbound_announcement",
    "0022_voicemail_mail",
    "0023_callback",
    "0024_inbound_priority",
    "0025_plugin_hooks",
    "0026_wake_aliases",
    "0027_service_level",
    "0028_trunk_fallback",
    "0029_route_prefix",
    "0030_extension_caller",
    "0031_schedules",
    "0032_rtp_timeout",
    "0033_first_registration",
    "0034_sign_in_refusals",
    "0035_mailed_by_recording",
    "0036_mailboxes_back",
    "0037_group_recording",
    "0038_open_calls_index",
    "0039_calls_from_number",
    "0040_wake_aliases_follow_the_extension",
    "0041_trunks_keep_registering",
    "0042_the_report_went_out_before_this",
    "0043_a_trunk_never_answered_a_call",
    "0044_mailed_by_asterisks_own_id",
    "0045_asterisk_reads_what_is_stored",
    "0046_asterisk_writes_a_pause_back",
    "0047_a_trunk_keeps_its_callers_number",
    "0048_a_trunk_switched_off_unregisters",
    "0049_a_caller_id_keeps_its_backslashes",
    "0050_a_trunk_brings_no_messages",
    "0051_the_standard_hours_close_at_five",
    "0052_a_removed_trunk_unregisters",
    "0062_a_removed_menu_keeps_its_callers",
    "0063_an_expired_contact_is_no_registration",
    "0064_where_unanswered_calls_go",
    "0065_a_removed_group_or_queue_keeps_its_callers",
    "0066_open_callbacks_by_queue_and_number",
    "0067_a_removed_extensions_mailbox_waits_for_its_caller",
    "0068_sign_in_devices",
    "0069_known_devices_kept_while_used",
    "0070_a_call_keeps_each_queue_it_waited_in",
    "0071_messages_left_for_a_removed_extension_are_kept",
    "0072_networks_people_signed_in_from",
    "0073_a_line_taken_over_and_a_number_taken_again",
    "0074_sign_ins_under_way_are_no_refusals",
};

// Needs no database: it reads the built-in list, compares its names with listed_versions and scans
// the text of each script line by line.
TEST(MigrationList, EveryVersionInOrderWithoutTransactionStatements) {
    std::vector<std::string> versions;
    for (const Migration& migration : migration_list()) {
        versions.emplace_back(migration.version);
        EXPECT_FALSE(migration.sql.empty()) << migration.version;
        // The runner wraps each migration in one transaction with its version row; a
        // transaction statement of its own would commit part of it without the row.
        std::string_view rest = migration.sql;
        // Cuts one line off the front per turn. A last line without a newline is handled too: find
        // gives npos, substr then takes the whole remainder, and the remainder is set to empty so
        // the loop ends.
        while (!rest.empty()) {
            auto end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            // The npos case has to be kept apart, because npos + 1 wraps around to 0 and the same
            // line would be cut off for ever.
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
            // Seventeen characters are enough, as that is the length of "START TRANSACTION", the
            // longest of the words looked for. Upper case makes the test catch "begin" as well as
            // "BEGIN".
            std::string upper;
            // The cast to unsigned char is required: std::toupper is undefined for negative
            // values, which the bytes of a non-ASCII character can be where char is signed.
            for (char c : line.substr(0, 17)) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (std::string_view word : {"BEGIN", "COMMIT", "ROLLBACK", "START TRANSACTION"}) {
                // rfind with position 0 can match only at the start, so it gives 0 for a line that
                // begins with the word and npos otherwise. It is a plain prefix test: a line
                // starting with BEGIN inside a function body, or with a name such as begins_at,
                // counts as a hit too.
                EXPECT_NE(upper.rfind(word, 0), 0u) << migration.version << ": " << line;
            }
        }
    }
    // Comparing the vectors catches a missing, an added, a renamed and a moved migration alike.
    EXPECT_EQ(versions, listed_versions);
}

// Column names of every base table, in their order.
const std::map<std::string, std::string> table_columns = {
    {"app_tokens", "fingerprint,user_id,label,created_at,last_seen_at"},
    {"call_queue_members", "queue_number,extension,position,signed_in,paused,pause_reason"},
    {"call_queues",
     "number,label,strategy,seconds,max_wait,is_active,record_calls,announce_position,announce_holdtime,"
     "announce_every,offer_callback,service_seconds,unanswered"},
    {"callbacks", "id,queue,number,asked_at,attempts,last_try,done_at,outcome"},
    {"calls",
     "id,pbx_domain,from_number,dialled,answered_by,started_at,ringing_at,channel_answered_at,human_answered_at,"
     "ended_at,hangup_cause,ring_ms,talk_ms,queue,waited_ms,abandoned,queue_stays,circle,taken_over_by"},
    {"contacts", "number,name,company"},
    {"endpoints",
     "extension,display_name,secret,wake_driver,mobile,created_at,user_id,record_calls,mail,outbound_caller,"
     "registered_at"},
    {"groups_and_queues_leaving", "kind,number,left_at"},
    {"holidays", "name,spec,announcement,is_active"},
    {"inbound_routes", "did,target,is_active,announcement,priority,schedule"},
    {"menu_choices", "menu_number,digit,target,label"},
    {"menus", "number,label,announcement,seconds,timeout_target,invalid_target,is_active"},
    {"mailboxes_kept", "mailbox,extension,mail,kept_at"},
    {"mailboxes_leaving", "extension,left_at,taken_again_at"},
    {"menus_leaving", "number,left_at"},
    {"messages_mailed", "extension,mailed_at,recording"},
    {"outbound_routes", "pattern,trunk_name,caller_id,position,note,is_active,fallback_trunks,strip,prepend"},
    {"plugins",
     "name,fingerprint,scopes,created_at,last_seen_at,is_active,events_url,surface_url,lookup_url,hook_secret"},
    {"ps_contacts",
     "id,uri,expiration_time,qualify_frequency,outbound_proxy,path,user_agent,endpoint,reg_server,"
     "authenticate_qualify,via_addr,via_port,call_id,prune_on_boot,qualify_timeout,qualify_2xx_only"},
    {"recordings", "call_id,file,started_at,bytes,on_request"},
    {"retention", "subject,days"},
    {"ring_group_members", "group_number,extension,position"},
    {"ring_groups", "number,label,seconds,is_active,record_calls,unanswered"},
    {"schedules", "name,hours,closed_announcement,closed_target"},
    {"schema_migrations", "version,applied_at"},
    {"sessions", "fingerprint,user_id,created_at,expires_at"},
    {"settings", "key,value"},
    {"sign_in_devices", "fingerprint,user_id,created_at,expires_at,used_at"},
    {"sign_in_networks", "user_id,network,used_at"},
    {"sign_in_refusals", "id,username,address,refused_at,settled"},
    {"trunks", "name,host,username,secret,from_user,outbound_caller,registers,is_active"},
    {"trunks_leaving", "name,username,secret,left_at"},
    {"users", "id,username,password_hash,created_at,is_admin"},
    {"wake_aliases", "extension,alias,seen_at"},
};

TEST(Schema, FreshDatabaseGetsEveryTableWithItsColumns) {
    // The database is declared before the connection, and the tests below keep to that order.
    // Locals are destroyed in reverse, so the connection is closed before the database object goes
    // away.
    TestDatabase db;
    pqxx::connection connection(db.conninfo());
    // Nothing is recorded in a fresh database, so the runner has to report the complete list. This
    // also ties the runner's order to the order of migration_list().
    EXPECT_EQ(migrate(connection), listed_versions);

    // information_schema.columns lists the columns of views too, so the join to tables keeps base
    // tables only. string_agg sorts by ordinal_position, which makes the column order part of the
    // check: a column added by a later migration stands at the end.
    auto tables = pairs(connection,
                        "SELECT c.table_name, string_agg(c.column_name, ',' ORDER BY c.ordinal_position)"
                        "  FROM information_schema.columns c"
                        "  JOIN information_schema.tables t USING (table_schema, table_name)"
                        " WHERE c.table_schema = 'public' AND t.table_type = 'BASE TABLE'"
                        " GROUP BY c.table_name");
    // Equality of the maps works both ways: a table nobody listed fails the test just as a missing
    // one does.
    EXPECT_EQ(tables, table_columns);
}

TEST(Schema, TypesNullabilityAndDefaultsOfRepresentativeTables) {
    TestDatabase db;
    pqxx::connection connection(db.conninfo());
    migrate(connection);

    // One table and its expected columns, written the way rows() prints them: the four selected
    // values joined by "|".
    struct Case {
        const char* table;
        std::vector<std::string> columns;  // name, type, nullability and default
    };
    // A last field of NULL means the column has no default, so "NO|NULL" is a column that each
    // insert must fill in, and "YES|NULL" one that may be left out. Defaults are in PostgreSQL's
    // own spelling with its casts, for example ''::text for an empty text.
    const Case cases[] = {
        {"endpoints",
         {
             "extension|text|NO|NULL",
             "display_name|text|NO|''::text",
             "secret|text|NO|NULL",
             "wake_driver|text|NO|'ruvato-gateway'::text",
             "mobile|boolean|NO|false",
             "created_at|timestamp with time zone|NO|now()",
             "user_id|bigint|YES|NULL",
             "record_calls|text|NO|''::text",
             "mail|text|NO|''::text",
             "outbound_caller|text|NO|''::text",
             "registered_at|timestamp with time zone|YES|NULL",
         }},
        {"ps_contacts",
         {
             "id|character varying(255)|NO|NULL",
             "uri|character varying(511)|YES|NULL",
             "expiration_time|bigint|YES|NULL",
             "qualify_frequency|integer|YES|NULL",
             "outbound_proxy|character varying(255)|YES|NULL",
             "path|text|YES|NULL",
             "user_agent|character varying(255)|YES|NULL",
             "endpoint|character varying(255)|YES|NULL",
             "reg_server|character varying(255)|YES|NULL",
             "authenticate_qualify|character varying(5)|YES|NULL",
             "via_addr|character varying(40)|YES|NULL",
             "via_port|integer|YES|NULL",
             "call_id|character varying(255)|YES|NULL",
             "prune_on_boot|character varying(5)|YES|NULL",
             "qualify_timeout|double precision|YES|NULL",
             "qualify_2xx_only|character varying(5)|YES|NULL",
         }},
        {"plugins",
         {
             "name|text|NO|NULL",
             "fingerprint|text|NO|NULL",
             "scopes|text[]|NO|'{}'::text[]",
             "created_at|timestamp with time zone|NO|now()",
             "last_seen_at|timestamp with time zone|YES|NULL",
             "is_active|boolean|NO|true",
             "events_url|text|NO|''::text",
             "surface_url|text|NO|''::text",
             "lookup_url|text|NO|''::text",
             "hook_secret|text|NO|''::text",
         }},
        {"sign_in_refusals",
         {
             "id|bigint|NO|nextval('sign_in_refusals_id_seq'::regclass)",
             "username|text|NO|NULL",
             "address|text|NO|NULL",
             "refused_at|timestamp with time zone|NO|now()",
             "settled|boolean|NO|true",
         }},
    };
    for (const auto& c : cases) {
        // The CASE rebuilds readable type names. information_schema gives just ARRAY for an array,
        // while udt_name holds "_text", which becomes "text[]". A limited text gets its length, as
        // in "character varying(255)". Other types are shown as data_type names them.
        auto got = rows(connection,
                        "SELECT column_name,"
                        "       CASE WHEN data_type = 'ARRAY' THEN ltrim(udt_name, '_') || '[]'"
                        "            WHEN character_maximum_length IS NOT NULL"
                        "            THEN data_type || '(' || character_maximum_length || ')'"
                        "            ELSE data_type END,"
                        "       is_nullable, column_default"
                        "  FROM information_schema.columns"
                        " WHERE table_schema = 'public' AND table_name = '" + std::string(c.table) + "'"
                        " ORDER BY ordinal_position");
        // The table's name is added to the message because the loop goes on after a mismatch and
        // several tables may fail in one run.
        EXPECT_EQ(got, c.columns) << c.table;
    }

    // Column 4 is wake_driver, counted in the order of the list above. PostgreSQL never renumbers
    // a column, so the number holds as long as the table is not made again with another order.
    EXPECT_EQ(rows(connection, "SELECT col_description('endpoints'::regclass, 4)"),
              std::vector<std::string>{
                  "ruvato-gateway = woken through the default service; none = deliberately never woken"});
}

TEST(Schema, KeysUniquesChecksAndForeignKeys) {
    TestDatabase db;
    pqxx::connection connection(db.conninfo());
    migrate(connection);

    // The list must stand in byte order, because the result is sorted that way before the
    // comparison. A space sorts before an underscore and an underscore before letters, so
    // "menu_choices ..." comes first, then "menus menus_pkey", then "menus_leaving ...". An entry
    // put in the wrong place fails the test even if the constraint exists.
    const std::vector<std::string> want = {
        "app_tokens app_tokens_pkey PRIMARY KEY (fingerprint)",
        "app_tokens app_tokens_user_id_fkey FOREIGN KEY (user_id) REFERENCES users(id) ON DELETE CASCADE",
        "call_queue_members call_queue_members_extension_fkey FOREIGN KEY (extension) "
        "REFERENCES endpoints(extension) ON DELETE CASCADE",
        "call_queue_members call_queue_members_pkey PRIMARY KEY (queue_number, extension)",
        "call_queue_members call_queue_members_queue_number_fkey FOREIGN KEY (queue_number) "
        "REFERENCES call_queues(number) ON DELETE CASCADE",
        "call_queues call_queues_pkey PRIMARY KEY (number)",
        "callbacks callbacks_pkey PRIMARY KEY (id)",
        "calls calls_pkey PRIMARY KEY (id)",
        "contacts contacts_pkey PRIMARY KEY (number)",
        "endpoints endpoints_pkey PRIMARY KEY (extension)",
        "endpoints endpoints_user_id_fkey FOREIGN KEY (user_id) REFERENCES users(id) ON DELETE SET NULL",
        "endpoints endpoints_wake_driver_check CHECK ((wake_driver = ANY "
        "(ARRAY['ruvato-gateway'::text, 'none'::text])))",
        "groups_and_queues_leaving groups_and_queues_leaving_kind_check CHECK ((kind = ANY "
        "(ARRAY['group'::text, 'queue'::text])))",
        "groups_and_queues_leaving groups_and_queues_leaving_pkey PRIMARY KEY (kind, number)",
        "holidays holidays_pkey PRIMARY KEY (name)",
        "inbound_routes inbound_routes_pkey PRIMARY KEY (did)",
        "inbound_routes inbound_routes_schedule_fkey FOREIGN KEY (schedule) REFERENCES schedules(name)",
        "mailboxes_kept mailboxes_kept_pkey PRIMARY KEY (mailbox)",
        "mailboxes_leaving mailboxes_leaving_pkey PRIMARY KEY (extension)",
        "menu_choices menu_choices_menu_number_fkey FOREIGN KEY (menu_number) REFERENCES menus(number) "
        "ON DELETE CASCADE",
        "menu_choices menu_choices_pkey PRIMARY KEY (menu_number, digit)",
        "menus menus_pkey PRIMARY KEY (number)",
        "menus_leaving menus_leaving_pkey PRIMARY KEY (number)",
        "messages_mailed messages_mailed_pkey PRIMARY KEY (extension, recording)",
        "outbound_routes outbound_routes_pkey PRIMARY KEY (pattern)",
        "outbound_routes outbound_routes_trunk_name_fkey FOREIGN KEY (trunk_name) REFERENCES trunks(name) "
        "ON DELETE CASCADE",
        "plugins plugins_fingerprint_key UNIQUE (fingerprint)",
        "plugins plugins_pkey PRIMARY KEY (name)",
        "ps_contacts ps_contacts_pkey PRIMARY KEY (id)",
        "recordings recordings_pkey PRIMARY KEY (call_id)",
        "retention retention_pkey PRIMARY KEY (subject)",
        "ring_group_members ring_group_members_extension_fkey FOREIGN KEY (extension) "
        "REFERENCES endpoints(extension) ON DELETE CASCADE",
        "ring_group_members ring_group_members_group_number_fkey FOREIGN KEY (group_number) "
        "REFERENCES ring_groups(number) ON DELETE CASCADE",
        "ring_group_members ring_group_members_pkey PRIMARY KEY (group_number, extension)",
        "ring_groups ring_groups_pkey PRIMARY KEY (number)",
        "schedules schedules_pkey PRIMARY KEY (name)",
        "schema_migrations schema_migrations_pkey PRIMARY KEY (version)",
        "sessions sessions_pkey PRIMARY KEY (fingerprint)",
        "sessions sessions_user_id_fkey FOREIGN KEY (user_id) REFERENCES users(id) ON DELETE CASCADE",
        "settings settings_pkey PRIMARY KEY (key)",
        "sign_in_devices sign_in_devices_pkey PRIMARY KEY (fingerprint)",
        "sign_in_devices sign_in_devices_user_id_fkey FOREIGN KEY (user_id) REFERENCES users(id) ON DELETE CASCADE",
        "sign_in_networks sign_in_networks_pkey PRIMARY KEY (user_id, network)",
        "sign_in_networks sign_in_networks_user_id_fkey FOREIGN KEY (user_id) REFERENCES users(id) ON DELETE CASCADE",
        "sign_in_refusals sign_in_refusals_pkey PRIMARY KEY (id)",
        "trunks trunks_pkey PRIMARY KEY (name)",
        "trunks_leaving trunks_leaving_pkey PRIMARY KEY (name)",
        "users users_pkey PRIMARY KEY (id)",
        "users users_username_key UNIQUE (username)",
        "wake_aliases wake_aliases_extension_fkey FOREIGN KEY (extension) REFERENCES endpoints(extension) "
        "ON DELETE CASCADE",
        "wake_aliases wake_aliases_pkey PRIMARY KEY (extension)",
    };
    // Each line is table, constraint name and definition. The cast to regclass prints the bare
    // table name because public is on the search path, and pg_get_constraintdef spells out the
    // columns and the ON DELETE action, so a changed action shows up here.
    auto got = rows(connection,
                    "SELECT conrelid::regclass::text || ' ' || conname || ' ' || pg_get_constraintdef(oid)"
                    "  FROM pg_constraint WHERE connamespace = 'public'::regnamespace");
    // Sorted here and not with ORDER BY, because the collation of the database may weigh spaces
    // and underscores differently from a plain byte comparison.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
}

TEST(Schema, ReferentialActionsAndRefusals) {
    TestDatabase db;
    pqxx::connection connection(db.conninfo());
    migrate(connection);
    // Parents are inserted before the rows that refer to them, and the deletes at the end then set
    // off the foreign keys' actions. Extension 102 is the one that survives: it loses its user but
    // keeps its place in group 700, while what hangs on 101 has to go with it.
    execute(connection,
            "INSERT INTO users (id, username, password_hash) VALUES (1, 'anna', 'hash');"
            "INSERT INTO endpoints (extension, secret, user_id) VALUES ('101', 's1', 1), ('102', 's2', 1);"
            "INSERT INTO sessions (fingerprint, user_id, expires_at) VALUES ('f1', 1, now() + interval '1 hour');"
            "INSERT INTO app_tokens (fingerprint, user_id) VALUES ('t1', 1);"
            "INSERT INTO ring_groups (number) VALUES ('700');"
            "INSERT INTO ring_group_members (group_number, extension) VALUES ('700', '101'), ('700', '102');"
            "INSERT INTO call_queues (number) VALUES ('600');"
            "INSERT INTO call_queue_members (queue_number, extension) VALUES ('600', '101');"
            "INSERT INTO wake_aliases (extension, alias) VALUES ('101', 'a-101');"
            "INSERT INTO trunks (name, host, username, secret) VALUES ('carrier', 'sip.example', 'u', 's');"
            "INSERT INTO outbound_routes (pattern, trunk_name) VALUES ('_0X.', 'carrier');"
            "INSERT INTO inbound_routes (did, target) VALUES ('4930123', '101');"
            "INSERT INTO calls (id, pbx_domain, started_at) VALUES ('c1', 'pbx.example', now());"
            "INSERT INTO recordings (call_id, file) VALUES ('c1', '2024/c1.wav');"
            "DELETE FROM endpoints WHERE extension = '101';"
            "DELETE FROM users WHERE id = 1;"
            "DELETE FROM trunks;"
            "DELETE FROM calls;");

    // One row of scalar subqueries, so the state after all the deletes is read in one go.
    // string_agg names the remaining group member instead of counting, which proves that the right
    // one was removed.
    const std::string counts =
        "SELECT (SELECT string_agg(extension, ',') FROM ring_group_members),"
        "       (SELECT count(*) FROM call_queue_members), (SELECT count(*) FROM wake_aliases),"
        "       (SELECT count(*) FROM sessions), (SELECT count(*) FROM app_tokens),"
        "       (SELECT user_id FROM endpoints WHERE extension = '102'),"
        "       (SELECT count(*) FROM outbound_routes), (SELECT count(*) FROM recordings),"
        "       (SELECT schedule FROM inbound_routes)";
    // Read from the left: 102 is still in the group; queue members, aliases, sessions and app
    // tokens are gone; 102 has no user; the route went with its trunk. The 1 is the recording,
    // which outlives its call because recordings has no foreign key to calls. The inbound route
    // was inserted without a schedule and still has Standard.
    EXPECT_EQ(rows(connection, counts), std::vector<std::string>{"102|0|0|0|0|NULL|0|1|Standard"});

    // A statement the schema must turn down, with the SQLSTATE it has to fail with.
    struct Refusal {
        const char* name;
        const char* sql;
        const char* sqlstate;
    };
    // The codes are PostgreSQL's: 23514 is a failed check, 23503 a foreign key, 23505 a duplicate
    // and 23502 a missing value. Deleting Standard is refused only because the inbound route
    // inserted above still points to it, so that route must survive the deletes.
    const Refusal refusals[] = {
        {"a wake driver that does not exist",
         "INSERT INTO endpoints (extension, secret, wake_driver) VALUES ('103', 's', 'push')", "23514"},
        {"a schedule a number keeps", "DELETE FROM schedules WHERE name = 'Standard'", "23503"},
        {"an alias of no extension", "INSERT INTO wake_aliases (extension, alias) VALUES ('999', 'a')", "23503"},
        {"a user name twice",
         "INSERT INTO users (username, password_hash) VALUES ('bea', 'h'), ('bea', 'h')", "23505"},
        {"an extension without secret", "INSERT INTO endpoints (extension) VALUES ('104')", "23502"},
    };
    for (const auto& refusal : refusals) {
        try {
            // Running in autocommit matters here: a refused statement leaves no aborted
            // transaction behind, so the same connection can go on to the next case.
            execute(connection, refusal.sql);
            // Reached when the statement went through. ADD_FAILURE records that without leaving
            // the loop, so the remaining cases still run.
            ADD_FAILURE() << refusal.name << ": accepted";
        } catch (const pqxx::sql_error& e) {
            // The code is compared and not the message, because the message depends on the
            // server's language and wording. The specific pqxx violation classes derive from
            // sql_error, so this one catch covers each kind used above.
            EXPECT_EQ(e.sqlstate(), refusal.sqlstate) << refusal.name << ": " << e.what();
        }
    }
}

TEST(Schema, SeedRows) {
    TestDatabase db;
    pqxx::connection connection(db.conninfo());
    migrate(connection);

    // The expected map stands in an extra pair of parentheses because the preprocessor would
    // otherwise split the macro's arguments at the commas between the braces.
    EXPECT_EQ(pairs(connection, "SELECT subject, days FROM retention"),
              (std::map<std::string, std::string>{
                  {"calls", "365"},
                  {"app_tokens", "365"},
                  {"recordings", "90"},
                  {"voicemail", "180"},
                  {"plugins", "365"},
              }));
    // office_hours and closed_announcement lived here until the schedules took them over.
    EXPECT_EQ(pairs(connection, "SELECT key, value FROM settings"),
              (std::map<std::string, std::string>{
                  {"inbound_target", "00"},
                  {"record_calls", "none"},
                  {"hold_music", ""},
                  {"voicemail", "none"},
              }));
    // Standard is the only schedule on a fresh database. The trailing "|" shows that closed_target
    // is an empty text; a NULL would be printed as such.
    EXPECT_EQ(rows(connection, "SELECT name, hours, closed_announcement, closed_target FROM schedules"),
              std::vector<std::string>{"Standard|09:00-17:00,mon-fri,*,*|vm-goodbye|"});
}

TEST(Schema, IndexesBesidesKeys) {
    TestDatabase db;
    pqxx::connection connection(db.conninfo());
    migrate(connection);

    // Index name to table, method, columns and condition, in the wording of pg_indexes with the
    // part up to "ON public." cut off. That is why position is quoted: PostgreSQL quotes it when
    // it prints the definition. Indexes behind keys bear their constraint's name and are filtered
    // out by it; the constraint test covers them.
    const std::map<std::string, std::string> want = {
        {"ps_contacts_endpoint", "ps_contacts USING btree (endpoint)"},
        {"sessions_expiry", "sessions USING btree (expires_at)"},
        {"sessions_by_user", "sessions USING btree (user_id, created_at)"},
        {"calls_started_at", "calls USING btree (started_at DESC)"},
        {"calls_dialled", "calls USING btree (dialled)"},
        {"endpoints_user", "endpoints USING btree (user_id)"},
        {"app_tokens_user", "app_tokens USING btree (user_id)"},
        {"outbound_routes_order", "outbound_routes USING btree (\"position\", pattern)"},
        {"recordings_started", "recordings USING btree (started_at)"},
        {"calls_queue", "calls USING btree (queue, started_at) WHERE (queue IS NOT NULL)"},
        {"callbacks_open", "callbacks USING btree (asked_at) WHERE (done_at IS NULL)"},
        {"callbacks_open_by_number", "callbacks USING btree (queue, number) WHERE (done_at IS NULL)"},
        {"sign_in_devices_by_user", "sign_in_devices USING btree (user_id, created_at)"},
        {"sign_in_refusals_by_account", "sign_in_refusals USING btree (username, refused_at)"},
        {"sign_in_refusals_by_address", "sign_in_refusals USING btree (address, refused_at)"},
        {"calls_open", "calls USING btree (started_at) WHERE (ended_at IS NULL)"},
        {"calls_from_number", "calls USING btree (from_number)"},
        {"calls_queue_stays", "calls USING gin (queue_stays jsonb_path_ops)"},
    };
    // Every index that backs no key or unique constraint, with what it is on.
    EXPECT_EQ(pairs(connection,
                    "SELECT indexname, substring(indexdef FROM ' ON public\\.(.*)$') FROM pg_indexes"
                    " WHERE schemaname = 'public'"
                    "   AND indexname NOT IN (SELECT conname FROM pg_constraint)"),
              want);
}

TEST(RealtimeViews, ColumnsInOrderWithTheirTypes) {
    TestDatabase db;
    pqxx::connection connection(db.conninfo());
    migrate(connection);

    // Names, order and types are all pinned. The order matters beyond this test: CREATE OR REPLACE
    // VIEW can add columns only at the end, and the tests below that select * from a view expect
    // the fields in this order. Types are given by their internal names, so int4 is an integer and
    // float8 a double precision.
    const std::map<std::string, std::string> want = {
        {"ps_endpoints",
         "id varchar,transport varchar,aors varchar,auth varchar,context varchar,disallow varchar,allow varchar,"
         "direct_media varchar,message_context varchar,rtp_symmetric varchar,force_rport varchar,"
         "rewrite_contact varchar,rtp_timeout int4,rtp_timeout_hold int4,callerid varchar,mailboxes varchar,"
         "subscribe_context varchar,outbound_proxy varchar,accountcode varchar,language varchar,"
         "from_user varchar,outbound_auth varchar"},
        {"ps_auths", "id varchar,auth_type varchar,username varchar,password varchar"},
        {"registered_contacts", "endpoint varchar"},
        {"ps_aors",
         "id varchar,max_contacts int4,remove_existing varchar,qualify_frequency int4,contact varchar,"
         "default_expiration int4,mailboxes varchar,minimum_expiration int4,maximum_expiration int4,"
         "authenticate_qualify varchar,outbound_proxy varchar,support_path varchar,qualify_timeout float8,"
         "voicemail_extension varchar,remove_unavailable varchar,qualify_2xx_only varchar"},
        {"ps_registrations",
         "id varchar,transport varchar,outbound_auth varchar,server_uri varchar,client_uri varchar,"
         "contact_user varchar,retry_interval int4,forbidden_retry_interval int4,expiration int4,"
         "max_retries int4,line varchar,endpoint varchar"},
        {"queues",
         "name varchar,strategy varchar,timeout int4,timeoutrestart int4,ringinuse varchar,musicclass varchar,"
         "autofill varchar,joinempty varchar,leavewhenempty varchar,announce-position varchar,"
         "announce-holdtime varchar,announce-frequency int4,context varchar"},
        {"queue_members",
         "queue_name varchar,interface varchar,membername varchar,penalty int4,paused int4,uniqueid varchar,"
         "reason_paused varchar"},
    };
    // The join to information_schema.views drops the base tables, ps_contacts among them, which is
    // a real table in spite of its prefix.
    EXPECT_EQ(pairs(connection,
                    "SELECT c.table_name, string_agg(c.column_name || ' ' || c.udt_name, ','"
                    "                                ORDER BY c.ordinal_position)"
                    "  FROM information_schema.columns c"
                    "  JOIN information_schema.views w USING (table_schema, table_name)"
                    " WHERE c.table_schema = 'public'"
                    " GROUP BY c.table_name"),
              want);
}

TEST(RealtimeViews, PhonesThenActiveTrunks) {
    TestDatabase db;
    pqxx::connection connection(db.conninfo());
    migrate(connection);
    // The two phones differ in wake driver and in mobile, so the views' different treatment of
    // them can be seen. The three trunks cover the cases that matter: carrier is on and registers,
    // spare is on but does not register, and old would register but is switched off.
    execute(connection,
            "INSERT INTO endpoints (extension, display_name, secret, wake_driver, mobile) VALUES"
            " ('101', 'Anna Berg', 'secret-101', 'ruvato-gateway', true),"
            " ('102', 'Ben', 'secret-102', 'none', false);"
            "INSERT INTO trunks (name, host, username, secret, from_user, outbound_caller, registers, is_active)"
            " VALUES ('carrier', 'sip.carrier.example', 'acct', 'secret-c', 'acct-from', '4930123', true, true),"
            "        ('spare', 'sip.spare.example', 'sp', 'secret-s', '', '', false, true),"
            "        ('old', 'sip.old.example', 'o', 'secret-o', '', '', true, false);");

    // A view, the columns to read from it and the rows expected, in order of id.
    struct Case {
        const char* view;
        const char* columns;
        std::vector<std::string> want;
    };
    // The phones' rows show what the setup leads to: 101 gets one contact that replaces the former
    // one and is not qualified, while 102 may have ten and is checked every 60 seconds. An empty
    // from_user reaches Asterisk as NULL, as the row of spare shows. Only carrier has a
    // registration, because spare does not register and old is off.
    const Case cases[] = {
        {"ps_endpoints",
         "id, transport, aors, auth, context, message_context, allow, rtp_timeout, rtp_timeout_hold, callerid,"
         " mailboxes, from_user, outbound_auth",
         {
             "101|transport-udp|101|101|quolix-internal|quolix-messages|ulaw,alaw,g722|30|300|\"Anna Berg\" <101>|"
             "101@quolix|NULL|NULL",
             "102|transport-udp|102|102|quolix-internal|quolix-messages|ulaw,alaw,g722|30|300|\"Ben\" <102>|"
             "102@quolix|NULL|NULL",
             // A trunk answers no challenge of ours: no inbound auth, only the outbound one. Its
             // callerid would replace every caller coming in over it: the dial plan shows its
             // number on the way out instead. Its messages go to a context the dial plan never has.
             "carrier|transport-udp|carrier|NULL|quolix-inbound|quolix-no-messages|ulaw,alaw,g722|30|300|NULL|NULL|"
             "acct-from|carrier",
             "spare|transport-udp|spare|NULL|quolix-inbound|quolix-no-messages|ulaw,alaw,g722|30|300|NULL|NULL|NULL|"
             "spare",
         }},
        {"ps_auths",
         "*",
         {
             "101|userpass|101|secret-101",
             "102|userpass|102|secret-102",
             "carrier|userpass|acct|secret-c",
             // A trunk that is off keeps its credentials, so that it can un-register as it goes.
             "old|userpass|o|secret-o",
             "spare|userpass|sp|secret-s",
         }},
        {"ps_aors",
         "id, max_contacts, remove_existing, qualify_frequency, contact, qualify_timeout",
         {
             "101|1|yes|0|NULL|NULL",
             "102|10|no|60|NULL|NULL",
             "carrier|1|no|60|sip:sip.carrier.example|NULL",
             "spare|1|no|60|sip:sip.spare.example|NULL",
         }},
        {"ps_registrations",
         "*",
         // The registration identifies the provider's calls to the registered contact as the trunk's.
         {"carrier|transport-udp|carrier|sip:sip.carrier.example|sip:acct@sip.carrier.example|NULL|60|600|3600|"
          "1440|yes|carrier"}},
    };
    // The "C" collation compares bytes, so the extensions come before the trunks' names whatever
    // collation the database was created with.
    for (const auto& c : cases) {
        EXPECT_EQ(rows(connection, std::string("SELECT ") + c.columns + " FROM " + c.view +
                                       " ORDER BY id COLLATE \"C\""),
                  c.want)
            << c.view;
    }

    // The name goes between quotes with its backslashes and quotes escaped, so Asterisk's caller id
    // reader gives it back as stored; the ";" is the realtime escape's.
    execute(connection, "UPDATE endpoints SET display_name = 'Ann\\;\"Jo\"\\' WHERE extension = '102'");
    EXPECT_EQ(rows(connection, "SELECT callerid FROM ps_endpoints WHERE id = '102'"),
              std::vector<std::string>{"\"Ann\\\\^3B\\\"Jo\\\"\\\\\" <102>"});

    // Switching a trunk off takes it out of every view at once but its credentials, which its
    // registration needs to un-register as it goes.
    execute(connection, "UPDATE trunks SET is_active = false WHERE name = 'carrier'");
    // Trunks are read from these views directly after the UPDATE, with no other step in between,
    // so being switched off has to be part of the views' own conditions.
    for (const char* view : {"ps_endpoints", "ps_aors", "ps_registrations"}) {
        EXPECT_EQ(rows(connection, std::string("SELECT count(*) FROM ") + view + " WHERE id = 'carrier'"),
                  std::vector<std::string>{"0"})
            << view;
    }
    // This row is the counterpart of the three zeros above: the same trunk, the same moment, and
    // its login is still there.
    EXPECT_EQ(rows(connection, "SELECT username FROM ps_auths WHERE id = 'carrier'"), std::vector<std::string>{"acct"});
}

TEST(RealtimeViews, ActiveQueuesAndSignedInMembers) {
    TestDatabase db;
    pqxx::connection connection(db.conninfo());
    migrate(connection);
    // 600 sets its own strategy and ring time, 601 leaves both at their defaults, and 602 is
    // switched off. Among the members, 102 is paused with a reason, 103 is not signed in, and 101
    // belongs to the inactive 602 as well as to 600.
    execute(connection,
            "UPDATE settings SET value = 'jazz' WHERE key = 'hold_music';"
            "INSERT INTO endpoints (extension, secret) VALUES ('101', 's'), ('102', 's'), ('103', 's');"
            "INSERT INTO call_queues (number, strategy, seconds, max_wait, announce_every) VALUES"
            " ('600', 'rrmemory', 15, 0, 45);"
            "INSERT INTO call_queues (number, max_wait, announce_holdtime, announce_every, offer_callback)"
            " VALUES ('601', 300, true, 90, true);"
            "INSERT INTO call_queues (number, is_active) VALUES ('602', false);"
            "INSERT INTO call_queue_members (queue_number, extension, position, signed_in, paused, pause_reason)"
            " VALUES ('600', '101', 1, true, false, ''), ('600', '102', 2, true, true, 'lunch'),"
            " ('600', '103', 3, false, false, ''), ('602', '101', 0, true, false, '');");

    // 602 is missing because it is off. 601 shows the defaults ringall and 20 seconds. An interval
    // of 45 was stored for 600, yet its announce-frequency is 0, as it announces neither position
    // nor holding time; 601 announces the holding time and keeps its 90. The last field, the
    // context, is filled for 601 alone, which offers a callback.
    EXPECT_EQ(rows(connection, "SELECT * FROM queues ORDER BY name"),
              (std::vector<std::string>{
                  "600|rrmemory|15|NULL|no|jazz|yes|strict|no|no|no|0|",
                  // The longest wait is not Asterisk's yes/no timeoutrestart; Queue() carries it.
                  "601|ringall|20|NULL|no|jazz|yes|strict|no|no|yes|90|quolix-callback",
              }));
    // The stored position becomes the penalty and the paused flag becomes 0 or 1. 103 is left out
    // because it is not signed in. The membership in 602 is listed although that queue is off:
    // this view looks at the member, not at the queue's state.
    EXPECT_EQ(rows(connection, "SELECT * FROM queue_members ORDER BY queue_name, membername"),
              (std::vector<std::string>{
                  "600|PJSIP/101|101|1|0|PJSIP/101|",
                  "600|PJSIP/102|102|2|1|PJSIP/102|lunch",
                  "602|PJSIP/101|101|0|0|PJSIP/101|",
              }));

    // With the setting's row gone altogether, musicclass has to be an empty text and not NULL, and
    // both active queues must still be listed. A plain join to settings would lose them.
    execute(connection, "DELETE FROM settings WHERE key = 'hold_music'");
    EXPECT_EQ(rows(connection, "SELECT musicclass FROM queues ORDER BY name"), (std::vector<std::string>{"", ""}));
}

// What Asterisk's realtime reader makes of a value: it keeps the last piece after every ";",
// trims white space at both ends and then decodes the "^XX" escapes.
std::string as_asterisk_reads(std::string_view value) {
    // The order of the steps is the point: cut, trim, then decode. Unencoded, "semi;colon99" would
    // come out as "colon99". Encoded as "semi^3Bcolon99" it has nothing to cut, and the semicolon
    // appears only in the last step, when it can do no more harm.
    std::string piece = split(value, ';').back();
    const auto blank = [](char c) { return std::string_view(" \t\n\r\v\f").find(c) != std::string_view::npos; };
    while (!piece.empty() && blank(piece.back())) piece.pop_back();
    // If the text was nothing but blanks, the loop before has already emptied it. The start then
    // stays 0 and substr gives an empty view, since start can never pass the end of the piece.
    std::size_t start = 0;
    while (start < piece.size() && blank(piece[start])) ++start;
    // Decoding comes last so that blanks written as escapes survive the trimming: "^20trunk
    // secret^20" begins and ends with a character that is no blank and becomes " trunk secret "
    // only here.
    return decode_realtime_text(std::string_view(piece).substr(start));
}

TEST(RealtimeViews, StoredTextReachesAsteriskAsStored) {
    TestDatabase db;
    pqxx::connection connection(db.conninfo());
    migrate(connection);

    // The encoding itself, for texts Asterisk would otherwise cut, trim or decode.
    const char* texts[] = {"semi;colon99", "caret^3Bpass", "Dr; Who", "trailing ", " leading", "   ", "^", ";",
                           "a;b;c", "^^5E^3B", "tab\t", "\nline", "Grüße; ^ ok", "plain", ""};
    // Each text goes through the database's encoder and back through the reader above. Those that
    // already look encoded, such as "^^5E^3B", matter most: they come back unchanged only if the
    // caret itself is encoded.
    for (const char* text : texts) {
        // The transaction belongs to one turn of the loop. It has to be gone before the call to
        // rows() below opens another on the same connection.
        pqxx::nontransaction work(connection);
        // The text is passed as a parameter, so quotes, line breaks and carets arrive exactly as
        // written, without any SQL quoting that could blur what is being tested.
        auto encoded = work.exec_params("SELECT realtime_text($1)", std::string(text))[0][0].as<std::string>();
        EXPECT_EQ(as_asterisk_reads(encoded), text) << "stored [" << text << "], encoded [" << encoded << "]";
        // A semicolon in the encoded form would make the reader drop what stands before it, so the
        // encoder may not leave one anywhere, whatever the round trip gives.
        EXPECT_EQ(encoded.find(';'), std::string::npos) << text;
    }
    // NULL must stay NULL and not turn into an empty text, since the two mean different things in
    // the views. PostgreSQL prints the boolean as "t".
    EXPECT_EQ(rows(connection, "SELECT realtime_text(NULL) IS NULL"), std::vector<std::string>{"t"});

    // The trunk carries a troublesome character in nearly every field: semicolons, a caret
    // followed by a digit, and blanks at both ends of the secret. Extension 24 has an empty name,
    // and its secret contains what looks like a finished escape.
    execute(connection,
            "INSERT INTO endpoints (extension, display_name, secret) VALUES"
            " ('23', 'Dr; Who', 'semi;colon99'), ('24', '', 'caret^3Bpass');"
            "INSERT INTO trunks (name, host, username, secret, from_user, outbound_caller) VALUES"
            " ('carrier', 'sip.example^1;x', 'acct;1', ' trunk secret ', 'from;me', '49;30');"
            "INSERT INTO call_queues (number) VALUES ('600');"
            "INSERT INTO call_queue_members (queue_number, extension, paused, pause_reason) VALUES"
            " ('600', '23', true, 'back at 2; maybe ');"
            "UPDATE settings SET value = 'jazz;blue' WHERE key = 'hold_music';");

    // The examples a person meets: the password a phone is given, the name on its calls.
    EXPECT_EQ(rows(connection, "SELECT password FROM ps_auths WHERE id = '23'"),
              std::vector<std::string>{"semi^3Bcolon99"});
    // Only the caret is replaced, by ^5E; the "3B" after it stays as plain text. Read back, ^5E
    // gives the caret and "3B" follows it, so the phone's password is caret^3Bpass again and not
    // one with a semicolon.
    EXPECT_EQ(rows(connection, "SELECT password FROM ps_auths WHERE id = '24'"),
              std::vector<std::string>{"caret^5E3Bpass"});
    // The blanks at the two ends become ^20, while the one in the middle stays, because the reader
    // trims the ends only.
    EXPECT_EQ(rows(connection, "SELECT password FROM ps_auths WHERE id = 'carrier'"),
              std::vector<std::string>{"^20trunk secret^20"});
    // An empty display name still gets its pair of quotes, so the number keeps its place in the
    // angle brackets.
    EXPECT_EQ(rows(connection, "SELECT callerid FROM ps_endpoints WHERE id IN ('23', '24') ORDER BY id"),
              (std::vector<std::string>{"\"Dr^3B Who\" <23>", "\"\" <24>"}));

    // Every column of stored text, read as Asterisk reads it, is the stored text.
    struct Column {
        // A query for a single value, and the text that Asterisk must end up with after reading
        // it.
        const char* sql;
        const char* stored;
    };
    // Some of these are put together from several stored fields: client_uri joins the user name
    // acct;1 and the host sip.example^1;x behind "sip:". The result has to be right as a whole,
    // since one semicolon left in any part would cut off everything before it.
    const Column columns[] = {
        {"SELECT password FROM ps_auths WHERE id = '23'", "semi;colon99"},
        {"SELECT password FROM ps_auths WHERE id = 'carrier'", " trunk secret "},
        {"SELECT username FROM ps_auths WHERE id = 'carrier'", "acct;1"},
        {"SELECT callerid FROM ps_endpoints WHERE id = '23'", "\"Dr; Who\" <23>"},
        {"SELECT from_user FROM ps_endpoints WHERE id = 'carrier'", "from;me"},
        {"SELECT contact FROM ps_aors WHERE id = 'carrier'", "sip:sip.example^1;x"},
        {"SELECT server_uri FROM ps_registrations WHERE id = 'carrier'", "sip:sip.example^1;x"},
        {"SELECT client_uri FROM ps_registrations WHERE id = 'carrier'", "sip:acct;1@sip.example^1;x"},
        {"SELECT musicclass FROM queues WHERE name = '600'", "jazz;blue"},
        {"SELECT reason_paused FROM queue_members WHERE membername = '23'", "back at 2; maybe "},
    };
    for (const auto& column : columns) {
        auto got = rows(connection, column.sql);
        // Fatal, unlike the other checks in the loop, because the next line reads got[0], which
        // does not exist if the view has no such row.
        ASSERT_EQ(got.size(), 1U) << column.sql;
        // The raw value is printed too, so a failure shows whether the encoding or the choice of
        // the stored field is at fault.
        EXPECT_EQ(as_asterisk_reads(got[0]), column.stored) << column.sql << ": " << got[0];
    }
}

TEST(DataMigrations, OldInstallationIsCarriedForward) {
    TestDatabase db;
    pqxx::connection connection(db.conninfo());

    // An installation from before schedules, with data every later data step touches.
    migrate_before(connection, "0031");
    // Rows chosen for what later steps do to them: an alias for 999, an extension that does not
    // exist; a call answered by the name of a trunk next to one answered by an extension and one
    // not answered; and a mailed message known by its id alone. The hours and the announcement
    // differ from the seed, so a default put in their place would be noticed.
    execute(connection,
            "INSERT INTO endpoints (extension, secret) VALUES ('101', 's1'), ('102', 's2');"
            "INSERT INTO trunks (name, host, username, secret) VALUES ('carrier', 'sip.example', 'u', 's');"
            "INSERT INTO inbound_routes (did, target) VALUES ('4930123', '101'), ('', '102');"
            "UPDATE settings SET value = '08:00-17:59,mon-sat,*,*' WHERE key = 'office_hours';"
            "UPDATE settings SET value = 'custom/closed' WHERE key = 'closed_announcement';"
            "INSERT INTO settings (key, value) VALUES ('report_sent_at', '2024-03-01');"
            "INSERT INTO wake_aliases (extension, alias) VALUES ('101', 'alias-101'), ('999', 'alias-gone');"
            "INSERT INTO calls (id, pbx_domain, started_at, answered_by) VALUES"
            " ('c1', 'pbx', now(), 'carrier'), ('c2', 'pbx', now(), '101'), ('c3', 'pbx', now(), NULL);"
            "INSERT INTO messages_mailed (extension, id) VALUES ('101', 'msg0003');");
    // The oid tells a replaced view from one made again: CREATE OR REPLACE VIEW keeps it, while
    // DROP and CREATE give a new one, even if the definition is the same.
    const std::string view_oids =
        "SELECT relname, oid::text FROM pg_class WHERE relkind = 'v'"
        " AND relnamespace = 'public'::regnamespace";
    // The first of three snapshots, taken with the migrations applied up to 0030.
    auto before = pairs(connection, view_oids);

    // A message mailed while the time it was left was part of the key.
    migrate_before(connection, "0044");
    // The column left_epoch exists at this stage but not in the finished table, so the row can be
    // written only between the two migration runs.
    execute(connection,
            "INSERT INTO messages_mailed (extension, id, left_epoch) VALUES ('101', 'msg0004', 1700000000)");

    // The second snapshot, with everything up to 0043 applied. Comparing it with the last one
    // shows what the final run alone did to the views.
    auto before_last = pairs(connection, view_oids);
    // The runner must take the rows written by migrate_before for its own and apply nothing below
    // 0044. A version added to listed_versions has to be added at the end of this list too.
    EXPECT_EQ(migrate(connection),
              (std::vector<std::string>{"0044_mailed_by_asterisks_own_id", "0045_asterisk_reads_what_is_stored",
                                        "0046_asterisk_writes_a_pause_back", "0047_a_trunk_keeps_its_callers_number",
                                        "0048_a_trunk_switched_off_unregisters",
                                        "0049_a_caller_id_keeps_its_backslashes",
                                        "0050_a_trunk_brings_no_messages",
                                        "0051_the_standard_hours_close_at_five",
                                        "0052_a_removed_trunk_unregisters",
                                        "0062_a_removed_menu_keeps_its_callers",
                                        "0063_an_expired_contact_is_no_registration",
                                        "0064_where_unanswered_calls_go",
                                        "0065_a_removed_group_or_queue_keeps_its_callers",
                                        "0066_open_callbacks_by_queue_and_number",
                                        "0067_a_removed_extensions_mailbox_waits_for_its_caller",
                                        "0068_sign_in_devices",
                                        "0069_known_devices_kept_while_used",
                                        "0070_a_call_keeps_each_queue_it_waited_in",
                                        "0071_messages_left_for_a_removed_extension_are_kept",
                                        "0072_networks_people_signed_in_from",
                                        "0073_a_line_taken_over_and_a_number_taken_again",
                                        "0074_sign_ins_under_way_are_no_refusals"}));

    // Both settings have moved into Standard with the installation's own values. The hours
    // 08:00-17:59 are left as written by the later step that changes the seeded ones.
    EXPECT_EQ(rows(connection, "SELECT name, hours, closed_announcement, closed_target FROM schedules"),
              std::vector<std::string>{"Standard|08:00-17:59,mon-sat,*,*|custom/closed|"});
    // The two moved settings no longer have rows. The day of the report was copied to
    // report_out_at, and report_sent_at stays beside it.
    EXPECT_EQ(rows(connection,
                   "SELECT key, value FROM settings"
                   " WHERE key IN ('office_hours', 'closed_announcement', 'report_sent_at', 'report_out_at')"
                   " ORDER BY key"),
              (std::vector<std::string>{"report_out_at|2024-03-01", "report_sent_at|2024-03-01"}));
    // Routes that existed before there were schedules get Standard as well. The first line starts
    // with "|" because that route's did is the empty text.
    EXPECT_EQ(rows(connection, "SELECT did, schedule FROM inbound_routes ORDER BY did"),
              (std::vector<std::string>{"|Standard", "4930123|Standard"}));
    // The alias of 999 has been removed. It could not have stayed, since wake_aliases now has a
    // foreign key to endpoints.
    EXPECT_EQ(rows(connection, "SELECT extension, alias FROM wake_aliases"),
              std::vector<std::string>{"101|alias-101"});
    // c1 named the trunk carrier as the one who answered, and that is cleared to NULL. c2 names an
    // extension and stays, and c3 had no answer to begin with.
    EXPECT_EQ(rows(connection, "SELECT id, answered_by FROM calls ORDER BY id"),
              (std::vector<std::string>{"c1|NULL", "c2|101", "c3|NULL"}));
    // The new key joins the old id and the time the message was left: msg0004 with 1700000000
    // becomes msg0004@1700000000. The older row was written before that time was recorded and gets
    // 0 in its place.
    EXPECT_EQ(rows(connection, "SELECT extension, recording FROM messages_mailed ORDER BY recording"),
              (std::vector<std::string>{"101|msg0003@0", "101|msg0004@1700000000"}));

    // Views whose column list stayed were replaced in place, so Asterisk never found them
    // missing; the ones that gained a column in the middle were made again.
    auto after = pairs(connection, view_oids);
    // A view and whether it should have the same oid at the end as it had before 0031.
    struct Identity {
        const char* view;
        bool same;
    };
    // The two marked false were made again somewhere from 0031 to 0043: the loop further down
    // shows that no view present after 0043 changed its oid in the last run. A migration that
    // drops and recreates one of the others would fail here.
    for (const Identity& view : {Identity{"ps_auths", true}, Identity{"ps_aors", true}, Identity{"queues", true},
                                 Identity{"queue_members", true}, Identity{"ps_endpoints", false},
                                 Identity{"ps_registrations", false}}) {
        // This has to come before the comparison, because operator[] on a map inserts an empty
        // value for a missing name. Two missing views would then compare as equal and pass.
        ASSERT_TRUE(before.count(view.view) && after.count(view.view)) << view.view;
        EXPECT_EQ(before[view.view] == after[view.view], view.same) << view.view;
    }
    // Views made since are new; every view that was there kept its place.
    for (const auto& [view, oid] : before_last) {
        // A view that was dropped since fails here as well: after[view] then gives an empty text,
        // which equals no oid.
        EXPECT_EQ(after[view], oid) << view << ": the last replacement of every view kept each in place";
    }
}

TEST(DataMigrations, SettingsMoveIntoStandardAndTheReportDay) {
    // The settings an old installation might hold, what Standard has to become, and the value of
    // report_out_at afterwards.
    struct Case {
        const char* name;
        const char* old_settings;  // run on the installation from before schedules
        const char* standard;
        // No value means that the row must not exist, which is different from a row with an empty
        // text.
        std::optional<std::string> report_out_at;
    };
    // The second case shows that missing rows lead to the same result as the seeded ones. In the
    // third, the installation's own hours are kept while its empty announcement falls back to
    // vm-goodbye, and a report_out_at that is already there wins over report_sent_at: 2024-04-30
    // stays and 2024-05-02 is not copied over it.
    const Case cases[] = {
        {"the seeded values, no report yet", "", "09:00-17:00,mon-fri,*,*|vm-goodbye", std::nullopt},
        {"both rows missing, a report attempted",
         "DELETE FROM settings WHERE key IN ('office_hours', 'closed_announcement');"
         "INSERT INTO settings (key, value) VALUES ('report_sent_at', '2024-05-02');",
         "09:00-17:00,mon-fri,*,*|vm-goodbye", "2024-05-02"},
        {"own hours, an empty announcement, a report already out",
         "UPDATE settings SET value = '10:00-12:00,*,*,*' WHERE key = 'office_hours';"
         "UPDATE settings SET value = '' WHERE key = 'closed_announcement';"
         "INSERT INTO settings (key, value) VALUES ('report_sent_at', '2024-05-02'), ('report_out_at', '2024-04-30');",
         "10:00-12:00,*,*,*|vm-goodbye", "2024-04-30"},
    };
    for (const auto& c : cases) {
        // Every case needs a database of its own, because each one starts from the state before
        // 0031, and the case before has already migrated past it.
        TestDatabase db;
        pqxx::connection connection(db.conninfo());
        migrate_before(connection, "0031");
        // The first case changes nothing after the seed, so it has no statement to run.
        if (*c.old_settings != '\0') execute(connection, c.old_settings);
        migrate(connection);

        // The seeded hours read 09:00-17:00 here because the run also passes 0051, which moves the
        // seeded closing time to the full hour.
        EXPECT_EQ(rows(connection, "SELECT hours, closed_announcement FROM schedules WHERE name = 'Standard'"),
                  std::vector<std::string>{c.standard})
            << c.name;
        auto settings = pairs(connection, "SELECT key, value FROM settings");
        // Neither of the old keys may be left behind; the condition is true as soon as one of them
        // is.
        EXPECT_FALSE(settings.count("office_hours") || settings.count("closed_announcement")) << c.name;
        auto out = settings.find("report_out_at");
        // The lookup is turned into an optional so that both sides can be compared in one step: a
        // missing row becomes nullopt and matches the first case alone.
        EXPECT_EQ(out == settings.end() ? std::nullopt : std::optional<std::string>(out->second), c.report_out_at)
            << c.name;
    }
}

// The seeded hours "09:00-16:59" closed at 17:00 while the end minute was counted open; now that
// hours close at the minute written, hours that are exactly the seed close at 17:00 again, and
// any other hours stay as they were written.
TEST(DataMigrations, TheSeededHoursCloseAtFiveAsTheyDid) {
    TestDatabase db;
    pqxx::connection connection(db.conninfo());
    // Stops after 0050, so the schedules inserted next are already there when 0051 runs. Standard
    // exists by then too, made by an earlier migration.
    migrate_before(connection, "0051");
    // Zweigstelle has exactly the seeded hours under another name. The others differ in one part
    // each: Samstag in the days, Vormittag and Spät in the closing time. A step that looked only
    // for "16:59" would wrongly change Samstag.
    execute(connection,
            "INSERT INTO schedules (name, hours) VALUES"
            " ('Zweigstelle', '09:00-16:59,mon-fri,*,*'),"
            " ('Samstag', '09:00-16:59,mon-sat,*,*'),"
            " ('Vormittag', '09:00-12:00,mon-fri,*,*'),"
            " ('Spät', '09:00-17:59,mon-fri,*,*')");
    migrate(connection);

    // Standard and Zweigstelle have moved to 17:00, so the match goes by the hours and not by the
    // name. The "C" collation keeps the order the same everywhere, even with the umlaut in one
    // name.
    EXPECT_EQ(rows(connection, "SELECT name, hours FROM schedules ORDER BY name COLLATE \"C\""),
              (std::vector<std::string>{"Samstag|09:00-16:59,mon-sat,*,*", "Spät|09:00-17:59,mon-fri,*,*",
                                        "Standard|09:00-17:00,mon-fri,*,*", "Vormittag|09:00-12:00,mon-fri,*,*",
                                        "Zweigstelle|09:00-17:00,mon-fri,*,*"}));
}

// A removed trunk's credentials stay in ps_auths for ten minutes, so that Asterisk can answer the
// challenge to the un-REGISTER it sends when the trunk's registration goes; a trunk of the same
// name made meanwhile answers with its own, and after the ten minutes they are gone.
TEST(RealtimeViews, ARemovedTrunksCredentialsStayUntilItUnregistered) {
    TestDatabase db;
    pqxx::connection connection(db.conninfo());
    migrate(connection);
    // The pattern takes in carrier2 as well, a trunk that stays in place until the end and shows
    // that removing one trunk leaves the other's login alone.
    const std::string auths = "SELECT id, username, password FROM ps_auths WHERE id LIKE 'carrier%' ORDER BY id";
    execute(connection,
            "INSERT INTO trunks (name, host, username, secret) VALUES"
            " ('carrier', 'sip.example', 'acct', 'old secret'), ('carrier2', 'sip.example', 'acct2', 'second')");

    // A plain DELETE is all it takes: the schema itself has to put the credentials aside, without
    // help from the program that removes the trunk.
    execute(connection, "DELETE FROM trunks WHERE name = 'carrier'");
    EXPECT_EQ(rows(connection, auths), (std::vector<std::string>{"carrier|acct|old secret", "carrier2|acct2|second"}));
    // The registration, unlike the login, goes at once. Its disappearance is what makes Asterisk
    // un-register.
    EXPECT_EQ(rows(connection, "SELECT count(*) FROM ps_registrations WHERE id = 'carrier'"),
              std::vector<std::string>{"0"});

    execute(connection,
            "INSERT INTO trunks (name, host, username, secret) VALUES ('carrier', 'sip.example', 'new', 'new secret')");
    // There must be one row for carrier, not two, although trunks_leaving still holds the old
    // login under the same name. The living trunk's row wins.
    EXPECT_EQ(rows(connection, auths), (std::vector<std::string>{"carrier|new|new secret", "carrier2|acct2|second"}));

    // Moves the time of removal back instead of waiting, to just past the ten minutes. At this
    // point the table holds the old login of carrier.
    execute(connection, "UPDATE trunks_leaving SET left_at = now() - interval '11 minutes'");
    // The second removal of the same name meets a row that is already there, and name is the
    // primary key. The new login and a new time have to take the place of the old ones, otherwise
    // the next check would find nothing or the old secret.
    execute(connection, "DELETE FROM trunks WHERE name = 'carrier'");
    EXPECT_EQ(rows(connection, auths), (std::vector<std::string>{"carrier|new|new secret", "carrier2|acct2|second"}));
    execute(connection, "UPDATE trunks_leaving SET left_at = now() - interval '11 minutes'");
    // After ageing, the view no longer shows carrier, although nothing has been deleted since: the
    // view compares the time itself. carrier2 still exists and is shown from trunks.
    EXPECT_EQ(rows(connection, auths), std::vector<std::string>{"carrier2|acct2|second"});
    execute(connection, "DELETE FROM trunks WHERE name = 'carrier2'");
    // Read from the table and not from the view, since the view hides old rows anyway. The row of
    // carrier was past its time and is cleared when carrier2 is removed; carrier2's own row has
    // just been written.
    EXPECT_EQ(rows(connection, "SELECT name FROM trunks_leaving"), std::vector<std::string>{"carrier2"})
        << "credentials older than ten minutes go with the next removal";
}

// Told a pause over the manager, Asterisk writes it back into queue_members by the member's
// uniqueid, which names the agent in every queue of theirs. The write is taken, one row per
// membership as Asterisk counts it, and the stored pauses stay as the server stored them.
TEST(RealtimeViews, AsterisksPauseWriteBackIsTakenAndChangesNothing) {
    TestDatabase db;
    pqxx::connection connection(db.conninfo());
    migrate(connection);
    // One agent in two queues, paused in 600 and not in 601. Both memberships share the uniqueid
    // PJSIP/23, so a write by that id reaches both.
    execute(connection,
            "INSERT INTO endpoints (extension, secret) VALUES ('23', 's');"
            "INSERT INTO call_queues (number) VALUES ('600'), ('601');"
            "INSERT INTO call_queue_members (queue_number, extension, paused, pause_reason) VALUES"
            " ('600', '23', true, 'lunch'), ('601', '23', false, '');");
    // RETURNING gives one row for each row the view reports as updated, and the outer query counts
    // them. The 2 is what Asterisk would see as the number of rows affected, although nothing is
    // stored.
    EXPECT_EQ(rows(connection,
                   "WITH written AS (UPDATE queue_members SET paused = 1 WHERE uniqueid = 'PJSIP/23' RETURNING 1)"
                   " SELECT count(*) FROM written"),
              std::vector<std::string>{"2"});
    // Had the write gone through to the table, 601 would now read "t". The reason lunch has to
    // survive as well, and 601 keeps its empty one, which is why its line ends in "|".
    EXPECT_EQ(rows(connection, "SELECT queue_number, paused, pause_reason FROM call_queue_members ORDER BY 1"),
              (std::vector<std::string>{"600|t|lunch", "601|f|"}))
        << "a pause in one queue never moves to another";
}

}  // namespace
}  // namespace quolix
