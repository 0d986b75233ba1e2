// How 32 routing presses at once are answered on a sizeable installation (1,000 extensions, 100
// queues, 50 ring groups, 20 menus): 32 presses of trunk.toggle, each on a trunk of its own, are
// pressed together through press_action against the service's applier (a fake manager peer on
// loopback confirms every reload), and the time until the last is answered is set against one
// apply alone. Makes a database of its own in the cluster named by QUOLIX_TEST_DB (or the first
// argument) and drops it at the end.
//
//   QUOLIX_TEST_DB="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/routing_presses_bench

#include <algorithm>
#include <chrono>
#include <optional>
#include <filesystem>
#include <future>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>
#include <pqxx/pqxx>

#include "actions/press.hpp"
#include "asterisk/apply_routing.hpp"
#include "bench_database.hpp"
#include "bench_seed.hpp"
#include "bench_timing.hpp"
#include "core/app_state.hpp"
#include "support/fake_manager.hpp"

namespace {

using namespace quolix;
using Clock = std::chrono::steady_clock;

constexpr int presses = 32;
constexpr int rounds = 5;
constexpr int server_threads = 4;

constexpr const char* trunks_sql =
    "INSERT INTO trunks (name, host, username, secret)\n"
    "SELECT 'bench-' || i, 'h', 'u', 's' FROM generate_series(1, 32) AS i";

struct Round {
    double all_answered_ms = 0;
    std::vector<double> answer_ms;
    std::uint64_t applies = 0;
};

// Presses every trunk's toggle at once; gives when each press was answered and how many applies ran.
Round press_all(AppState& state) {
    boost::asio::io_context context(server_threads);
    const std::uint64_t applies_before = state.applies.load();
    const auto start = Clock::now();
    std::vector<std::future<double>> answered;
    for (int i = 1; i <= presses; ++i) {
        auto press = [&state, i]() -> Task<double> {
            const ActionRequest request{
                .request = {{"action", "trunk.toggle"}, {"arguments", {{"name", fmt::format("bench-{}", i)}}}},
                .administrator = true,
                .language = Language::english,
            };
            PressResult result = co_await press_action(state, request);
            if (result.refused || !result.live) throw std::runtime_error(result.sentence);
            co_return 0.0;
        };
        answered.push_back(boost::asio::co_spawn(
            context,
            [press, start]() -> Task<double> {
                co_await press();
                co_return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            },
            boost::asio::use_future));
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < server_threads; ++i) threads.emplace_back([&] { context.run(); });
    for (auto& thread : threads) thread.join();
    Round round;
    for (auto& a : answered) round.answer_ms.push_back(a.get());
    round.all_answered_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    round.applies = state.applies.load() - applies_before;
    return round;
}

void run(const std::string& conninfo, const std::string& name) {
    {
        pqxx::connection connection(conninfo);
        pqxx::nontransaction work(connection);
        work.exec(bench::sizeable_installation_sql);
        work.exec(trunks_sql);
    }
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / name;
    auto db = DbClient::connect(conninfo);
    if (!db) throw std::runtime_error(db.error().text());
    testing::FakeManager peer;
    peer.on("Reload", testing::FakeManager::success());
    AppState state;
    state.db = std::move(*db);
    state.live = std::make_shared<SharedLiveStatus>();
    state.pulse = std::make_shared<Broadcast>(16);
    state.ami_up = std::make_shared<std::atomic<bool>>(false);
    state.asterisk_config = (scratch / "asterisk").string();
    state.sounds = state.voicemail = state.moves = (scratch / "spool").string();
    state.ami = {peer.address(), peer.username(), peer.secret()};
    state.dialplan_secret = "bench-secret";
    state.applier = std::make_shared<asterisk::AsteriskApplier>();

    // Every apply prints its line.
    std::optional<bench::QuietStdout> quiet;
    quiet.emplace();
    const double apply_ms = bench::median_ms(
        [&] {
            bench::run_on_context([&]() -> Task<> {
                if (auto why = co_await state.applier->apply_routing(state)) throw std::runtime_error(*why);
            });
        },
        10);
    std::vector<double> all, answers;
    std::uint64_t applies = 0;
    for (int r = 0; r < rounds; ++r) {
        Round round = press_all(state);
        all.push_back(round.all_answered_ms);
        answers.insert(answers.end(), round.answer_ms.begin(), round.answer_ms.end());
        applies += round.applies;
    }
    quiet.reset();
    std::sort(answers.begin(), answers.end());
    const double all_ms = bench::median_of(all);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    std::cout << fmt::format("{} trunk.toggle presses at once, {} rounds, {} server threads, {} database connections\n",
                             presses, rounds, server_threads, db_pool_size);
    std::cout << fmt::format("  one apply alone          {:8.1f} ms  (the floor)\n", apply_ms);
    std::cout << fmt::format("  all {} answered          {:8.1f} ms  (median round)\n", presses, all_ms);
    std::cout << fmt::format("  a press answered, p50    {:8.1f} ms, p99 {:.1f} ms\n", answers[answers.size() / 2],
                             answers[answers.size() * 99 / 100]);
    std::cout << fmt::format("  applies per round        {:8.1f}\n", static_cast<double>(applies) / rounds);
    std::cout << fmt::format("  all answered / one apply {:8.2f} applies' time (aim: at most 3)\n", all_ms / apply_ms);
}

}  // namespace

int main(int argc, char** argv) { return quolix::bench::run_bench(argc, argv, "routing_presses_bench", run); }
