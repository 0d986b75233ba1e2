// How much memory a backup and a restore take as the call history grows. A database of its own in
// the cluster named by QUOLIX_TEST_DB (or the first argument) gets 0, then 100,000, 300,000 and
// 1,000,000 call records (or the counts the second argument lists, separated by commas), each a
// call with its recording's row every tenth one. At each count the program of this build writes a
// backup of it (`quolix backup`) and loads that archive into a second database (`quolix restore
// --yes`, as the database's own role, which is no superuser), and pg_dump alone writes the same
// database into nothing. Each prints its seconds and the most memory it held (the largest of the
// process and the tools it ran, as the system counts them when it ends), beside the dump's size:
// a backup's and a restore's peak must not grow with the calls, pg_dump's is the floor. The load
// average stands beside each line.
//
//   QUOLIX_TEST_DB="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/backup_memory_bench

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <pqxx/pqxx>

#include "bench_database.hpp"
#include "bench_lines.hpp"
#include "core/migrations.hpp"
#include "serving/served_service.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quolix;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The role the restored database belongs to: a load refuses a superuser.
constexpr const char* owner_role = "quolix_backup_memory_bench";

// Calls `from` + 1 to `to`, spread over the last year, every tenth with its recording's row.
constexpr const char* calls_sql = R"sql(
INSERT INTO calls (id, pbx_domain, from_number, dialled, answered_by, started_at, human_answered_at, talk_ms,
                   queue, waited_ms, abandoned)
SELECT 'call' || i, 'x', '0301' || lpad((i % 150000)::text, 6, '0'), (10000 + i % 3000)::text,
       CASE WHEN i % 3 <> 0 THEN (10000 + i % 3000 + 1)::text END,
       now() - i * interval '31536 seconds' / 1000000,
       CASE WHEN i % 3 <> 0 THEN now() - i * interval '31536 seconds' / 1000000 + interval '8 seconds' END,
       CASE WHEN i % 3 <> 0 THEN 1000 * (i % 600) END,
       CASE WHEN i % 2 = 0 THEN (70000 + i % 300 + 1)::text END,
       CASE WHEN i % 2 = 0 THEN 100 * (i % 400) END,
       i % 3 = 0 AND i % 2 = 0
FROM generate_series({from} + 1, {to}) AS i;
INSERT INTO recordings (call_id, file) SELECT 'call' || i, 'call' || i || '.wav'
FROM generate_series({from} + 1, {to}) AS i WHERE i % 10 = 0;
)sql";


// What one run of a program gave: its status, seconds, the most memory it held and its output.
struct Measured {
    int status = -1;
    double seconds = 0;
    double peak_mib = 0;
    std::string out;
};

// Runs the program with the environment changed, its standard output into a file of `scratch`
// and its standard error into ours, and waits for it; the system's count of its peak (and its
// children's, when one of them held more) comes with its end.
Measured run_measured(const std::vector<std::string>& args, const testing::EnvChanges& env, const fs::path& scratch) {
    const fs::path out_file = scratch / "out.txt";
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        for (const auto& [name, value] : env) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(out, STDOUT_FILENO);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::dup2(in, STDIN_FILENO);
        std::vector<char*> argv;
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::_Exit(127);
    }
    int raw = 0;
    rusage usage{};
    while (::wait4(pid, &raw, 0, &usage) < 0) {
        if (errno != EINTR) throw std::runtime_error("wait4 failed");
    }
    Measured measured{.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw),
                      .seconds = std::chrono::duration<double>(Clock::now() - start).count(),
                      .peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0,
                      .out = testing::read_file(out_file)};
    return measured;
}

// The environment of the program for a machine whose database is `conninfo` and folders are below `dir`.
testing::EnvChanges machine_env(const std::string& conninfo, const testing::TempDir& dir) {
    testing::EnvChanges env = testing::service_env(conninfo, "bench", dir, 1);
    env["QUOLIX_DB"] = conninfo;
    env["QUOLIX_BACKUP_TO"] = std::nullopt;
    env["QUOLIX_STANDBY_FOR"] = std::nullopt;
    env["QUOLIX_LANGUAGE"] = "en";
    return env;
}

