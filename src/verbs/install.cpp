// "install": makes a freshly set-up machine ready in one run. It stores the first administrator,
// optionally a trunk with the default routes out and the HTTPS domain, generates the three
// secrets, brings the schema up, writes Asterisk's files, enrols for wake-ups, writes the
// environment file and the service unit, and says what to do next. It starts and reloads nothing.
// Its lines are English and go to standard error; only its questions use standard output.

#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>

#include <fmt/format.h>

#include "asterisk/config_files.hpp"
#include "asterisk/config_set.hpp"
#include "asterisk/kept_copies.hpp"
#include "core/config_hints.hpp"
#include "core/db_route.hpp"
#include "core/env.hpp"
#include "core/files.hpp"
#include "core/https_settings.hpp"
#include "core/language.hpp"
#include "core/log.hpp"
#include "core/migrations.hpp"
#include "core/public_url.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "credentials/passwords.hpp"
#include "credentials/sign_out.hpp"
#include "credentials/tokens.hpp"
#include "install/environment_merge.hpp"
#include "install/install_options.hpp"
#include "install/replaced_accounts.hpp"
#include "install/service_files.hpp"
#include "install/setup_questions.hpp"
#include "install/unit_writing.hpp"
#include "install/wake_enrolment.hpp"
#include "verbs/password_line.hpp"
#include "verbs/verb_database.hpp"
#include "verbs/verbs.hpp"

