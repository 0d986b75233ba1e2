// How long one snapshot takes to load on a sizeable installation: 1,000 extensions, 100 queues
// with ten agents each, 50 ring groups, 20 menus, 30 people with phones and 10,000 calls over
// the last 30 days. Makes a database of its own in the cluster named by QUOLIX_TEST_DB (or the
// first argument), loads snapshots for the overview, for the API and for another area, prints the
// figures and drops the database.
//
//   QUOLIX_TEST_DB="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/snapshot_load_bench

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <numeric>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <fmt/format.h>
#include <pqxx/pqxx>

#include "core/app_state.hpp"
#include "bench_database.hpp"
#include "bench_seed.hpp"
#include "snapshot/load_snapshot.hpp"

namespace {

using namespace quolix;
using Clock = std::chrono::steady_clock;

constexpr int warm_up_loads = 3;
constexpr int measured_loads = 40;

template <class F>
void run_on_context(F task) {
    boost::asio::io_context context(1);
    std::exception_ptr failure;
    boost::asio::co_spawn(context, task(), [&](std::exception_ptr e) { failure = e; });
    context.run();
    if (failure) std::rethrow_exception(failure);
}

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

void run(const std::string& conninfo, const std::string& name) {
    {
        pqxx::connection connection(conninfo);
        pqxx::nontransaction work(connection);
        work.exec(bench::sizeable_installation_sql);
    }
    auto db = DbClient::connect(conninfo);
    if (!db) throw std::runtime_error(db.error().text());
    AppState state;
    state.db = std::move(*db);
    state.live = std::make_shared<SharedLiveStatus>();
    state.sounds = state.voicemail = state.moves = (std::filesystem::temp_directory_path() / name).string();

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
        std::cout << fmt::format("  {:<28} mean {:7.2f} ms  median {:7.2f} ms  slowest {:7.2f} ms\n", a.what,
                                 f.mean_ms, f.median_ms, f.slowest_ms);
    }
}

}  // namespace

int main(int argc, char** argv) { return quolix::bench::run_bench(argc, argv, "snapshot_load_bench", run); }
