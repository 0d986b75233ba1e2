// How long one snapshot takes to load on a sizeable installation: 1,000 extensions, 100 queues
// with ten agents each, 50 ring groups, 20 menus, 30 people with phones and 10,000 calls over
// the last 30 days, a voicemail spool of 1,000 mailboxes with 300 messages and 30 backup
// archives, left alone for an hour. Makes a database of its own in the cluster named by QUOLIX_TEST_DB (or the first
// argument), loads snapshots for the overview, for the API and for another area, and prints for
// each the time of a load against its statements (as libpq's trace shows them) run again alone on
// an open connection, and its statements per load, then drops the database.
//
//   QUOLIX_TEST_DB="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/snapshot_load_bench

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numeric>
#include <utility>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <fmt/format.h>
#include <pqxx/pqxx>

#include "core/app_state.hpp"
#include "bench_database.hpp"
#include "bench_seed.hpp"
#include "bench_statements.hpp"
#include "bench_timing.hpp"
#include "support/statement_trace.hpp"
#include "snapshot/load_snapshot.hpp"

namespace {

using namespace quolix;
using Clock = std::chrono::steady_clock;

constexpr int warm_up_loads = 3;
constexpr int measured_loads = 40;

using bench::run_on_context;

struct Figures {
    double mean_ms = 0;
    double median_ms = 0;
    double slowest_ms = 0;
};

Figures measure(AppState& state, SnapshotArea area, std::optional<std::string> user) {
    std::vector<double> times;
    for (int i = 0; i < warm_up_loads + measured_loads; ++i) {
        auto start = Clock::now();
        std::size_t endpoints = 0;
        run_on_context([&]() -> Task<> {
            Snapshot s = co_await load_snapshot(state, area, nlohmann::json::object(), user);
            endpoints = s.endpoints.size();
        });
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (endpoints != 1000) throw std::runtime_error(fmt::format("the snapshot held {} extensions", endpoints));
        if (i >= warm_up_loads) times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    return {std::accumulate(times.begin(), times.end(), 0.0) / static_cast<double>(times.size()),
            times[times.size() / 2], times.back()};
}

// The statements of one load, as a pool of one traced connection sent them.
testing::StatementTrace::Taken trace_a_load(AppState& state, const std::string& conninfo, SnapshotArea area,
                                            std::optional<std::string> user) {
    testing::StatementTrace trace;
    std::shared_ptr<DbClient> pool = std::exchange(state.db, testing::traced_client(conninfo, trace));
    run_on_context([&]() -> Task<> { (void)co_await load_snapshot(state, area, nlohmann::json::object(), user); });
    state.db = std::move(pool);
    return trace.take();
}

// An office's folders: a mailbox per extension, every tenth with three messages, and a month of
// nightly backup archives.
void fill_folders(const std::filesystem::path& spool, const std::filesystem::path& backups) {
    namespace fs = std::filesystem;
    for (int i = 1; i <= 1000; ++i) {
        const fs::path inbox = spool / "quolix" / std::to_string(1000 + i) / "INBOX";
        fs::create_directories(inbox);
        fs::create_directories(spool / "quolix" / std::to_string(1000 + i) / "Old");
        if (i % 10 != 0) continue;
        for (int m = 0; m < 3; ++m) {
            std::ofstream(inbox / fmt::format("msg{:04}.txt", m))
                << fmt::format("[message]\ncallerid=\"Caller\" <0301{}>\norigtime={}\nduration=12\n", i, 1700000000 + i * 10 + m);
            std::ofstream(inbox / fmt::format("msg{:04}.wav", m)) << "RIFF";
        }
    }
    fs::create_directories(backups);
    for (int day = 1; day <= 30; ++day) {
        std::ofstream(backups / fmt::format("quolix-202611{:02}-030000.tar.gz", day)) << "archive";
    }
    // As an office's folders are between two messages: nothing in them changed in the last moments.
    const auto earlier = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const fs::path& top : {spool, backups}) {
        for (const auto& entry : fs::recursive_directory_iterator(top)) {
            if (entry.is_directory()) fs::last_write_time(entry.path(), earlier);
        }
        fs::last_write_time(top, earlier);
    }
}

void run(const std::string& conninfo, const std::string& name) {
    AppState state;
    bench::seed_sizeable_installation(conninfo, state);
    const std::filesystem::path folders = std::filesystem::temp_directory_path() / name;
    state.sounds = state.moves = (folders / "other").string();
    state.voicemail = (folders / "spool").string();
    ::setenv("QUOLIX_BACKUPS", (folders / "backups").c_str(), 1);
    fill_folders(folders / "spool", folders / "backups");

    std::cout << "snapshot load: 1000 extensions, 100 queues of 10 agents, 10000 calls, " << measured_loads
              << " loads each after " << warm_up_loads << " to warm up\n";
    const struct {
        const char* what;
        SnapshotArea area;
        std::optional<std::string> user;
    } areas[] = {
        {"overview (screen, charts)", SnapshotArea::overview, "user01"},
        {"everything (API, charts)", SnapshotArea::everything, std::nullopt},
        {"another area (no charts)", SnapshotArea::other, "user01"},
    };
    for (const auto& a : areas) {
        Figures f = measure(state, a.area, a.user);
        const testing::StatementTrace::Taken traced = trace_a_load(state, conninfo, a.area, a.user);
        const double alone_ms = bench::statements_alone_ms(conninfo, traced.sent, measured_loads);
        std::cout << fmt::format("  {:<28} mean {:7.2f} ms  median {:7.2f} ms  slowest {:7.2f} ms\n", a.what,
                                 f.mean_ms, f.median_ms, f.slowest_ms);
        std::cout << fmt::format("  {:<28} statements alone {:7.2f} ms (the floor)  load / alone {:.2f}x (aim: at most "
                                 "1.3x)  {} statements per load (aim: at most 25)\n",
                                 "", alone_ms, f.median_ms / alone_ms, traced.statements);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folders, ignored);
}

}  // namespace

int main(int argc, char** argv) { return quolix::bench::run_bench(argc, argv, "snapshot_load_bench", run); }