namespace quolix {
namespace {

// The verb's own default differs from the service's in its port: the verb writes the string it
// used into the environment file, so the installed service reaches the database the verb used.
constexpr std::string_view install_db_conninfo = "host=127.0.0.1 port=5432 user=quolix password=velrom dbname=quolix";

constexpr const char* upsert_admin_sql =
    "INSERT INTO users (username, password_hash, is_admin) VALUES ($1, $2, true)\n"
    "             ON CONFLICT (username) DO UPDATE SET\n"
    "                 password_hash = EXCLUDED.password_hash, is_admin = true\n"
    "             RETURNING id";
constexpr const char* upsert_trunk_sql =
    "INSERT INTO trunks (name, host, username, secret, from_user, outbound_caller)\n"
    "             VALUES ($1, $2, $3, $4, $5, $6)\n"
    "             ON CONFLICT (name) DO UPDATE SET\n"
    "                 host = EXCLUDED.host, username = EXCLUDED.username,\n"
    "                 secret = EXCLUDED.secret, from_user = EXCLUDED.from_user,\n"
    "                 outbound_caller = EXCLUDED.outbound_caller";
constexpr const char* insert_route_sql =
    "INSERT INTO outbound_routes (pattern, trunk_name, caller_id, position, note)\n"
    "                 VALUES ($1, $2, $3, $4, $5) ON CONFLICT DO NOTHING";

// The routes out a new trunk comes with. A pattern that is already there keeps its own route.
struct DefaultRoute {
    const char* pattern;
    std::int32_t position;
    const char* note;
};
constexpr std::array<DefaultRoute, 4> default_routes = {{
    {"_110", 1, "Police. Must stay reachable, and must stay first."},
    {"_112", 1, "Emergency. Must stay reachable, and must stay first."},
    {"_0X.", 100, "Ordinary calls out."},
    {"_00X.", 100, "International."},
}};

// What install says of the migrations it applied: the database is of this release from now on,
// whatever service still runs on it.
std::string describe_install_migrations(const std::vector<std::string>& versions) {
    return fmt::format("migrated the database now: {}. A quolix service of an earlier release that still runs works "
                       "on it from this moment on: restart it with this program (systemctl restart quolix)",
                       fmt::join(versions, ", "));
}

// The interval of the scheduled backups, in minutes: one archive a night.
constexpr std::string_view backup_every_variable = "QUOLIX_BACKUP_EVERY";
constexpr std::string_view nightly_backup_minutes = "1440";

// The three secrets: those the earlier environment file holds stay, so that Asterisk, the service
// and an integration holding one keep agreeing; a missing or empty one is generated.
struct Secrets {
    std::string dialplan;
    std::string ami;
    std::string integration;
};

Secrets take_secrets(std::string_view earlier_env) {
    auto kept_or_new = [&](std::string_view name) {
        std::optional<std::string> kept = find_env_file_value(earlier_env, name);
        return kept && !kept->empty() ? *kept : generate_token();
    };
    Secrets secrets;
    secrets.dialplan = kept_or_new("QUOLIX_DIALPLAN_SECRET");
    secrets.ami = kept_or_new("QUOLIX_AMI_SECRET");
    secrets.integration = kept_or_new("QUOLIX_INTEGRATION_SECRET");
    return secrets;
}

// The environment file of an earlier run, "" when there is none. It holds one line per setting.
constexpr std::size_t largest_environment_file = 1024 * 1024;

Result<std::string> read_earlier_environment(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return std::string();
    Result<std::string> text = read_whole_file(path, largest_environment_file);
    if (!text) {
        return Error::sentence(fmt::format("could not read {}, the environment file of an earlier run: {}. Nothing "
                                           "was changed",
                                           path, text.error().text()));
    }
    if (!is_valid_utf8(*text)) {
        return Error::sentence(fmt::format("{}, the environment file of an earlier run, is not UTF-8 text. Nothing "
                                           "was changed",
                                           path));
    }
    return text;
}

// Runs one statement with its parameters in a transaction of its own.
template <class... Params>
Task<Status> execute(DbClient& db, const char* sql, const Params&... params) {
    auto done = co_await db.run([&](pqxx::connection& connection) {
        pqxx::work work(connection);
        work.exec_params(sql, params...);
        work.commit();
    });
    if (!done) co_return done.error();
    co_return Ok{};
}

// The password: from the questions, or from the first line of standard input.
Task<Result<std::string>> take_answers(InstallOptions& options, bool interactive, bool on_terminal) {
    if (interactive) {
        co_return co_await run_blocking(
            [&options, on_terminal] { return ask_setup_questions(options, on_terminal, standard_console()); });
    }
    const std::vector<std::string> missing = missing_install_options(options);
    if (!missing.empty()) {
        for (const auto& line : missing) print_err(fmt::format("missing {}", line));
        print_err("or run it with no arguments on a terminal, or with --interactive, to be asked");
        co_return Error::sentence("nothing was changed");
    }
    co_return co_await run_blocking(read_password_line);
}

constexpr const char* admin_hash_sql = "SELECT password_hash FROM users WHERE username = $1";
constexpr const char* make_admin_sql = "UPDATE users SET is_admin = true WHERE username = $1";

// The first administrator. A person who had another password is signed out everywhere and
// unpaired from every phone; one whose password is the one given (a later run to add a trunk)
// keeps their sessions and phones.
Task<Status> store_admin(DbClient& db, const std::string& admin, const std::string& password) {
    auto stored_hash = co_await db.run([&](pqxx::connection& connection) {
        pqxx::nontransaction work(connection);
        const pqxx::result rows = work.exec_params(admin_hash_sql, admin);
        if (rows.empty()) return std::optional<std::string>();
        return std::optional<std::string>(rows[0][0].is_null() ? "" : rows[0][0].as<std::string>());
    });
    if (!stored_hash) co_return stored_hash.error();
    if (*stored_hash) {
        const std::string hash = **stored_hash;
        const bool same = co_await run_blocking([&] { return verify_password(hash, password); });
        if (same) co_return co_await execute(db, make_admin_sql, admin);
    }
    Result<std::string> hash = co_await run_blocking([&password] { return hash_password(password); });
    if (!hash) co_return hash.error();
    auto id = co_await db.run([&](pqxx::connection& connection) {
        pqxx::work work(connection);
        const auto stored = work.exec_params1(upsert_admin_sql, admin, *hash)[0].as<std::int64_t>();
        work.commit();
        return stored;
    });
    if (!id) co_return id.error();
    if (*stored_hash) {
        print_err(fmt::format("{} had another password: it is replaced, and {} is signed out everywhere and unpaired "
                              "from every phone",
                              admin, admin));
    }
    co_return co_await sign_out_everywhere(db, *id);
}

Task<Status> store_trunk(DbClient& db, const TrunkOptions& trunk) {
    Status stored = co_await execute(db, upsert_trunk_sql, trunk.name, trunk.host, trunk.user, trunk.secret,
                                     trunk.from_user, trunk.outbound_caller);
    if (!stored) co_return stored;
    for (const auto& route : default_routes) {
        Status added = co_await execute(db, insert_route_sql, route.pattern, trunk.name, trunk.outbound_caller,
                                        route.position, route.note);
        if (!added) co_return added;
    }
    co_return Ok{};
}

// The database route Asterisk is given: each option, else the connection string's value, else
// the fixed default.
AsteriskDb asterisk_db_route(const InstallOptions& options, const std::string& conninfo) {
    auto pick = [&](std::string_view option, std::string_view key, std::string_view fallback) {
        if (auto value = install_option(options, option)) return *value;
        return conninfo_value(conninfo, key).value_or(std::string(fallback));
    };
    return AsteriskDb{
        .host = pick("db-host", "host", "127.0.0.1"),
        .port = parse_install_port(pick("db-port", "port", "5432")),
        .dbname = pick("db-name", "dbname", "quolix"),
        .user = pick("db-user", "user", "quolix"),
        .password = pick("db-password", "password", ""),
    };
}

// What Asterisk's files are rendered from. On a machine whose database already carries phones,
// days off and settings, the plan is the whole one the database gives: a plan without them would
// drop every phone at Asterisk's next reload. A new database gives the same as an empty plan.
asterisk::DialPlan install_plan_base(const InstallOptions& options, const std::string& conninfo,
                                     const Secrets& secrets) {
    asterisk::DialPlan plan;
    plan.dialplan_url = install_option_or(options, "quolix-url", "http://127.0.0.1:8080");
    plan.dialplan_secret = secrets.dialplan;
    plan.ami_secret = secrets.ami;
    plan.asterisk_db = asterisk_db_route(options, conninfo);
    plan.inbound_target = install_option_or(options, "inbound-target", "00");
    plan.ami_bind = install_option_or(options, "ami-bind", "127.0.0.1");
    plan.rtp_ports = read_rtp_ports();
    plan.external_address = read_external_address();
    plan.local_nets = read_local_nets();
    plan.record_calls = "none";
    plan.callback_announcement = "vm-goodbye";
    plan.voicemail = "none";
    return plan;
}

Task<asterisk::DialPlan> install_dial_plan(asterisk::DialPlan plan, const std::string& conninfo) {
    // The database's plan carries the stored inbound target, which install stored before when it
    // was given one: the service's later writes read the same setting.
    Result<asterisk::DialPlan> loaded = co_await asterisk::load_dial_plan(plan, conninfo);
    if (loaded) co_return std::move(*loaded);
    if (auto tables = co_await asterisk::load_routing_tables(conninfo)) plan.tables = std::move(tables->tables);
    co_return plan;
}

Task<Status> write_asterisk_files(const asterisk::DialPlan& plan, const std::string& directory) {
    const std::vector<asterisk::ConfigFile> files = asterisk::render_asterisk_config(plan);
    auto failure = co_await run_blocking([&] { return asterisk::write_config_set(directory, files); });
    if (!failure) co_return Ok{};
    const std::filesystem::path where =
        failure->file ? std::filesystem::path(directory) / *failure->file : std::filesystem::path(directory);
    co_return Error::io(fmt::format("{}: {}", where.string(), failure->error));
}

// Who the environment file is given to: the user the service runs as, who reads it at every start
// and at every backup. When that cannot be, the file stays with whoever runs install, and a line
// says what to do about it.
std::optional<FileOwner> env_file_owner(const std::string& service_user, const std::string& env_file) {
    const std::optional<FileOwner> owner = find_user(service_user);
    if (!owner) {
        print_err(fmt::format("{} stays with whoever ran install: there is no user {} here yet. Once there is, run "
                              "`chown {}: {}`, or the service cannot read it and every backup fails.",
                              env_file, service_user, service_user, env_file));
        return std::nullopt;
    }
    if (::geteuid() != 0 && ::geteuid() != owner->uid) {
        print_err(fmt::format("{} stays with whoever ran install, who cannot give it to {}: run `chown {}: {}` as "
                              "root, or the service cannot read it and every backup fails.",
                              env_file, service_user, service_user, env_file));
        return std::nullopt;
    }
    return owner;
}

// Asterisk reads the odbc.ini beside its configuration only when its service says so.
void print_odbc_lines(const std::string& dropin, const std::string& odbc_ini, ServiceUnitOutcome written) {
    switch (written) {
    case ServiceUnitOutcome::not_asked:
        print_err(fmt::format("no drop-in for Asterisk was asked for: start it with ODBCINI={}", odbc_ini));
        break;
    case ServiceUnitOutcome::written:
        print_err(fmt::format("  asterisk reads:         {} (ODBCINI, set in {})", odbc_ini, dropin));
        break;
    case ServiceUnitOutcome::not_written:
        print_err(fmt::format("no drop-in for Asterisk was written ({} was not writable): start it with ODBCINI={}",
                              dropin, odbc_ini));
        break;
    }
}

struct WrittenFiles {
    std::string config_dir;
    std::string env_file;
    std::string service_file;
    std::vector<std::string> more_folders;
    ServiceUnitOutcome unit;
    std::string dropin;
    std::string odbc_ini;
    ServiceUnitOutcome odbc;
};

// What was written, then what to do next in the order it is done: Asterisk first, which must be
// running with its new files before the service logs in to its manager, then the service.
void print_closing_lines(const InstallOptions& options, const WrittenFiles& files) {
    print_err(fmt::format("installed. {} administers this system.", install_option_or(options, "admin", "")));
    print_err(fmt::format("  asterisk configuration: {}", files.config_dir));
    print_err(fmt::format("  service environment:    {} (contains generated secrets)", files.env_file));
    if (auto domain = https_domain_option(options)) {
        print_err(fmt::format("  https:                  {}, the certificate is ordered when the service starts", *domain));
    }
    if (files.unit == ServiceUnitOutcome::written) {
        print_err(fmt::format("  service unit:           {}", files.service_file));
        if (!files.more_folders.empty()) {
            print_err(fmt::format("  the service may write:  {} (named in the unit's ReadWritePaths= because {} names "
                                  "them)",
                                  fmt::join(files.more_folders, ", "), files.env_file));
        }
    } else if (!files.more_folders.empty()) {
        print_err(fmt::format("a unit of your own that runs the service with ProtectSystem=strict must name {} in "
                              "ReadWritePaths=, because {} names them",
                              fmt::join(files.more_folders, ", "), files.env_file));
    }
    print_odbc_lines(files.dropin, files.odbc_ini, files.odbc);
    switch (files.unit) {
    case ServiceUnitOutcome::not_asked:
        print_err("no service unit was asked for");
        break;
    case ServiceUnitOutcome::written:
        break;
    case ServiceUnitOutcome::not_written:
        print_err(fmt::format("no service unit was written ({} was not writable)", files.service_file));
        break;
    }
    const bool reload = files.unit == ServiceUnitOutcome::written || files.odbc == ServiceUnitOutcome::written;
    print_err(fmt::format("next: {}systemctl restart asterisk (not a reload: ODBC and the realtime tables are read at "
                          "its start)",
                          reload ? "systemctl daemon-reload && " : ""));
    if (files.unit == ServiceUnitOutcome::written) {
        print_err("then: systemctl enable --now quolix (a service that runs already: systemctl restart quolix)");
    } else if (files.unit == ServiceUnitOutcome::not_written) {
        print_err("then: start the binary with that environment file yourself");
    }
    print_err("then: add an extension, and give it to somebody.");
    print_err(
        "an ERP that is the workspace on a line reads it from GET /api/line/{extension}, with "
        "QUOLIX_INTEGRATION_SECRET from that file as a bearer token.");
}

// The environment file read back from the disk as the service's unit will read it: the text is the
// one written, and the database it names is reached. A file somebody changed meanwhile, or a
// database that refuses what the file says, is said before "installed.", never found by a
// service that restarts every two seconds.
Task<Status> check_written_environment(const std::string& env_file, const std::string& text,
                                       const std::string& conninfo) {
    Result<std::string> written = co_await run_blocking([&] { return read_whole_file(env_file, largest_environment_file); });
    if (!written) {
        co_return Error::sentence(fmt::format("{} was written, and cannot be read back: {}", env_file,
                                              written.error().text()));
    }
    const std::optional<std::string> db = find_env_file_value(*written, "QUOLIX_DB");
    if (*written != text || db != conninfo) {
        co_return Error::sentence(fmt::format("{} does not read back as install wrote it: another program changed it "
                                              "meanwhile. Run install again",
                                              env_file));
    }
    auto reached = co_await run_blocking([&] { return DbClient::connect(*db, 1); });
    if (!reached) {
        co_return Error::sentence(fmt::format("{} names a database the service will not reach: {}", env_file,
                                              describe_db_failure(*db, reached.error().text())));
    }
    co_return Ok{};
}

// What the environment file holds: the seven entries every run writes, then what this run was told
// about Asterisk and the service's addresses, so that every later writing of Asterisk's files and
// the service itself work with what install was given instead of the defaults.
std::vector<std::pair<std::string, std::string>> environment_entries(const InstallOptions& options,
                                                                     const std::string& conninfo,
                                                                     const std::string& sip_domain,
                                                                     const Secrets& secrets,
                                                                     const std::string& config_dir,
                                                                     const asterisk::DialPlan& plan,
                                                                     std::string_view earlier_env) {
    std::vector<std::pair<std::string, std::string>> entries = {
        {"QUOLIX_DB", conninfo},
        {"QUOLIX_SIP_DOMAIN", sip_domain},
        {"QUOLIX_DIALPLAN_SECRET", secrets.dialplan},
        {"QUOLIX_AMI_SECRET", secrets.ami},
        {"QUOLIX_INTEGRATION_SECRET", secrets.integration},
        {"QUOLIX_ASTERISK_CONFIG", config_dir},
        {"QUOLIX_HTTP_ADDR", install_http_addr(options)},
        {"QUOLIX_DIALPLAN_URL", plan.dialplan_url},
        {"QUOLIX_AMI_BIND", plan.ami_bind},
        {"QUOLIX_AMI_ADDR", install_ami_addr(options)},
    };
    if (auto public_url = install_public_url(options)) entries.emplace_back("QUOLIX_PUBLIC_URL", *public_url);
    // The push service the machine was enrolled with, and where its token was kept: the service
    // sends its wake-ups there and reads that token.
    if (auto wake_url = install_option(options, "wake-url")) entries.emplace_back("QUOLIX_WAKE_URL", *wake_url);
    if (auto token_file = install_option(options, "wake-token-file")) {
        entries.emplace_back("QUOLIX_WAKE_TOKEN_FILE", *token_file);
    }
    // The route Asterisk was given to the database, when an option made it differ from QUOLIX_DB's.
    const bool own_route = options.contains("db-host") || options.contains("db-port") || options.contains("db-name") ||
                           options.contains("db-user") || options.contains("db-password");
    if (own_route) {
        entries.emplace_back("QUOLIX_DB_HOST", plan.asterisk_db.host);
        entries.emplace_back("QUOLIX_DB_PORT", std::to_string(plan.asterisk_db.port));
        entries.emplace_back("QUOLIX_DB_NAME", plan.asterisk_db.dbname);
        entries.emplace_back("QUOLIX_DB_USER", plan.asterisk_db.user);
        entries.emplace_back("QUOLIX_DB_PASSWORD", plan.asterisk_db.password);
    }
    // The language install was run in, so that the service speaks it too instead of the default,
    // German. A tag not known here is left to the earlier file, where the start names it.
    if (auto tag = read_process_env("QUOLIX_LANGUAGE")) {
        if (auto language = known_language(*tag)) {
            entries.emplace_back("QUOLIX_LANGUAGE", *language == Language::german ? "de" : "en");
        }
    }
    // What the SIP transport was written with, carried from the earlier file or the process.
    for (const char* name : {"QUOLIX_RTP_PORTS", "QUOLIX_EXTERNAL_ADDRESS", "QUOLIX_LOCAL_NETS"}) {
        if (auto value = read_env(name); value && !value->empty()) entries.emplace_back(name, *value);
    }
    // The unit install writes, where it is not the one the verbs look for: they read it to judge
    // what the service may write.
    if (auto service_file = install_option(options, "service-file");
        service_file && *service_file != "none" && *service_file != default_service_file) {
        entries.emplace_back("QUOLIX_SERVICE_FILE", *service_file);
    }
    // The service writes an archive each night unless the earlier file says otherwise (a line of
    // its own, 0 included, stays as it is): the screens promise that archive.
    entries.emplace_back(backup_every_variable,
                         find_env_file_value(earlier_env, backup_every_variable).value_or(std::string(nightly_backup_minutes)));
    return entries;
}

}  // namespace

Task<Status> run_install(const std::vector<std::string>& arguments) {
    InstallOptions options = parse_install_options(arguments);
    if (options.contains("help")) {
        print_out(install_usage());
        co_return Ok{};
    }
    const bool on_terminal = ::isatty(STDIN_FILENO) == 1;
    const bool interactive = (on_terminal && arguments.empty()) || options.contains("interactive");

    // A later run starts from what the earlier one wrote: by default the environment file every
    // verb reads, the one QUOLIX_ENV_FILE names, so that install and the verbs after it agree.
    make_install_paths_absolute(options);
    const std::string named_env_file = env_file_path();
    const std::string env_file =
        install_option_or(options, "env-file", named_env_file.empty() ? std::string(default_env_file) : named_env_file);
    Result<std::string> earlier_env = co_await run_blocking([&env_file] { return read_earlier_environment(env_file); });
    if (!earlier_env) co_return earlier_env.error();
    take_earlier_answers(options, *earlier_env);

    Result<std::string> password = co_await take_answers(options, interactive, on_terminal);
    if (!password) co_return password.error();
    if (password->size() < shortest_password) {
        co_return Error::sentence("a password under twelve characters is not worth storing");
    }
    const std::optional<std::string> https_domain = https_domain_option(options);
    if (https_domain && !is_host_name(*https_domain)) {
        co_return Error::sentence(
            fmt::format("--https-domain {} is not a host name: letters, digits, dots and hyphens", *https_domain));
    }
    if (auto public_url = install_option(options, "public-url"); public_url && !url_host(*public_url)) {
        co_return Error::sentence(fmt::format(
            "--public-url {} is no address: write http:// or https:// and the name phones reach this machine at",
            *public_url));
    }

    // The database: the process's QUOLIX_DB, else the one the earlier run wrote down, else the one
    // the environment file the program reads names, else the built-in one.
    std::optional<std::string> chosen_db = read_process_env("QUOLIX_DB");
    if (!chosen_db) chosen_db = find_env_file_value(*earlier_env, "QUOLIX_DB");
    const std::string conninfo = chosen_db.value_or(read_env_or("QUOLIX_DB", install_db_conninfo));

    // The environment file's new text is made before anything changes, so that a value the file
    // cannot give back as it is, or an earlier file it cannot be merged into, changes nothing.
    const Secrets secrets = take_secrets(*earlier_env);
    const std::string config_dir = install_option_or(options, "asterisk-config", "/etc/asterisk");
    const std::string sip_domain = install_option_or(options, "sip-domain", "");
    const asterisk::DialPlan plan_base = install_plan_base(options, conninfo, secrets);
    Result<MergedEnvironment> environment = merge_environment(
        *earlier_env, environment_entries(options, conninfo, sip_domain, secrets, config_dir, plan_base, *earlier_env));
    if (!environment) co_return environment.error();
    // So is the service's unit, and the drop-in for Asterisk's: a path systemd would read otherwise
    // is said now, before anything changes.
    const std::string service_file = install_option_or(options, "service-file", default_service_file);
    const std::string service_user = install_option_or(options, "service-user", "quolix");
    const std::string program = own_program_path();
    // Folders the environment file names outside the unit's own places, such as a backup
    // destination on another disk: the unit lets the service write them too.
    const std::vector<std::string> more_folders = folders_outside_the_unit(environment->text, config_dir);
    const ServiceUnit unit_values{.program = program,
                                  .env_file = env_file,
                                  .user = service_user,
                                  .asterisk_config = config_dir,
                                  .more_folders = more_folders};
    if (service_file != "none") {
        if (Result<std::string> unit_text = render_service_unit(unit_values); !unit_text) co_return unit_text.error();
    }
    const std::string dropin = install_option_or(options, "asterisk-dropin", default_asterisk_dropin);
    const std::string odbc_ini = (std::filesystem::path(config_dir) / "odbc.ini").string();
    if (dropin != "none") {
        if (Result<std::string> dropin_text = render_asterisk_odbc_dropin(odbc_ini); !dropin_text) {
            co_return dropin_text.error();
        }
    }

    std::vector<std::string> migrated;
    auto db = co_await open_verb_database(conninfo, &migrated);
    if (!db) co_return db.error();
    // The schema changes now, under a service of the earlier release that may still run on it; a
    // database made here from nothing has no such service.
    if (!migrated.empty() && migrated.front() != migration_list().front().version) {
        print_err(describe_install_migrations(migrated));
    }

    Status admin = co_await store_admin(**db, install_option_or(options, "admin", ""), *password);
    if (!admin) co_return admin;
    if (https_domain) {
        Status stored = co_await write_setting(**db, "https_domain", *https_domain);
        if (!stored) co_return stored;
    }
    if (auto target = install_option(options, "inbound-target")) {
        Status stored = co_await write_setting(**db, "inbound_target", *target);
        if (!stored) co_return stored;
    }
    if (auto trunk = trunk_options(options)) {
        Status stored = co_await store_trunk(**db, *trunk);
        if (!stored) co_return stored;
    }

    const asterisk::DialPlan plan = co_await install_dial_plan(plan_base, conninfo);
    const ReplacedAccounts replaced = co_await run_blocking([&] { return find_replaced_accounts(config_dir); });
    Status written = co_await write_asterisk_files(plan, config_dir);
    if (!written) co_return written;
    for (const auto& line : describe_replaced_accounts(config_dir, replaced)) print_err(line);


    co_await enrol_for_wake_ups(install_option_or(options, "wake-url", default_wake_url),
                                install_option_or(options, "wake-token-file", default_wake_token_file), sip_domain);

    const std::optional<FileOwner> owner = env_file_owner(service_user, env_file);
    // The file as it was is kept (narrow, as it holds the secrets) before the new text replaces it.
    Result<std::string> env_copy = co_await run_blocking([&]() -> Result<std::string> {
        std::optional<std::filesystem::path> copy;
        if (!earlier_env->empty() && *earlier_env != environment->text) {
            const std::filesystem::path path(env_file);
            auto kept = asterisk::keep_copy(path.parent_path(), path.filename().string(), 0600);
            if (!kept) return kept.error();
            copy = *kept;
        }
        Status env_written = write_environment_file(env_file, environment->text, owner);
        if (!env_written) return env_written.error();
        return copy ? copy->string() : std::string();
    });
    if (!env_copy) co_return env_copy.error();
    for (const auto& line : describe_environment_change(env_file, *environment, *env_copy)) print_err(line);
    // The file as the service will read it: every value install wrote comes back as it is, and the
    // database the service will reach is the one install reached.
    Status read_back = co_await check_written_environment(env_file, environment->text, conninfo);
    if (!read_back) co_return read_back;
    if (const auto public_url = install_public_url(options); !public_url) {
        print_err(fmt::format("no --public-url was given: a paired phone is handed http://{}, which it does not "
                              "reach. Run install again with --public-url and the address phones reach this machine "
                              "at, or write QUOLIX_PUBLIC_URL in {}",
                              install_http_addr(options), env_file));
    } else if (reaches_no_phone(*public_url)) {
        print_err(fmt::format("--public-url {} is an address on this machine alone: a paired phone is handed it and "
                              "reaches nothing there",
                              *public_url));
    } else if (auto problem = loopback_listener_problem(*public_url, install_http_addr(options))) {
        print_err(fmt::format("{} in {}, or run install again with --http-addr", *problem, env_file));
    }

    const Result<ServiceUnitOutcome> unit =
        co_await run_blocking([&] { return write_service_unit(service_file, unit_values); });
    if (!unit) co_return unit.error();
    if (*unit == ServiceUnitOutcome::written) {
        if (auto hidden = hidden_program_warning(program)) print_err(*hidden);
    }
    const Result<ServiceUnitOutcome> odbc =
        co_await run_blocking([&] { return write_asterisk_odbc_dropin(dropin, odbc_ini); });
    if (!odbc) co_return odbc.error();
    print_closing_lines(options, WrittenFiles{.config_dir = config_dir,
                                              .env_file = env_file,
                                              .service_file = service_file,
                                              .more_folders = more_folders,
                                              .unit = *unit,
                                              .dropin = dropin,
                                              .odbc_ini = odbc_ini,
                                              .odbc = *odbc});
    co_return Ok{};
}

}  // namespace quolix