using bench::say;

std::vector<long> counts_from(const char* text) {
    std::vector<long> counts;
    if (text == nullptr) return {0, 100'000, 300'000, 1'000'000};
    std::string list = text;
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        counts.push_back(std::stol(list.substr(at, comma - at)));
        at = comma + 1;
    }
    return counts;
}

void measure(const std::string& conninfo, const std::vector<long>& counts) {
    const std::string cluster = conninfo.substr(0, conninfo.rfind(" dbname="));
    const std::string restored_name = conninfo.substr(conninfo.rfind(" dbname=") + 8) + "_restored";
    {
        pqxx::connection admin(conninfo);
        pqxx::nontransaction work(admin);
        work.exec0(fmt::format("DO $$ BEGIN CREATE ROLE {} LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE; "
                               "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$",
                               owner_role));
        work.exec0(fmt::format("DROP DATABASE IF EXISTS {} WITH (FORCE)", work.quote_name(restored_name)));
        work.exec0(fmt::format("CREATE DATABASE {} OWNER {}", work.quote_name(restored_name), owner_role));
    }
    const std::string restored = fmt::format("{} user={} dbname={}", cluster, owner_role, restored_name);
    {
        pqxx::connection connection(restored);
        if (auto migrated = apply_migrations(connection); !migrated) throw std::runtime_error(migrated.error().text());
    }
    testing::TempDir live;
    testing::TempDir standby;
    for (const char* tree : {"recordings", "voicemail", "sounds"}) {
        fs::create_directories(live.path() / tree);
        fs::create_directories(standby.path() / tree);
    }
    const fs::path archives = live.path() / "archives";
    fs::create_directories(archives);

    long made = 0;
    for (const long calls : counts) {
        if (calls > made) {
            pqxx::connection connection(conninfo);
            pqxx::nontransaction work(connection);
            work.exec(fmt::format(fmt::runtime(calls_sql), fmt::arg("from", made), fmt::arg("to", calls)));
            work.exec("VACUUM ANALYZE");
            made = calls;
        }
        fmt::print("{} calls\n", calls);
        const fs::path archive = archives / fmt::format("quolix-{}.tar.gz", calls);
        const Measured backup =
            run_measured({testing::quolix_binary(), "backup", archive.string()}, machine_env(conninfo, live), live.path());
        if (backup.status != 0) throw std::runtime_error(fmt::format("the backup failed: {}", backup.out));
        std::string dumped = "?";
        if (const auto at = backup.out.find(" bytes from pg_dump"); at != std::string::npos) {
            const std::size_t begin = backup.out.rfind(' ', at - 1) + 1;
            dumped = backup.out.substr(begin, at - begin);
        }
        const Measured floor = run_measured({"pg_dump", "--no-owner", "--no-privileges", "--dbname", conninfo, "-f",
                                             "/dev/null"},
                                            {}, live.path());
        if (floor.status != 0) throw std::runtime_error("pg_dump failed");
        say(fmt::format("backup  {:6.1f} s, peak {:6.1f} MiB; pg_dump alone {:6.1f} s, peak {:6.1f} MiB; dump {} bytes",
                        backup.seconds, backup.peak_mib, floor.seconds, floor.peak_mib, dumped));
        const Measured restore = run_measured({testing::quolix_binary(), "restore", archive.string(), "--yes"},
                                              machine_env(restored, standby), standby.path());
        if (restore.status != 0) throw std::runtime_error(fmt::format("the restore failed: {}", restore.out));
        say(fmt::format("restore {:6.1f} s, peak {:6.1f} MiB (psql's among it)", restore.seconds, restore.peak_mib));
        fs::remove(archive);
    }
    pqxx::connection admin(conninfo);
    pqxx::nontransaction work(admin);
    work.exec0(fmt::format("DROP DATABASE IF EXISTS {} WITH (FORCE)", work.quote_name(restored_name)));
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<long> counts = counts_from(argc > 2 ? argv[2] : nullptr);
    return quolix::bench::run_bench(argc, argv, "backup_memory_bench",
                                    [&counts](const std::string& conninfo, const std::string&) {
                                        measure(conninfo, counts);
                                    });
}
