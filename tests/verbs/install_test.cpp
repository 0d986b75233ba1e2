// "install" run as a process: its refusals before the database, its questions over a pipe and on a
// terminal, and whole runs with every path in a folder of the test's own.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "asterisk/config_files.hpp"
#include "core/db_route.hpp"
#include "core/env.hpp"
#include "core/env_file.hpp"
#include "core/text.hpp"
#include "credentials/passwords.hpp"
#include "install/service_files.hpp"
#include "support/temp_dir.hpp"
#include "verb_fixture.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using testing::nowhere_db;
using testing::read_file;

// The whole refusal for a run that lacks both answers, without the closing "Error:" line that the
// caller appends. When just one answer is missing, the verb prints just that paragraph and the
// last line, so those tests spell the shorter text out instead of cutting it from this constant.
const std::string missing_lines =
    "missing --sip-domain: the name this PBX answers to. A phone with accounts on two systems cannot tell them apart "
    "without it.\n"
    "missing --admin: who administers this system. Their password is read from stdin.\n"
    "or run it with no arguments on a terminal, or with --interactive, to be asked\n";

// Every test gets its own migrated database and its own temporary folder, and the verb runs as a
// child process against them. The assertions then look at what the process left behind: exit
// status, the two output streams, files under `dir` and rows in `database`. Runs within one test
// share both, which is how the tests of a second run work and why loops over cases have to clear
// files between rounds.
class Install : public ::testing::Test {
protected:
    // `quolix install <arguments>` with every path the verb writes under the test's folder, the
    // enrolment pointed at a port nobody listens on, and `input` on standard input.
    testing::ProcessResult install(std::vector<std::string> arguments, const std::string& input,
                                   std::optional<std::string> db = std::nullopt,
                                   testing::EnvChanges env_changes = {}) const {
        // The arguments go to the process as a list, not through a shell, so blanks and quotes in
        // a test's values arrive unchanged.
        std::vector<std::string> args = {testing::quolix_binary(), "install"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        // The machine's folders and environment file are the test's own, and hold nothing.
        testing::EnvChanges env = testing::machine_environment(dir.path() / "machine");
        // Without a `db` argument the run uses the fixture's migrated database. Tests of early
        // refusals pass `nowhere_db` instead, so that a run which got as far as connecting would
        // show a different error.
        env["QUOLIX_DB"] = db.value_or(database.conninfo());
        // A variable set to nullopt is taken out of the child's environment. Without this, values
        // exported in the shell that runs the tests would answer questions or change files that
        // the tests expect to come from options or defaults.
        for (const char* unset : {"QUOLIX_TRUNK_SECRET", "QUOLIX_RTP_PORTS", "QUOLIX_EXTERNAL_ADDRESS", "QUOLIX_LOCAL_NETS"}) {
            env[unset] = std::nullopt;
        }
        // The caller's changes go in last so that they win over everything above. The trunk test
        // depends on it: it sets QUOLIX_TRUNK_SECRET, which the loop just before has unset.
        for (auto& [name, value] : env_changes) env[name] = value;
        return testing::run_process(args, env, input);
    }

    // The options that put every file of the run into the test's folder.
    std::vector<std::string> paths() const {
        // Port 1 on the loopback address refuses the connection, so enrolment for wake-ups fails
        // quickly and without leaving the machine. Install treats that as a remark and still ends
        // with status 0, so the other steps can be tested with it in place.
        return {"--asterisk-config", (dir.path() / "asterisk").string(),
                "--env-file",        env_file().string(),
                "--service-file",    unit_file().string(),
                "--asterisk-dropin", dropin_file().string(),
                "--wake-url",        "http://127.0.0.1:1/wake",
                "--wake-token-file", (dir.path() / "wake-token").string()};
    }
    // The test's own arguments come after the common paths on purpose. Several tests name
    // `--service-file` or `--env-file` a second time, for example `--service-file none`, and count
    // on the later value replacing the one from `paths()`.
    std::vector<std::string> with_paths(std::vector<std::string> arguments) const {
        auto all = paths();
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }

    // The folders of these three files are not created by the fixture. A first run has to make
    // `etc/quolix`, `systemd` and `asterisk.service.d` itself.
    fs::path env_file() const { return dir.path() / "etc/quolix/quolix.env"; }
    fs::path unit_file() const { return dir.path() / "systemd/quolix.service"; }
    fs::path dropin_file() const { return dir.path() / "systemd/asterisk.service.d/quolix-odbc.conf"; }
    std::string asterisk_file(const std::string& name) const { return read_file(dir.path() / "asterisk" / name); }

    // First column of the first row, as text. Callers cast counts and booleans in SQL with
    // `::text`, so they compare with strings such as "1" and "true".
    std::string value(const std::string& sql) const { return database.first_text(sql); }

    // The environment file's entries after its two comment lines.
    std::map<std::string, std::string> environment() const {
        // Values are kept raw, exactly as they stand after the first '=', with no unquoting. A
        // value that itself holds '=' survives: `A=b=c` gives `A` and `b=c`. If a name occurs
        // twice, the later line wins. Tests whose values need escapes use the program's own
        // reader, `find_env_file_value`, instead of this map.
        std::map<std::string, std::string> entries;
        for (const auto& line : split(read_file(env_file()), '\n')) {
            if (line.empty() || line.starts_with('#')) continue;
            const auto equals = line.find('=');
            entries[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return entries;
    }

    // Migrated beforehand, so an ordinary run finds its tables in place. The test about migration
    // messages undoes one step of this, and makes a second, empty database for the other case.
    testing::TestDatabase database{testing::Schema::migrated};
    testing::TempDir dir;
};

// The order of checks matters here: missing answers, a short password and a bad host name have to
// be reported before a connection is tried. Each case runs against a database that does not exist
// and compares standard error as a whole, so a connection error in place of the refusal, or beside
// it, fails the case.
TEST_F(Install, RefusesBeforeTheDatabaseIsTouched) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        // Standard input of the process; its first line is the administrator's password.
        std::string input;
        std::string err;
    } cases[] = {
        {"no arguments and no terminal", {}, "", missing_lines + "Error: \"nothing was changed\"\n"},
        {"--admin missing", {"--sip-domain", "pbx.example"}, "long enough password\n",
         "missing --admin: who administers this system. Their password is read from stdin.\n"
         "or run it with no arguments on a terminal, or with --interactive, to be asked\n"
         "Error: \"nothing was changed\"\n"},
        {"eleven bytes", {"--sip-domain", "pbx.example", "--admin", "boss"}, "elevenbytes\r\n",
         "Error: \"a password under twelve characters is not worth storing\"\n"},
        {"not a host name", {"--sip-domain", "p", "--admin", "b", "--https-domain", "pbx_example"}, "long enough password\n",
         "Error: \"--https-domain pbx_example is not a host name: letters, digits, dots and hyphens\"\n"},
    };
    // "elevenbytes" is 6 + 5 = 11 bytes. The line ends in "\r\n", and the '\r' must not count:
    // with it the password would be 12 bytes long and pass.
    for (const auto& c : cases) {
        auto result = install(c.arguments, c.input, nowhere_db);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
        EXPECT_EQ(result.out, "") << c.name;
    }
    // Twelve bytes pass even as fewer characters: the run goes on to the database, which is not there.
    auto twelve_bytes = install({"--sip-domain", "p", "--admin", "b"}, "\xC3\xA4\xC3\xB6\xC3\xBC" "abcdef\n", nowhere_db);
    EXPECT_EQ(twelve_bytes.status, 1);
    // The run must fail for another reason than the password's length, so the word from that
    // refusal may not appear. The exact connection error is left open, since libpq words it.
    EXPECT_EQ(twelve_bytes.err.find("twelve"), std::string::npos) << twelve_bytes.err;
    EXPECT_TRUE(twelve_bytes.err.starts_with("Error: ")) << twelve_bytes.err;
    EXPECT_FALSE(fs::exists(dir.path() / "asterisk"));
}

// Install starts from the environment file every verb reads, the one QUOLIX_ENV_FILE names: a test
// names its own, and never meets the machine's /etc/quolix/quolix.env. A file of the test's own,
// standing for the machine's, holds the answer to the SIP domain; its --admin is still missing.
TEST_F(Install, StartsFromTheEnvironmentFileTheVerbsRead) {
    const fs::path machines = dir.write("machine/quolix.env", "QUOLIX_SIP_DOMAIN=pbx.machine.example\n");
    // QUOLIX_ENV_FILE given here replaces the one `machine_environment` set. The refusal names
    // just `--admin`, without the `--sip-domain` paragraph, which shows that the file's
    // QUOLIX_SIP_DOMAIN was read and counted as an answer.
    auto result = install({}, "", nowhere_db, {{"QUOLIX_ENV_FILE", machines.string()}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "missing --admin: who administers this system. Their password is read from stdin.\n"
              "or run it with no arguments on a terminal, or with --interactive, to be asked\n"
              "Error: \"nothing was changed\"\n");
    // Reading the file as a starting point must not rewrite it when the run is refused.
    EXPECT_EQ(read_file(machines), "QUOLIX_SIP_DOMAIN=pbx.machine.example\n") << "nothing was written";
}

TEST_F(Install, AsksOverAPipeWithInteractive) {
    // Fourteen lines for fourteen prompts, in order: domain, https, administrator, three pairs of
    // passwords, then the trunk. The first pair matches but is too short, the second differs, the
    // third is accepted. "yonder" counts as yes, since the questions about the provider follow it,
    // and the empty last line takes the empty default for the number.
    const std::string answers = "pbx.example\nnone\nboss\nshort\nshort\ncorrect horse battery\ncorrect horse\n"
                                "correct horse battery\ncorrect horse battery\nyonder\nsip.carrier.example\nu1\ns1\n\n";
    // Values given as options do not suppress their questions under `--interactive`; they become
    // the defaults shown in brackets. The answers typed over the pipe then replace them.
    auto result = install({"--interactive", "--https-domain", "www.example", "--sip-domain", "given.example"}, answers,
                          nowhere_db);
    // Prompts run together here because the line feeds seen on a terminal come from echoed input,
    // and a pipe echoes nothing. The whole output is compared, so a new or reworded question has
    // to be added here and given its line in `answers`.
    EXPECT_EQ(result.out,
              "The name phones register against (the SIP domain) [given.example]: "
              "The address on the internet, for https [www.example]: "
              "The first administrator [admin]: "
              "Their password, twelve characters or more: Once more: "
              "That is under twelve characters. Again.\n"
              "Their password, twelve characters or more: Once more: "
              "The two differ. Again.\n"
              "Their password, twelve characters or more: Once more: "
              "Add a trunk now, the provider that carries calls out? (y/n) [n]: "
              "The provider's host, e.g. sip.provider.example: "
              "The username there: "
              "The secret it gave you: "
              "The number the world sees on calls out []: ")
        << "no echo switching and no extra line feeds off a terminal";
    EXPECT_EQ(result.status, 1) << "the database is not there";
    EXPECT_EQ(result.err.find("https"), std::string::npos) << "none dropped the domain before it was judged";

    // The blank second line accepts the default for https, "boss" names the administrator, and
    // then the input is used up. The error has to name the prompt that got no answer; reading the
    // end of input as an empty password would send the question round again without end.
    auto ended = install({"--interactive"}, "pbx.example\n\nboss\n", nowhere_db);
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.err, "Error: \"the input ended at: Their password, twelve characters or more:\"\n");
}

// The reference run: it starts with empty folders and a migrated database and follows one set of
// values through the environment file, the drop-in, the service unit, Asterisk's files and the
// database. The same secrets and paths have to turn up in each place that needs them.
TEST_F(Install, AWholeRunLeavesTheMachineReady) {
    auto result = install(with_paths({"--sip-domain", "pbx.example", "--admin", "boss", "--https-domain", "pbx.example.org"}),
                          "correct horse battery\n");
    // An assertion that ends the test, because the checks below read files and rows that a failed
    // run would not have written.
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    const std::string closing =
        "installed. boss administers this system.\n"
        "  asterisk configuration: " + (dir.path() / "asterisk").string() + "\n"
        "  service environment:    " + env_file().string() + " (contains generated secrets)\n"
        "  https:                  pbx.example.org, the certificate is ordered when the service starts\n"
        "  service unit:           " + unit_file().string() + "\n"
        "  asterisk reads:         " + (dir.path() / "asterisk/odbc.ini").string() + " (ODBCINI, set in " +
        dropin_file().string() + ")\n"
        "next: systemctl daemon-reload && systemctl restart asterisk (not a reload: ODBC and the realtime tables are "
        "read at its start)\n"
        "then: systemctl enable --now quolix (a service that runs already: systemctl restart quolix)\n"
        "then: add an extension, and give it to somebody.\n"
        "an ERP that is the workspace on a line reads it from GET /api/line/{extension}, with QUOLIX_INTEGRATION_SECRET "
        "from that file as a bearer token.\n";
    // Compared as the end of the output because remarks such as the one on enrolment come before
    // it. The order of the "next" and "then" lines is part of the check: systemd must reload its
    // units before Asterisk's restart can pick up the drop-in.
    EXPECT_TRUE(result.err.ends_with(closing)) << result.err;
    // The option named `/wake`, the message names `/enroll`: the enrolment address is derived from
    // the wake-up address on the same host and port.
    EXPECT_TRUE(result.err.starts_with("not enrolled for wake-ups: could not reach http://127.0.0.1:1/enroll"))
        << result.err;

    // The environment file: narrow, three different fresh secrets printed nowhere.
    EXPECT_EQ(fs::status(env_file()).permissions(), fs::perms(0600));
    auto env = environment();
    EXPECT_EQ(env["QUOLIX_DB"], database.conninfo());
    EXPECT_EQ(env["QUOLIX_SIP_DOMAIN"], "pbx.example");
    EXPECT_EQ(env["QUOLIX_ASTERISK_CONFIG"], (dir.path() / "asterisk").string());
    EXPECT_EQ(env["QUOLIX_HTTP_ADDR"], "127.0.0.1:8080");
    // No `--public-url` was given. The address is built from `--https-domain`, and for the same
    // reason the remark about a missing public URL has to stay away, which is checked a few lines
    // below.
    EXPECT_EQ(env["QUOLIX_PUBLIC_URL"], "https://pbx.example.org") << "phones are handed the HTTPS address";
    // The push service it enrolled with and the token it kept, where the service looks for them.
    EXPECT_EQ(env["QUOLIX_WAKE_URL"], "http://127.0.0.1:1/wake");
    EXPECT_EQ(env["QUOLIX_WAKE_TOKEN_FILE"], (dir.path() / "wake-token").string());
    EXPECT_EQ(env["QUOLIX_BACKUP_EVERY"], "1440") << "the service writes the nightly archive the screens promise";
    EXPECT_EQ(result.err.find("public-url"), std::string::npos) << result.err;
    // `regex_match` has to cover the whole string, so the form means exactly 64 lower-case hex
    // digits, the text of 32 bytes. Anything shorter, longer or in capitals fails.
    const std::regex secret_form("[0-9a-f]{64}");
    const std::vector<std::string> secrets = {env["QUOLIX_DIALPLAN_SECRET"], env["QUOLIX_AMI_SECRET"],
                                              env["QUOLIX_INTEGRATION_SECRET"]};
    for (const auto& secret : secrets) {
        EXPECT_TRUE(std::regex_match(secret, secret_form)) << secret;
        EXPECT_EQ(result.err.find(secret), std::string::npos);
    }
    // Three comparisons are needed: that the first differs from the second and the second from the
    // third says nothing about the first and the third.
    EXPECT_NE(secrets[0], secrets[1]);
    EXPECT_NE(secrets[1], secrets[2]);
    EXPECT_NE(secrets[0], secrets[2]);

    // unixODBC reads /etc/odbc.ini unless ODBCINI says otherwise: Asterisk's unit is told where
    // the odbc.ini written beside its configuration is.
    EXPECT_EQ(read_file(dropin_file()), render_asterisk_odbc_dropin((dir.path() / "asterisk/odbc.ini").string()).value());
    EXPECT_NE(read_file(dropin_file()).find("[Service]\nEnvironment=ODBCINI=" + (dir.path() / "asterisk/odbc.ini").string() +
                                            "\n"),
              std::string::npos);

    // The unit, and Asterisk's files written with the same secrets.
    // The test's own environment file and Asterisk folder are named to the service.
    const std::string program = fs::canonical(testing::quolix_binary()).string();
    const std::string env_path = env_file().string();
    const std::string asterisk_path = (dir.path() / "asterisk").string();
    // The user is "quolix" because the run named no `--service-user`. The other three values are
    // the run's own paths, so a unit that fell back to the usual system locations would differ
    // here.
    EXPECT_EQ(read_file(unit_file()), render_service_unit({.program = program,
                                                           .env_file = env_path,
                                                           .user = "quolix",
                                                           .asterisk_config = asterisk_path})
                                              .value());
    EXPECT_NE(read_file(unit_file()).find("\nEnvironment=QUOLIX_ENV_FILE=" + env_path + "\n"), std::string::npos);
    // `secrets[1]` is the manager interface's and `secrets[0]` the dial plan's, by their order in
    // the vector above. Asterisk and the service authenticate to each other with these values, so
    // a secret generated twice, once for each file, would lock them out.
    EXPECT_NE(asterisk_file("manager.conf").find("secret = " + secrets[1]), std::string::npos);
    EXPECT_NE(asterisk_file("extensions.conf").find(secrets[0]), std::string::npos);
    // The renderer called with empty settings still yields the full set of files, so its size is
    // the number expected in the folder. The permission loop then walks what is really there, not
    // a list kept in the test.
    const std::size_t written = testing::files_in(dir.path() / "asterisk").size();
    EXPECT_EQ(written, asterisk::render_asterisk_config({}).size());
    for (const auto& name : testing::files_in(dir.path() / "asterisk")) {
        EXPECT_EQ(fs::status(dir.path() / "asterisk" / name).permissions(), fs::perms(0660)) << name;
    }

    EXPECT_EQ(value("SELECT is_admin::text FROM users WHERE username = 'boss'"), "true");
    // The stored hash cannot be compared with a fixed text, so the password is checked against it
    // the way a sign-in does.
    EXPECT_TRUE(verify_password(value("SELECT password_hash FROM users WHERE username = 'boss'"), "correct horse battery"));
    EXPECT_EQ(value("SELECT value FROM settings WHERE key = 'https_domain'"), "pbx.example.org");
    EXPECT_EQ(value("SELECT count(*)::text FROM trunks"), "0") << "no trunk was described";
}

// The database's password as libpq takes it, holding \, ', ", $ and a blank: the environment file
// gives QUOLIX_DB back byte for byte to the file's own reader (as systemd hands it to the service),
// install logs in with what it wrote before it says "installed.", and a verb run from the file alone
// reaches the database. The cluster asks this role for its password, so a changed one is refused.
TEST_F(Install, ADatabasePasswordOfEveryKindComesBackFromTheEnvironmentFile) {
    // Roles belong to the whole PostgreSQL cluster, not to one database, so this one is visible
    // outside the fixture's database. Its name is kept distinct for that reason.
    const std::string role = "quolix_install_password";
    // As C++ reads it the password is Brandt\Sicher'26 "$HOME". The backslash and the single quote
    // matter to libpq's quoting, while the double quotes, the dollar sign and the blank matter to
    // an environment file.
    const std::string password = "Brandt\\Sicher'26 \"$HOME\"";
    testing::make_password_role(role, password);
    // The new role does not own the tables, so it has to be granted the schema, the tables and the
    // sequences that number new rows. `ON ALL TABLES` covers just those that exist at that moment,
    // which is enough because the fixture's database is already migrated.
    database.execute("GRANT ALL ON SCHEMA public TO " + role + "; GRANT ALL ON ALL TABLES IN SCHEMA public TO " + role +
                     "; GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO " + role);
    // Inside libpq's single quotes a backslash and a single quote each take a backslash before
    // them, so the string holds `Brandt\\Sicher\'26 "$HOME"` and libpq reads the password above
    // back from it. User and password stand last because libpq keeps the later value when a
    // keyword is repeated.
    const std::string conninfo =
        database.conninfo() + " user=" + role + " password='Brandt\\\\Sicher\\'26 \"$HOME\"'";

    auto result = install(with_paths({"--sip-domain", "pbx.example", "--admin", "boss"}), "correct horse battery\n",
                          conninfo);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("installed. boss administers this system."), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Sicher"), std::string::npos) << "never the password: " << result.err;
    // Two readers are asked, since the file has to mean the same to both. The second check also
    // relies on QUOLIX_DB being the file's first entry, so moving it in the file means changing
    // `at(0)`.
    EXPECT_EQ(find_env_file_value(read_file(env_file()), "QUOLIX_DB"), conninfo);
    EXPECT_EQ(parse_env_file(read_file(env_file())).at(0).value, conninfo)
        << "as systemd reads the file for the service";
    // odbc.ini is not a libpq string: it gets the password without libpq's escapes, which is why
    // `password` is searched for and not a piece of `conninfo`.
    EXPECT_NE(read_file(dir.path() / "asterisk/odbc.ini").find(password), std::string::npos)
        << "Asterisk is given the password itself";

    // QUOLIX_DB is taken out of the environment so that the connection can come from nowhere but
    // the file. The language is fixed because the message compared below is the English one.
    auto unlocked = testing::run_process({testing::quolix_binary(), "user", "unlock", "boss"},
                                         {{"QUOLIX_ENV_FILE", env_file().string()},
                                          {"QUOLIX_DB", std::nullopt},
                                          {"QUOLIX_LANGUAGE", "en"}});
    EXPECT_EQ(unlocked.status, 0) << unlocked.err;
    EXPECT_EQ(unlocked.err, "boss can try again now; 0 refusals forgotten\n");

    // The same string written by hand the way install wrote it before, without its escapes, is
    // said as a string libpq cannot read, naming what it holds, not the defaults nor the password.
    const std::string by_hand = read_file(env_file()) + "QUOLIX_DB=" + conninfo + "\n";
    const fs::path hand_file = dir.write("hand.env", by_hand);
    auto refused = testing::run_process({testing::quolix_binary(), "user", "unlock", "boss"},
                                        {{"QUOLIX_ENV_FILE", hand_file.string()},
                                         {"QUOLIX_DB", std::nullopt},
                                         {"QUOLIX_LANGUAGE", "en"}});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("QUOLIX_DB as " + hand_file.string() + " gives it is no connection string libpq can "
                               "read"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("user " + role), std::string::npos) << refused.err;
    // "Sicher" and "HOME" are pieces of the password, so even a partly mangled one would be
    // noticed. "localhost" would mean that the message describes a default connection instead of
    // what the file holds.
    for (const char* unsaid : {"Sicher", "localhost", "HOME"}) {
        EXPECT_EQ(refused.err.find(unsaid), std::string::npos) << unsaid << " in " << refused.err;
    }
}

// A backup destination on another disk is a folder the unit lets the service write, and install
// says so; the unit reads back as letting it.
TEST_F(Install, TheUnitLetsTheServiceWriteTheBackupFolderTheEnvironmentFileNames) {
    fs::create_directories(env_file().parent_path());
    // The file exists before install runs and holds a single entry. Install has to read it, keep
    // the entry and build the unit from it.
    dir.write("etc/quolix/quolix.env", "QUOLIX_BACKUP_TO=/mnt/zweit/quolix\n");
    auto result = install(with_paths({"--sip-domain", "pbx.example", "--admin", "boss"}), "correct horse battery\n");
    ASSERT_EQ(result.status, 0) << result.err;
    // The folder is opened to the service because of a line in a file, not because of an option,
    // so the output names both the folder and the file that asked for it.
    EXPECT_NE(result.err.find("  the service may write:  /mnt/zweit/quolix (named in the unit's ReadWritePaths= because " +
                              env_file().string() + " names them)\n"),
              std::string::npos)
        << result.err;
    const std::string unit = read_file(unit_file());
    // The '-' before a path tells systemd to carry on when the path does not exist. Without it the
    // service could not start while the backup disk is not mounted.
    EXPECT_NE(unit.find(" -/var/lib/quolix -/mnt/zweit/quolix\n"), std::string::npos) << unit;
    EXPECT_EQ(find_env_file_value(read_file(env_file()), "QUOLIX_SERVICE_FILE"), unit_file().string())
        << "the verbs find the unit install wrote";
}

// Three steps that build on each other: a run for a user who does not exist yet leaves the file
// with root, a second run for an existing user hands it over, and a backup run as that user proves
// that the ownership is enough. Changing owners takes root, so other runs skip the test.
TEST_F(Install, TheEnvironmentFileIsTheServiceUsersAndItsBackupsCanReadIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    const std::optional<FileOwner> nobody = find_user("nobody");
    if (!nobody) GTEST_SKIP() << "this machine has no user nobody";
    // The service user has to pass through this folder to reach the environment file and the
    // backup folder, which takes the execute bit for others. The file itself stays closed to them.
    fs::permissions(dir.path(), fs::perms(0755));

    // A service user the machine does not have yet: the file stays, and the line says what to do.
    auto early = install(with_paths({"--sip-domain", "pbx.example", "--admin", "boss", "--service-user", "quolix-nobody-yet"}),
                         "correct horse battery\n");
    // An unknown service user is no failure: the package that creates the account may come later.
    // What must not be missing is the instruction with the exact `chown` command, because every
    // backup depends on it.
    ASSERT_EQ(early.status, 0) << early.err;
    EXPECT_NE(early.err.find(env_file().string() + " stays with whoever ran install: there is no user quolix-nobody-yet "
                             "here yet. Once there is, run `chown quolix-nobody-yet: " + env_file().string() +
                             "`, or the service cannot read it and every backup fails.\n"),
              std::string::npos)
        << early.err;
    struct stat info {};
    ASSERT_EQ(::stat(env_file().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);

    auto result = install(with_paths({"--sip-domain", "pbx.example", "--admin", "boss", "--service-user", "nobody"}),
                          "correct horse battery\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.find("stays with"), std::string::npos) << result.err;
    ASSERT_EQ(::stat(env_file().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, nobody->uid);
    EXPECT_EQ(info.st_gid, nobody->gid);
    // The mask 07777 drops the bits for the file's type and keeps the permissions along with
    // setuid, setgid and sticky, so the comparison also rules those three out. A change of owner
    // must not widen the mode.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // The service user backs the machine up with what the file says, a fresh machine's missing
    // spool folders included.
    const fs::path out = dir.path() / "backups";
    fs::create_directory(out);
    // The test runs as root, so the folder it just made is root's. It has to be handed over before
    // the service user can write an archive into it.
    ASSERT_EQ(::chown(out.c_str(), nobody->uid, nobody->gid), 0);
    const std::string archive = (out / "quolix-20260917-080509.tar.gz").string();
    // `setpriv` starts the backup with the user's own user and group ids. `--clear-groups` drops
    // root's supplementary groups as well; with them left in place, the backup could succeed
    // through a group that the real service does not have.
    auto backed = testing::run_process(
        {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody->uid), "--regid=" + std::to_string(nobody->gid),
         "--clear-groups", testing::quolix_binary(), "backup", archive},
        {{"QUOLIX_ENV_FILE", env_file().string()},
         {"QUOLIX_DB", std::nullopt},
         {"QUOLIX_RECORDINGS", (dir.path() / "spool/monitor").string()},
         {"QUOLIX_VOICEMAIL", (dir.path() / "spool/voicemail").string()},
         {"QUOLIX_SOUNDS", (dir.path() / "sounds/quolix").string()},
         {"QUOLIX_STANDBY_FOR", std::nullopt},
         {"QUOLIX_LANGUAGE", "en"}});
    EXPECT_EQ(backed.status, 0) << backed.out << backed.err;
    EXPECT_TRUE(backed.out.ends_with("wrote " + archive + "\n")) << backed.out;
    EXPECT_NE(backed.out.find("quolix.env  " + env_file().string() + "\n"), std::string::npos) << backed.out;
}

// A later run, made to add a trunk, keeps what the machine runs with: the secrets Asterisk and an
// integration hold, the lines written by hand, the addresses and SIP domain of the first run and
// the administrator's sessions; the file as it was is kept, and what changed is said.
TEST_F(Install, RunningAgainKeepsTheSecretsTheLinesByHandAndTheSessions) {
    // The first run sets the addresses by option. The later run leaves out `--sip-domain`,
    // `--quolix-url` and `--public-url`, so whatever it has for them must come from the
    // environment file.
    ASSERT_EQ(install(with_paths({"--sip-domain", "pbx.example", "--admin", "boss", "--quolix-url",
                                  "http://127.0.0.1:56511", "--public-url", "https://pbx.example"}),
                      "correct horse battery\n").status,
              0);
    const std::string id = value("SELECT id::text FROM users WHERE username = 'boss'");
    const auto first = environment();
    // The administrator loses the flag so that the second run has something to restore. The
    // session and the app token stand for a signed-in browser and a paired phone, the endpoint has
    // to reach Asterisk's files, and the https domain has to survive a run that does not mention
    // it.
    database.execute(R"(
        UPDATE users SET is_admin = false;
        INSERT INTO sessions (fingerprint, user_id, expires_at) SELECT 'web', id, now() + interval '1 day' FROM users;
        INSERT INTO app_tokens (fingerprint, user_id, label) SELECT 'phone', id, 'x' FROM users;
        INSERT INTO endpoints (extension, display_name, secret) VALUES ('201', 'Anna Berg', 'a-phone-secret');
        INSERT INTO settings (key, value) VALUES ('https_domain', 'kept.example');
    )");
    const std::string by_hand = "# HTTPS, by hand\nQUOLIX_LANGUAGE=en\nQUOLIX_BACKUP_TO=backup@store.example:/srv/pbx\n"
                                "QUOLIX_HTTPS_ADDR=0.0.0.0:443\nQUOLIX_TLS_CERT=/etc/quolix/cert.pem\n"
                                "QUOLIX_TLS_KEY=/etc/quolix/key.pem\n";
    // Appended to what install wrote. The stream is a temporary that closes at the end of the
    // statement, so the text is in the file before it is read back below.
    std::ofstream(env_file(), std::ios::app) << by_hand;
    // Made wider than install leaves it, so that the 0600 checks further down prove something:
    // both the new file and the kept copy have to be narrowed, not given the mode they found.
    fs::permissions(env_file(), fs::perms(0644));
    const std::string before = read_file(env_file());

    auto again = install(with_paths({"--admin", "boss", "--service-file", "none", "--trunk-host", "sip.carrier.example",
                                     "--trunk-user", "u1", "--trunk-secret", "carrier-secret", "--ami-bind",
                                     "127.0.0.4"}),
                         "correct horse battery\n");
    // Accepting this run without `--sip-domain` is itself a result: the answer was taken from the
    // file of the first run.
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(value("SELECT host FROM trunks WHERE name = 'trunk'"), "sip.carrier.example");
    // The same id means that the row was updated. Deleting and inserting the user again would give
    // a new id and cut off the sessions and tokens that refer to it.
    EXPECT_EQ(value("SELECT id::text FROM users WHERE username = 'boss'"), id);
    EXPECT_EQ(value("SELECT is_admin::text FROM users WHERE username = 'boss'"), "true");
    EXPECT_EQ(value("SELECT count(*)::text FROM sessions"), "1") << "the same password signs nobody out";
    EXPECT_EQ(value("SELECT count(*)::text FROM app_tokens"), "1");
    EXPECT_EQ(value("SELECT value FROM settings WHERE key = 'https_domain'"), "kept.example");

    const std::string text = read_file(env_file());
    // Searched for as one block, so the comment line, the order of the entries and their spelling
    // all have to survive, not just the values.
    EXPECT_NE(text.find(by_hand), std::string::npos) << text;
    auto second = environment();
    // Secrets kept here are in use elsewhere: Asterisk holds two of them until its restart, and an
    // integration may hold the third. `first` is const, so `at` is used for it, and a name missing
    // from the first run would throw instead of comparing as empty.
    for (const char* kept : {"QUOLIX_DIALPLAN_SECRET", "QUOLIX_AMI_SECRET", "QUOLIX_INTEGRATION_SECRET", "QUOLIX_DB",
                             "QUOLIX_SIP_DOMAIN", "QUOLIX_HTTP_ADDR", "QUOLIX_DIALPLAN_URL", "QUOLIX_PUBLIC_URL"}) {
        EXPECT_EQ(second[kept], first.at(kept)) << kept;
    }
    EXPECT_EQ(second["QUOLIX_HTTP_ADDR"], "127.0.0.1:56511");
    EXPECT_EQ(fs::status(env_file()).permissions(), fs::perms(0600));
    EXPECT_NE(asterisk_file("manager.conf").find("secret = " + first.at("QUOLIX_AMI_SECRET")), std::string::npos);
    EXPECT_NE(asterisk_file("extensions.conf").find("http://127.0.0.1:56511/"), std::string::npos);
    // A machine that carries phones keeps them in Asterisk's files.
    EXPECT_NE(asterisk_file("voicemail.conf").find("201 => ,Anna Berg\n"), std::string::npos)
        << asterisk_file("voicemail.conf");

    // The file as it was, narrow; and what happened to it, named without a value.
    const fs::path copy = env_file().parent_path() / "quolix-replaced/quolix.env";
    // The copy is compared with the text after the lines by hand were added, so it is the file as
    // the second run found it and not the one the first run wrote.
    EXPECT_EQ(read_file(copy), before);
    EXPECT_EQ(fs::status(copy).permissions(), fs::perms(0600));
    // The unit of the first run stays where that run named it to the verbs.
    EXPECT_NE(again.err.find("  " + env_file().string() + " keeps what install does not write: QUOLIX_SERVICE_FILE, "
                             "QUOLIX_LANGUAGE, QUOLIX_BACKUP_TO, QUOLIX_HTTPS_ADDR, QUOLIX_TLS_CERT, QUOLIX_TLS_KEY\n"),
              std::string::npos)
        << again.err;
    // The single option `--ami-bind` changes two entries: the address Asterisk listens on and the
    // address the service calls. Changing one without the other would leave the service calling
    // where nobody answers.
    EXPECT_NE(again.err.find("  changed in " + env_file().string() + ": QUOLIX_AMI_BIND, QUOLIX_AMI_ADDR\n"),
              std::string::npos)
        << again.err;
    EXPECT_NE(again.err.find("  the file as it was is kept as " + copy.string() + "\n"), std::string::npos) << again.err;
    // Picks the generated secrets by the end of their names, so a further entry ending in
    // `_SECRET` is covered without a change here.
    for (const auto& [key, secret] : first) {
        if (key.ends_with("_SECRET")) EXPECT_EQ(again.err.find(secret), std::string::npos) << key;
    }

    // Without a unit of its own, nothing tells how to start the service; Asterisk's drop-in is
    // still written and wants its restart.
    EXPECT_TRUE(again.err.ends_with("  asterisk reads:         " + (dir.path() / "asterisk/odbc.ini").string() +
                                    " (ODBCINI, set in " + dropin_file().string() + ")\n"
                                    "no service unit was asked for\n"
                                    "next: systemctl daemon-reload && systemctl restart asterisk (not a reload: ODBC "
                                    "and the realtime tables are read at its start)\n"
                                    "then: add an extension, and give it to somebody.\n"
                                    "an ERP that is the workspace on a line reads it from GET /api/line/{extension}, "
                                    "with QUOLIX_INTEGRATION_SECRET from that file as a bearer token.\n"))
        << again.err;
    EXPECT_EQ(again.err.find("enable --now quolix"), std::string::npos) << again.err;

    // Another password is a reset: that person is signed out everywhere and unpaired.
    auto reset = install(with_paths({"--admin", "boss", "--service-file", "none"}), "another long password\n");
    ASSERT_EQ(reset.status, 0) << reset.err;
    EXPECT_NE(reset.err.find("boss had another password: it is replaced, and boss is signed out everywhere and "
                             "unpaired from every phone\n"),
              std::string::npos)
        << reset.err;
    EXPECT_EQ(value("SELECT count(*)::text FROM sessions"), "0");
    EXPECT_EQ(value("SELECT count(*)::text FROM app_tokens"), "0");
    EXPECT_TRUE(verify_password(value("SELECT password_hash FROM users WHERE username = 'boss'"), "another long password"));
    // Resetting a person's password has no bearing on the machine's secrets: those stay with
    // Asterisk.
    EXPECT_EQ(environment()["QUOLIX_AMI_SECRET"], first.at("QUOLIX_AMI_SECRET"));
}

// Phones are handed the address QUOLIX_PUBLIC_URL names: install writes it when it is told one,
// and says when it was told none, or one no phone reaches.
// The nightly backup is written into a file that has no schedule; a schedule chosen by hand, none
// (0) included, stays as it is.
TEST_F(Install, SchedulesTheNightlyBackupAndKeepsAScheduleChosenByHand) {
    // Built once and used for each run, so the runs differ in nothing but the schedule found in
    // the file.
    const auto args = with_paths({"--sip-domain", "pbx.example", "--admin", "boss", "--service-file", "none"});
    ASSERT_EQ(install(args, "correct horse battery\n").status, 0);
    EXPECT_EQ(environment()["QUOLIX_BACKUP_EVERY"], "1440");
    for (const char* chosen : {"0", "60"}) {
        std::string text = read_file(env_file());
        const std::size_t line = text.find("QUOLIX_BACKUP_EVERY=");
        ASSERT_NE(line, std::string::npos) << text;
        // Replaces from the name up to, not including, the line feed. For
        // `QUOLIX_BACKUP_EVERY=1440` that is 24 characters, counted as the line feed's position
        // minus the line's start, so the entries after it keep their own lines.
        text.replace(line, text.find('\n', line) - line, std::string("QUOLIX_BACKUP_EVERY=") + chosen);
        std::ofstream(env_file(), std::ios::trunc) << text;
        auto again = install(args, "correct horse battery\n");
        ASSERT_EQ(again.status, 0) << again.err;
        // "0" is the case to watch: a check that took zero for "not set" would put the default
        // schedule back and switch on a backup that somebody had switched off.
        EXPECT_EQ(environment()["QUOLIX_BACKUP_EVERY"], chosen);
        // A run that alters no value must not report a change either.
        EXPECT_EQ(again.err.find("changed in"), std::string::npos) << again.err;
    }
}

// Run again by an upgrade, install migrates the database at once, under whatever service still runs
// on it, and says so; a database it makes from nothing has no such service and no such line.
TEST_F(Install, SaysWhenItMigratesADatabaseThatWasInUse) {
    // Puts the database back to the state before this one migration. Deleting the record makes the
    // step count as not yet applied, and dropping the table lets it create the table again.
    database.execute("DROP TABLE sign_in_devices; DELETE FROM schema_migrations WHERE version = '0068_sign_in_devices'");
    auto upgraded = install(with_paths({"--sip-domain", "pbx.example", "--admin", "boss", "--service-file", "none"}),
                            "correct horse battery\n");
    ASSERT_EQ(upgraded.status, 0) << upgraded.err;
    EXPECT_NE(upgraded.err.find("migrated the database now: 0068_sign_in_devices. A quolix service of an earlier "
                                "release that still runs works on it from this moment on: restart it with this "
                                "program (systemctl restart quolix)\n"),
              std::string::npos)
        << upgraded.err;
    // Exactly one record: the step was applied and written down, so the next run will not repeat
    // it.
    EXPECT_EQ(value("SELECT count(*)::text FROM schema_migrations WHERE version = '0068_sign_in_devices'"), "1");

    // A second database without any tables. Here the migrations run too, but there was nothing to
    // upgrade, so the warning about a service still running would be out of place.
    testing::TestDatabase fresh{testing::Schema::empty};
    auto made = install(with_paths({"--sip-domain", "pbx.example", "--admin", "boss", "--service-file", "none"}),
                        "correct horse battery\n", fresh.conninfo());
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err.find("migrated the database"), std::string::npos) << made.err;
}

TEST_F(Install, WritesTheAddressPhonesReachAndSaysWhenThereIsNone) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        // What the file should hold afterwards; nullopt means that the entry must be absent, which
        // is not the same as present and empty.
        std::optional<std::string> written;
        // A piece of the remark expected on standard error. Empty means that no remark about the
        // public address may appear.
        std::string said;
    } cases[] = {
        {"none given", {}, std::nullopt,
         "no --public-url was given: a paired phone is handed http://127.0.0.1:8080, which it does not reach."},
        {"a loopback one", {"--public-url", "http://127.0.0.1:8081"}, "http://127.0.0.1:8081",
         "--public-url http://127.0.0.1:8081 is an address on this machine alone"},
        {"the machine's address while HTTP listens on it alone", {"--public-url", "http://192.0.2.7:8080"},
         "http://192.0.2.7:8080",
         "QUOLIX_PUBLIC_URL is \"http://192.0.2.7:8080\", but HTTP listens on 127.0.0.1:8080 (QUOLIX_HTTP_ADDR), "
         "which only this machine reaches: a phone paired now is handed the public address and finds nothing there. "
         "Write QUOLIX_HTTP_ADDR=0.0.0.0:8080 (or this machine's own address and port) in " + env_file().string() +
             ", or run install again with --http-addr\n"},
        {"one phones reach", {"--public-url", "http://192.0.2.7:8080", "--http-addr", "0.0.0.0:8080"},
         "http://192.0.2.7:8080", ""},
    };
    for (const auto& c : cases) {
        // Install keeps what an earlier environment file says, so without this the public URL of
        // one case would carry over into the next. The database is shared by the cases and needs
        // no reset here.
        fs::remove_all(env_file().parent_path());
        auto arguments = with_paths({"--sip-domain", "p", "--admin", "boss", "--service-file", "none"});
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        auto result = install(arguments, "correct horse battery\n");
        ASSERT_EQ(result.status, 0) << c.name << ": " << result.err;
        auto env = environment();
        // `contains` is asked first because `operator[]` would insert an empty entry for a missing
        // name and make "absent" look like "empty".
        EXPECT_EQ(env.contains("QUOLIX_PUBLIC_URL") ? std::optional(env["QUOLIX_PUBLIC_URL"]) : std::nullopt, c.written)
            << c.name;
        if (c.said.empty()) {
            // Both spellings are searched for, because a remark may name the option or the
            // environment entry.
            EXPECT_EQ(result.err.find("public-url"), std::string::npos) << c.name << ": " << result.err;
            EXPECT_EQ(result.err.find("PUBLIC_URL"), std::string::npos) << c.name << ": " << result.err;
        } else {
            EXPECT_NE(result.err.find(c.said), std::string::npos) << c.name << ": " << result.err;
        }
    }
    // Refused against a database that does not exist, with the complete error compared, so the
    // form of the address is judged before any connection.
    auto refused = install(with_paths({"--sip-domain", "p", "--admin", "boss", "--public-url", "pbx.example"}),
                           "correct horse battery\n", nowhere_db);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Error: \"--public-url pbx.example is no address: write http:// or https:// and the name "
                           "phones reach this machine at\"\n");
}

