// How long the Overview screen of a sizeable installation takes (1,000 extensions, most of them
// never registered, so the list of what needs attention has a row for each), against loading its
// snapshot alone, the floor every screen stands on. Makes a database of its own in the cluster
// named by QUOLIX_TEST_DB (or the first argument), times both over many runs, prints the medians
// and the screen's share of the floor's rate, then drops the database. The watch's findings are
// left out: they are the watch's work, not the screen's.
//
//   QUOLIX_TEST_DB="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/overview_surface_bench

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <pqxx/pqxx>

#include "bench_database.hpp"
#include "bench_seed.hpp"
#include "bench_timing.hpp"
#include "core/app_state.hpp"
#include "screens/build_screen.hpp"
#include "snapshot/load_snapshot.hpp"

namespace {

using namespace quolix;
using bench::median_ms;
using bench::run_on_context;

void run(const std::string& conninfo, const std::string& name) {
    AppState state;
    bench::seed_sizeable_installation(conninfo, state);
    const std::filesystem::path folders = std::filesystem::temp_directory_path() / name;
    state.sounds = state.moves = state.voicemail = (folders / "none").string();
    ::setenv("QUOLIX_BACKUPS", (folders / "none").c_str(), 1);
    const ScreenSources sources{service_snapshot_sources(), nullptr};

    std::size_t screen_bytes = 0;
    const double load_ms = median_ms([&] {
        run_on_context([&]() -> Task<> {
            (void)co_await load_snapshot(state, SnapshotArea::overview, nlohmann::json::object(), "user01",
                                         sources.snapshot);
        });
    });
    const double screen_ms = median_ms([&] {
        run_on_context([&]() -> Task<> {
            ScreenAnswer answer = co_await build_screen(state, Area::of(AreaKind::overview), {}, std::nullopt,
                                                        "user01", Language::english, sources);
            screen_bytes = answer.widgets.size();
        });
    });
    std::cout << fmt::format("Overview of 1000 extensions ({} bytes of screen)\n", screen_bytes);
    std::cout << fmt::format("  load_snapshot alone  {:8.2f} ms  (the floor)\n", load_ms);
    std::cout << fmt::format("  the Overview screen  {:8.2f} ms\n", screen_ms);
    std::cout << fmt::format("  screen / floor rate  {:8.2f} (aim: at least 0.7)\n", load_ms / screen_ms);
}

}  // namespace

int main(int argc, char** argv) { return quolix::bench::run_bench(argc, argv, "overview_surface_bench", run); }
