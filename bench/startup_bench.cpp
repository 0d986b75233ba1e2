// How long the service takes from its start to "listening on", against a database it has
// migrated already (a restart, the common case) in the cluster named by QUOLIX_TEST_DB (or the
// first argument). The floors are measured in the same run: the same program asked for its
// version (loading and starting the process alone) and one PostgreSQL connection opened and
// closed. The program to start is the second argument, or quolix beside this benchmark's folder.
// It prints each median and the smallest start, then drops the database.
//
//   QUOLIX_TEST_DB="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/startup_bench

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <pqxx/pqxx>

#include "bench_database.hpp"
#include "bench_timing.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace quolix;

constexpr int measured_runs = 15;

// Starts `program` with `arguments` and the environment `extra` on top of this one's; gives the
// milliseconds until a line of its standard error contains `awaited` (or it ended, when
// `awaited` is empty), and then ends it.
double time_until(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& extra, const std::string& awaited) {
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env_texts;
    for (char** e = environ; *e != nullptr; ++e) env_texts.emplace_back(*e);
    env_texts.insert(env_texts.end(), extra.begin(), extra.end());
    std::vector<char*> env;
    for (auto& text : env_texts) env.push_back(text.data());
    env.push_back(nullptr);
    std::vector<std::string> argv_texts{program};
    argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : argv_texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (spawned != 0) {
        ::close(pipe_ends[0]);
        throw std::runtime_error("could not start " + program);
    }
    std::string seen;
    char buffer[4096];
    bool found = awaited.empty();
    while (!found) {
        const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
        if (got <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(got));
        found = seen.find(awaited) != std::string::npos;
    }
    if (awaited.empty()) {
        while (::read(pipe_ends[0], buffer, sizeof buffer) > 0) {
        }
    }
    int status = 0;
    if (!awaited.empty()) ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ::close(pipe_ends[0]);
    if (!found) throw std::runtime_error(program + " ended without \"" + awaited + "\":\n" + seen);
    return ms;
}

double median_of_runs(const std::function<double()>& run) {
    std::vector<double> times;
    run();  // the first start reads the program from the disk
    for (int i = 0; i < measured_runs; ++i) times.push_back(run());
    return bench::median_of(times);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path program = argc > 2 ? fs::path(argv[2])
                                      : fs::canonical("/proc/self/exe").parent_path().parent_path() / "src" / "quolix";
    return bench::run_bench(argc, argv, "startup_bench", [&](const std::string& conninfo, const std::string&) {
        const fs::path folder = fs::temp_directory_path() / fmt::format("startup_bench_{}", ::getpid());
        fs::create_directories(folder);
        const std::string port = std::to_string(40000 + ::getpid() % 20000);
        const std::vector<std::string> env = {
            "QUOLIX_DB=" + conninfo,
            "QUOLIX_HTTP_ADDR=127.0.0.1:" + port,
            "QUOLIX_ENV_FILE=" + (folder / "no.env").string(),
            "QUOLIX_AMI_ADDR=127.0.0.1:1",
            "QUOLIX_AMI_SECRET=bench",
            "QUOLIX_DIALPLAN_SECRET=bench-dial-plan-secret-of-enough-length",
            "QUOLIX_ASTERISK_CONFIG=" + (folder / "asterisk").string(),
            "QUOLIX_SOUNDS=" + (folder / "sounds").string(),
            "QUOLIX_VOICEMAIL=" + (folder / "voicemail").string(),
            "QUOLIX_RECORDINGS=" + (folder / "recordings").string(),
            "QUOLIX_MOVES=" + (folder / "moves").string(),
            "QUOLIX_BACKUPS=" + (folder / "backups").string(),
            "QUOLIX_UPDATE_URL=http://127.0.0.1:1/",
        };
        std::vector<double> starts;
        const double start_ms = median_of_runs([&] {
            starts.push_back(time_until(program.string(), {}, env, "listening on"));
            return starts.back();
        });
        const double version_ms = median_of_runs([&] { return time_until(program.string(), {"version"}, env, ""); });
        const double connection_ms = median_of_runs([&] {
            const auto begun = std::chrono::steady_clock::now();
            pqxx::connection connection(conninfo + " sslmode=disable");
            connection.disconnect();
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
        });
        fs::remove_all(folder);

        std::cout << fmt::format("start-up to \"listening on\":     {:7.1f} ms median, {:7.1f} ms at best (aim < 300 ms)\n",
                                 start_ms, *std::min_element(starts.begin(), starts.end()));
        std::cout << fmt::format("floor: the process alone (version) {:7.1f} ms\n", version_ms);
        std::cout << fmt::format("floor: one PostgreSQL connection   {:7.1f} ms\n", connection_ms);
        std::cout << fmt::format("start-up beyond its two floors      {:7.1f} ms\n", start_ms - version_ms - connection_ms);
    });
}