// The language is reduced to the two letters the service understands: region and encoding are cut
// off, so `en_GB.UTF-8` gives `en` and `de-DE` gives `de`. A word such as `German` is not taken
// for a code and writes nothing, the same as no language at all.
TEST_F(Install, WritesTheLanguageItWasRunIn) {
    // The service's default is German: an install run in English must leave an English service.
    struct Case {
        std::optional<std::string> language;
        std::optional<std::string> written;
    } cases[] = {
        {"en", "en"}, {"en_GB.UTF-8", "en"}, {"de-DE", "de"}, {"German", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string name = c.language.value_or("unset");
        // An entry QUOLIX_LANGUAGE left from the case before would be kept by the next run and
        // hide that nothing was written.
        fs::remove_all(env_file().parent_path());
        // The nullopt in the third place selects the fixture's database. A nullopt language, on
        // the other hand, removes the variable from the child, so the "unset" case does not depend
        // on the shell running the tests.
        auto result = install(with_paths({"--sip-domain", "p", "--admin", "boss", "--service-file", "none"}),
                              "correct horse battery\n", std::nullopt, {{"QUOLIX_LANGUAGE", c.language}});
        ASSERT_EQ(result.status, 0) << name << ": " << result.err;
        auto env = environment();
        EXPECT_EQ(env.contains("QUOLIX_LANGUAGE") ? std::optional(env["QUOLIX_LANGUAGE"]) : std::nullopt, c.written)
            << name;
    }
}

// Default routes are filled in around what is there. The pattern `_112` is already taken by
// another trunk with its own caller id, position and note, and all of those have to come through
// unchanged while the missing patterns are added.
TEST_F(Install, ATrunkComesWithTheDefaultRoutesAndLeavesOthersAlone) {
    database.execute(R"(
        INSERT INTO trunks (name, host, username, secret) VALUES ('other', 'o.example', 'o', 'o-secret');
        INSERT INTO outbound_routes (pattern, trunk_name, caller_id, position, note)
            VALUES ('_112', 'other', '+49301', 7, 'ours');
    )");
    // No `--trunk-secret` here: the secret comes from the environment, which keeps it out of the
    // process list.
    auto result = install(with_paths({"--sip-domain", "pbx.example", "--admin", "boss", "--trunk-host", "sip.carrier.example",
                                      "--trunk-user", "u1", "--outbound-caller", "+4930999"}),
                          "correct horse battery\n", std::nullopt, {{"QUOLIX_TRUNK_SECRET", "from-the-environment"}});
    ASSERT_EQ(result.status, 0) << result.err;
    // `concat_ws` skips NULL but not empty strings, so the two bars in a row show that `from_user`
    // is stored as an empty string. With NULL there the text would read
    // `from-the-environment|+4930999`.
    EXPECT_EQ(value("SELECT concat_ws('|', host, username, secret, from_user, outbound_caller) FROM trunks "
                    "WHERE name = 'trunk'"),
              "sip.carrier.example|u1|from-the-environment||+4930999");
    // Sorted by pattern inside the aggregate, since rows otherwise come in no guaranteed order.
    // The new routes carry the number from `--outbound-caller`, and the route that was there keeps
    // `+49301`.
    EXPECT_EQ(value("SELECT string_agg(concat_ws('|', pattern, trunk_name, caller_id, position, note), ';' "
                    "ORDER BY pattern) FROM outbound_routes"),
              "_00X.|trunk|+4930999|100|International.;"
              "_0X.|trunk|+4930999|100|Ordinary calls out.;"
              "_110|trunk|+4930999|1|Police. Must stay reachable, and must stay first.;"
              "_112|other|+49301|7|ours");
    EXPECT_EQ(result.err.find("from-the-environment"), std::string::npos);
}

// The port goes into odbc.ini as text, so one that is no port number has to be dropped in favour
// of 5432: letters, a negative number, and 70000, which is above 65535. `+5433` does parse, and is
// written without its sign.
TEST_F(Install, AsteriskIsGivenTheDatabasePortOnlyWhenItIsOne) {
    struct Case {
        const char* port;
        const char* want;
    } cases[] = {{"abc", "5432"}, {"70000", "5432"}, {"-1", "5432"}, {"+5433", "5433"}};
    for (const auto& c : cases) {
        auto result = install(with_paths({"--sip-domain", "p", "--admin", "boss", "--service-file", "none", "--db-port",
                                          c.port}),
                              "correct horse battery\n");
        ASSERT_EQ(result.status, 0) << c.port << ": " << result.err;
        EXPECT_NE(asterisk_file("odbc.ini").find(std::string("Port        = ") + c.want + "\n"), std::string::npos)
            << c.port << ": " << asterisk_file("odbc.ini");
        // `--db-port` describes how Asterisk reaches the database. The connection string that the
        // service uses stays as it was given.
        EXPECT_EQ(environment()["QUOLIX_DB"], database.conninfo()) << c.port;
    }
}

TEST_F(Install, AnUnwritableUnitIsSaidAndAnUnwritableEnvironmentEndsTheVerb) {
    // A regular file in the place of a folder blocks writing for root as well, whereas taking away
    // permission bits would not. The test therefore gives the same result under either account.
    dir.write("blocked", "a file where a folder would be");
    // The unit is a convenience that can be replaced by starting the program by hand, so its
    // failure is a remark and the run still succeeds. The environment file carries the secrets, so
    // failing to write that one has to end the run.
    auto unit = install(with_paths({"--sip-domain", "p", "--admin", "boss", "--service-file",
                                    (dir.path() / "blocked/quolix.service").string()}),
                        "correct horse battery\n");
    EXPECT_EQ(unit.status, 0) << unit.err;
    EXPECT_NE(unit.err.find("no service unit was written (" + (dir.path() / "blocked/quolix.service").string() +
                            " was not writable)\n"),
              std::string::npos)
        << unit.err;
    EXPECT_NE(unit.err.find("\nthen: start the binary with that environment file yourself\n"), std::string::npos)
        << unit.err;

    auto env = install(with_paths({"--sip-domain", "p", "--admin", "boss", "--env-file",
                                   (dir.path() / "blocked/quolix.env").string()}),
                       "correct horse battery\n");
    EXPECT_EQ(env.status, 1);
    EXPECT_NE(env.err.find("Error: "), std::string::npos) << env.err;
    // The closing message must not appear beside an error, or somebody would go on to start a
    // service that has no settings.
    EXPECT_EQ(env.err.find("installed."), std::string::npos) << env.err;
    EXPECT_TRUE(fs::exists(dir.path() / "asterisk/extensions.conf")) << "Asterisk's files came before";
}

// What install is told holds for every later writing of Asterisk's files: `config write` with the
// environment file it wrote renders the same manager address, dial-plan address, inbound target
// and database route, and the service listens where the dial plan calls it.
TEST_F(Install, ItsOptionsHoldForEveryLaterWrite) {
    // The values differ from the defaults on purpose: with a default among them, a later write
    // that ignored the file could still produce the right text.
    auto result = install(with_paths({"--sip-domain", "p", "--admin", "boss", "--service-file", "none", "--ami-bind",
                                      "127.0.0.3", "--inbound-target", "202", "--quolix-url", "http://127.0.0.1:56502",
                                      "--db-port", "5433"}),
                          "correct horse battery\n");
    ASSERT_EQ(result.status, 0) << result.err;
    auto env = environment();
    EXPECT_EQ(env["QUOLIX_HTTP_ADDR"], "127.0.0.1:56502");
    EXPECT_EQ(env["QUOLIX_DIALPLAN_URL"], "http://127.0.0.1:56502");
    EXPECT_EQ(env["QUOLIX_AMI_BIND"], "127.0.0.3");
    // The service's address for the manager interface is the bind address with Asterisk's usual
    // manager port, 5038, added.
    EXPECT_EQ(env["QUOLIX_AMI_ADDR"], "127.0.0.3:5038");
    EXPECT_EQ(env["QUOLIX_DB_PORT"], "5433");
    // This option goes into the database's settings and not into the environment file, so the
    // later write finds it through the connection.
    EXPECT_EQ(value("SELECT value FROM settings WHERE key = 'inbound_target'"), "202");

    const fs::path later = dir.path() / "later";
    // The variables that could answer in place of the file are removed, so the second program has
    // nothing but QUOLIX_ENV_FILE to go by. A new entry that affects these files should be added
    // to the list.
    auto written = testing::run_process({testing::quolix_binary(), "config", "write", later.string()},
                                        {{"QUOLIX_ENV_FILE", env_file().string()},
                                         {"QUOLIX_DB", std::nullopt},
                                         {"QUOLIX_DB_PORT", std::nullopt},
                                         {"QUOLIX_DIALPLAN_SECRET", std::nullopt},
                                         {"QUOLIX_AMI_SECRET", std::nullopt},
                                         {"QUOLIX_AMI_BIND", std::nullopt},
                                         {"QUOLIX_DIALPLAN_URL", std::nullopt},
                                         {"QUOLIX_PUBLIC_URL", std::nullopt},
                                         {"QUOLIX_INBOUND_TARGET", std::nullopt},
                                         {"QUOLIX_STANDBY_FOR", std::nullopt}});
    ASSERT_EQ(written.status, 0) << written.err;
    // Compared byte for byte with what install wrote. A setting that install used but did not
    // store would show up as a difference here.
    for (const char* name : {"manager.conf", "extensions.conf", "odbc.ini"}) {
        EXPECT_EQ(read_file(later / name), asterisk_file(name)) << name << " is what install wrote";
    }
    EXPECT_NE(asterisk_file("manager.conf").find("bindaddr = 127.0.0.3\n"), std::string::npos)
        << asterisk_file("manager.conf");
    EXPECT_NE(asterisk_file("extensions.conf").find("http://127.0.0.1:56502/"), std::string::npos);
    // Extension 202 does not exist in this database. The target is accepted all the same, and the
    // dial plan carries a remark in its place, which also proves that the value arrived.
    EXPECT_NE(asterisk_file("extensions.conf").find("goes to 202, which is not configured"), std::string::npos);
    // Naming another port must not lose the password that came with the connection string. If the
    // string holds none, the expected line ends after the '='.
    const std::string password = conninfo_value(database.conninfo(), "password").value_or("");
    EXPECT_NE(asterisk_file("odbc.ini").find("Port        = 5433\n"), std::string::npos) << asterisk_file("odbc.ini");
    EXPECT_NE(asterisk_file("odbc.ini").find("Password    = " + password + "\n"), std::string::npos)
        << "the same server and role keep their password";
}

// Files of the administrator's own are copied aside before they are replaced, once; files quolix
// wrote are not. Every file ends with the owner and group of Asterisk's folder, readable by both.
TEST_F(Install, KeepsACopyOfEveryFileItReplacesThatItDidNotWrite) {
    const fs::path asterisk = dir.path() / "asterisk";
    fs::create_directories(asterisk);
    // Three of these files have names that quolix writes, and none of them carries its mark. The
    // fourth, asterisk.conf, is not among its files and has to be left alone.
    dir.write("asterisk/extensions.conf", "[default]\nexten => 600,1,Echo()\n");
    dir.write("asterisk/pjsip.conf", "[100]\ntype = endpoint\n");
    dir.write("asterisk/manager.conf", "[general]\nenabled = yes\n[admin]\nsecret = by-hand\n");
    dir.write("asterisk/asterisk.conf", "[directories]\n");
    ::chmod((asterisk / "pjsip.conf").c_str(), 0640);
    // Ownership can be tested by root alone. `chown` takes the number 65534 whether or not an
    // account has it, so the test needs no particular user on the machine.
    const bool root = ::geteuid() == 0;
    if (root) ASSERT_EQ(::chown(asterisk.c_str(), 65534, 65534), 0);

    auto result = install(with_paths({"--sip-domain", "p", "--admin", "boss", "--service-file", "none"}),
                          "correct horse battery\n");
    ASSERT_EQ(result.status, 0) << result.err;
    const fs::path kept = asterisk / "quolix-replaced";
    EXPECT_EQ(read_file(kept / "extensions.conf"), "[default]\nexten => 600,1,Echo()\n");
    EXPECT_EQ(read_file(kept / "pjsip.conf"), "[100]\ntype = endpoint\n");
    EXPECT_EQ(fs::status(kept / "pjsip.conf").permissions(), fs::perms(0640)) << "the copy keeps the original's bits";
    // Exactly the three replaced files: extensions.conf, pjsip.conf and manager.conf.
    EXPECT_EQ(testing::files_in(kept).size(), 3u) << "files quolix does not write are neither copied nor touched";
    // What stops working at Asterisk's restart is named.
    EXPECT_NE(result.err.find("the manager users of the earlier " + (asterisk / "manager.conf").string() +
                              ", admin, are gone at Asterisk's restart"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("the phones and trunks of the earlier pjsip files, 100, stop registering at Asterisk's "
                              "restart"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(read_file(asterisk / "asterisk.conf"), "[directories]\n");
    EXPECT_NE(result.err.find((asterisk / "extensions.conf").string() + " was not written by quolix: a copy of it is kept as " +
                              (kept / "extensions.conf").string() + "\n"),
              std::string::npos)
        << result.err;
    // Goes by the renderer's list and not by the folder's contents, because asterisk.conf and the
    // folder of copies also live there and follow other rules.
    for (const auto& file : asterisk::render_asterisk_config({})) {
        struct stat info {};
        ASSERT_EQ(::stat((asterisk / file.name).c_str(), &info), 0) << file.name;
        EXPECT_EQ(info.st_mode & 07777, 0660u) << file.name;
        if (root) {
            // Install runs as root here, so without a change of owner Asterisk's files would be
            // root's, and with mode 0660 Asterisk could not read them.
            EXPECT_EQ(info.st_uid, 65534u) << file.name << ": Asterisk's folder's owner";
            struct stat folder {};
            ASSERT_EQ(::stat(kept.c_str(), &folder), 0);
            EXPECT_EQ(folder.st_uid, 65534u) << "the copies' folder is the configuration folder's owner's";
            EXPECT_EQ(folder.st_gid, 65534u);
            EXPECT_EQ(folder.st_mode & 07777, 0770u);
            EXPECT_EQ(info.st_gid, 65534u) << file.name << ": Asterisk's folder's group";
        }
    }

    // The second run replaces quolix's own files: nothing more is kept.
    auto again = install(with_paths({"--sip-domain", "p", "--admin", "boss", "--service-file", "none"}),
                         "correct horse battery\n");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err.find("was not written by quolix"), std::string::npos) << again.err;
    EXPECT_EQ(again.err.find("the manager users"), std::string::npos) << again.err;
    EXPECT_EQ(testing::files_in(kept).size(), 3u);

    // A file of the administrator's own that comes back is kept beside the earlier copy.
    dir.write("asterisk/extensions.conf", "[default]\nexten => 601,1,Echo()\n");
    ASSERT_EQ(install(with_paths({"--sip-domain", "p", "--admin", "boss", "--service-file", "none"}),
                      "correct horse battery\n").status, 0);
    // The name was already taken by the first copy, so the second gets a number. Overwriting it
    // would lose the oldest version, the one from before quolix.
    EXPECT_EQ(read_file(kept / "extensions.conf.1"), "[default]\nexten => 601,1,Echo()\n");
    EXPECT_EQ(read_file(kept / "extensions.conf"), "[default]\nexten => 600,1,Echo()\n");
}

// Paths given relative to where install runs are written as absolute ones: systemd ignores a
// relative EnvironmentFile=, and Asterisk runs from another folder.
TEST_F(Install, RelativePathsAreWrittenAsAbsoluteOnes) {
    // The shell is there to change the working folder. The word after the script becomes `$0`, the
    // test's folder is `$1`; `shift` drops it, and `exec "$@"` turns the shell into install with
    // the remaining arguments. Passing them this way avoids quoting any path inside the script.
    auto result = testing::run_process(
        {"/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", dir.path().string(), testing::quolix_binary(),
         "install", "--sip-domain", "p", "--admin", "boss", "--asterisk-config", "ast", "--env-file", "d/x.env",
         "--service-file", "units/quolix.service", "--asterisk-dropin", "units/odbc.conf", "--wake-url",
         "http://127.0.0.1:1/wake", "--wake-token-file", "wake-token"},
        {{"QUOLIX_DB", database.conninfo()}, {"QUOLIX_ENV_FILE", "/nonexistent/quolix.env"}}, "correct horse battery\n");
    ASSERT_EQ(result.status, 0) << result.err;
    // The temporary folder may be reached through a symbolic link, while a process asking for its
    // working folder gets the real path. The expected text is therefore built from the resolved
    // one.
    const std::string root = fs::canonical(dir.path()).string();
    const std::string unit = read_file(dir.path() / "units/quolix.service");
    EXPECT_NE(unit.find("\nEnvironmentFile=" + root + "/d/x.env\n"), std::string::npos) << unit;
    EXPECT_NE(read_file(dir.path() / "units/odbc.conf").find("Environment=ODBCINI=" + root + "/ast/odbc.ini\n"),
              std::string::npos);
    EXPECT_NE(read_file(dir.path() / "d/x.env").find("\nQUOLIX_ASTERISK_CONFIG=" + root + "/ast\n"), std::string::npos);
}

// Help has to work on a machine where nothing is set up yet: no input, no database, status 0 and
// an empty error stream.
TEST_F(Install, HelpListsEveryOptionWithItsDefaultAndChangesNothing) {
    auto result = install({"--help"}, "", nowhere_db);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    for (const char* option :
         {"--sip-domain", "--admin", "--https-domain", "--interactive", "--trunk-name", "--trunk-host", "--trunk-user",
          "--trunk-secret", "--trunk-from-user", "--outbound-caller", "--asterisk-config", "--quolix-url", "--http-addr",
          "--public-url",
          "--db-host", "--db-port", "--db-name", "--db-user", "--db-password", "--inbound-target", "--ami-bind",
          "--wake-url", "--wake-token-file", "--env-file", "--service-file", "--service-user", "--asterisk-dropin"}) {
        // The blanks before and after the name make it match as a whole word at its place in the
        // list, not as part of another option or of a description.
        EXPECT_NE(result.out.find(std::string("  ") + option + " "), std::string::npos) << option;
    }
    EXPECT_NE(result.out.find("(/etc/systemd/system/asterisk.service.d/quolix-odbc.conf)"), std::string::npos);
    // The text of `install --help` must appear unchanged inside the general help, so the two
    // cannot drift apart.
    auto help = testing::run_process({testing::quolix_binary(), "help"});
    EXPECT_NE(help.out.find(result.out), std::string::npos) << "quolix help lists them too";
}

// A terminal of its own: a tmux server on a private socket, running the verb in its one pane.
class Terminal {
public:
    // The process id in the socket's name keeps test processes that run at the same time apart.
    // Two objects alive at once in one process would share a server.
    explicit Terminal(const std::string& command) : socket_("quolix-install-" + std::to_string(::getpid())) {
        // A width of 200 columns keeps long prompts on one line, so that searching for a piece of
        // one does not fail at a wrap. A constructor cannot use the ASSERT macros, which return,
        // so a failed start is noted here and shows again as a wait that runs out.
        auto started = tmux({"new-session", "-d", "-x", "200", "-y", "50", command});
        EXPECT_EQ(started.status, 0) << started.err;
    }
    ~Terminal() { tmux({"kill-server"}); }

    // What the pane shows, its trailing blank lines dropped.
    std::string screen() const {
        // `-p` prints the pane's visible text to standard output instead of storing it in a tmux
        // buffer. Lines scrolled off the top are not included.
        std::string shown = tmux({"capture-pane", "-p", "-t", "0"}).out;
        while (shown.ends_with("\n\n")) shown.pop_back();
        return shown;
    }
    // Waits until the pane shows `text`; false after the bound.
    bool wait_for(const std::string& text) const {
        // A bound on a steady clock, so a change of the system's time neither shortens nor
        // stretches it. The pane is asked every 20 milliseconds, and a prompt that is already
        // there returns at once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // `-l` sends the text literally; without it tmux would take words such as "Enter" for names of
    // keys. The '\r' is what the return key sends, so an empty line still presses return.
    void type(const std::string& line) const { tmux({"send-keys", "-t", "0", "-l", line + "\r"}); }

private:
    testing::ProcessResult tmux(std::vector<std::string> arguments) const {
        // The shell finds tmux on PATH.
        std::vector<std::string> args = {"/bin/sh", "-c", "exec tmux \"$@\"", "tmux", "-L", socket_, "-f", "/dev/null"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        return testing::run_process(args, {{"TMUX", std::nullopt}});
    }
    std::string socket_;
};

TEST_F(Install, OnATerminalThePasswordIsNotShown) {
    // `read stay` keeps the shell, and with it the pane, alive after install has ended. Without it
    // the session would close and the exit status and last lines could no longer be read.
    Terminal terminal("env QUOLIX_DB='" + nowhere_db + "' QUOLIX_ENV_FILE=/nonexistent " + testing::quolix_binary() +
                      " install; echo \"exit $?\"; read stay");
    // Each fragment has to be one that the screen does not show before its own question, because
    // `wait_for` searches the whole pane and would otherwise return too early.
    const struct {
        const char* prompt;
        const char* answer;
    } steps[] = {
        {"(the SIP domain) [", "pbx.example"},
        {"for https [none]:", ""},
        {"administrator [admin]:", "boss"},
        {"twelve characters or more:", "hidden password text"},
        {"Once more:", "hidden password text"},
        {"(y/n) [n]:", "n"},
    };
    // The wait before each answer matters most for the password: typed before the program has
    // switched echo off, it would appear on the screen and fail the test for the wrong reason.
    for (const auto& step : steps) {
        ASSERT_TRUE(terminal.wait_for(step.prompt)) << step.prompt << "\n" << terminal.screen();
        terminal.type(step.answer);
    }
    // Status 1 is expected, since the database does not exist. By then the password has been read
    // and accepted, so the whole dialogue is on the screen.
    ASSERT_TRUE(terminal.wait_for("exit 1")) << terminal.screen();
    const std::string shown = terminal.screen();
    EXPECT_EQ(shown.find("hidden password text"), std::string::npos) << shown;
    // The pane drops the blanks at the ends of its lines.
    EXPECT_NE(shown.find("The address on the internet, for https [none]:\n"
                         "The first administrator [admin]: boss\n"
                         "Their password, twelve characters or more:\n"
                         "Once more:\n"
                         "Add a trunk now, the provider that carries calls out? (y/n) [n]: n\n"),
              std::string::npos)
        << shown;
}

}  // namespace
}  // namespace quolix
