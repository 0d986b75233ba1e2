/*
 * Loads the dial plan from the database, renders it and writes the configuration files. It first
 * waits for whoever holds the schema lock, then loads, then decides whether the result may be
 * written. A failed load is refused where a dial plan already stands and replaced by an empty plan
 * where none does; either way a plan without a secret is not written. The waiting and the file
 * work go through run_blocking, since both block.
 */
#include "asterisk/write_config.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <pqxx/pqxx>

#include "asterisk/config_files.hpp"
#include "asterisk/config_set.hpp"
#include "asterisk/routing_data.hpp"
#include "core/config_hints.hpp"
#include "core/db.hpp"
#include "core/db_route.hpp"
#include "core/env.hpp"
#include "core/log.hpp"
#include "core/migrations.hpp"

namespace quolix::asterisk {
namespace {

namespace fs = std::filesystem;

constexpr const char* lock_sql = "SELECT pg_advisory_lock($1)";
constexpr const char* unlock_sql = "SELECT pg_advisory_unlock($1)";

constexpr std::string_view unanswered_refusal =
    "refusing to write a dial plan the database did not answer for: the files would come out with no "
    "numbers, no groups, no queues and no schedules, and reloading them takes the telephone down";
constexpr std::string_view unanswered_note =
    "the database did not answer, so this is the dial plan of an installation with nothing in it yet";
constexpr std::string_view no_secret_refusal =
    "refusing to write a dial plan with no secret: every wake-up would be refused and no sleeping phone "
    "would ring";

// The dial plan Asterisk would reload: any entry of that name counts, whatever it is. One that
// cannot be looked up counts as absent.
bool holds_dial_plan(const fs::path& directory) {
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link also counts as a dial plan.
    fs::file_status status = fs::symlink_status(directory / "extensions.conf", error);
    return !error && status.type() != fs::file_type::not_found;
}

Status write_files(const std::string& directory, const DialPlan& plan) {
    auto failed = write_config_set(directory, render_asterisk_config(plan), [&directory](const ConfigFile& file) {
        print_err(fmt::format("wrote {}/{}", directory, file.name));
    });
    if (!failed) return Ok{};
    // The error names where it happened: a folder that cannot be made, or the file that stopped it.
    const fs::path where = failed->file ? fs::path(directory) / *failed->file : fs::path(directory);
    return Error::io(fmt::format("{}: {}", where.string(), failed->error));
}

}  // namespace

// Taking the lock succeeds only once nobody else holds it, and it is given back at once: the wait
// is the whole purpose, and nothing stays locked during the load.
void wait_for_migrations(std::chrono::seconds limit) {
    try {
        pqxx::connection connection(conninfo_without_tls(read_db_conninfo()));
        pqxx::nontransaction work(connection);
        // Bounds the wait for the lock: a limit of 30 seconds is sent as '30s'. When it runs out,
        // the server cancels the statement, which arrives here as an exception and ends the wait.
        work.exec(fmt::format("SET statement_timeout = '{}s'", limit.count()));
        work.exec_params(lock_sql, schema_lock_key);
        work.exec_params(unlock_sql, schema_lock_key);
    } catch (const std::exception&) {
        // Not waiting is the worst that happens: the load then reads the schema as it is.
    }
}

Task<Status> write_asterisk_config(std::string directory, bool standby) {
    const AsteriskDb asterisk_db = read_asterisk_db();
    co_await run_blocking([] { wait_for_migrations(); });

    const std::string secret = read_env("QUOLIX_DIALPLAN_SECRET").value_or("");
    // The empty plan passed in carries the database settings, the secret and the standby flag.
    Result<DialPlan> loaded = co_await load_dial_plan(empty_dial_plan(asterisk_db, secret, standby));

    // The lambda borrows the coroutine's locals by reference. They outlive it because the
    // coroutine is suspended until its result is there.
    co_return co_await run_blocking([&]() -> Status {
        DialPlan plan;
        if (loaded) {
            plan = std::move(loaded.value());
        } else {
            // Checked before anything is written, so a failed load leaves the files in place as
            // they are.
            if (holds_dial_plan(directory)) return Error::sentence(std::string(unanswered_refusal));
            print_err(unanswered_note);
            plan = empty_dial_plan(asterisk_db, secret, standby);
        }
        // Tested after both branches, so it holds for a loaded plan and for the empty one of a
        // first start alike.
        if (plan.dialplan_secret.empty()) {
            const std::string file = env_file_path();
            return Error::sentence(fmt::format("{}. Set QUOLIX_DIALPLAN_SECRET in the environment or in {}",
                                               no_secret_refusal, file.empty() ? "the environment file" : file));
        }
        if (uses_default_ami_secret()) print_err(default_ami_secret_warning);
        return write_files(directory, plan);
    });
}

}  // namespace quolix::asterisk
