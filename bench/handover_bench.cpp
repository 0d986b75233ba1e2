// What one hand-over to the blocking pool costs, beside its floor and beside a short statement: a
// request that reads the database pays both. Times on the running service's runtime, the first
// three taking turns:
//   - a job that does nothing handed to the blocking pool by run_blocking and awaited;
//   - its floor: a bare job posted to the pool that posts the awaiting coroutine's resumption
//     back, with nothing carried; run_blocking aims at the same;
//   - the same job as a coroutine spawned on the pool and awaited, which a hand-over could also be
//     written as: it makes and frees a coroutine frame and passes through more handlers;
//   - a prepared SELECT 1 through the shared database client (a hand-over and the statement);
//   - the same SELECT 1 on a connection of the job's own thread, with no hand-over.
// Needs the cluster named by QUOLIX_TEST_DB (or the first argument).
//
//   QUOLIX_TEST_DB="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/handover_bench

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <pqxx/pqxx>

#include "bench_timing.hpp"
#include "core/db.hpp"
#include "core/runtime.hpp"

namespace {

using namespace quolix;
namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

constexpr int rounds = 5000;
// The three hand-overs take turns, this many rounds each a turn, so that a machine whose load
// changes meanwhile slows all three alike; the medians of the turns stand.
constexpr int turns = 20;
constexpr int turn_rounds = 500;

double per_round_us(Clock::time_point started, int of = rounds) {
    return std::chrono::duration<double, std::micro>(Clock::now() - started).count() / of;
}

// One turn of `hand_over`: microseconds a round.
template <class HandOver>
Task<double> turn_us(HandOver hand_over) {
    const auto started = Clock::now();
    for (int i = 0; i < turn_rounds; ++i) co_await hand_over();
    co_return per_round_us(started, turn_rounds);
}

// The least a hand-over can do: one job on the pool that resumes the awaiting coroutine on its
// own executor.
Task<void> posted_and_back() {
    auto initiate = [](auto handler) {
        auto guard = asio::make_work_guard(asio::get_associated_executor(handler));
        asio::post(blocking_pool(), [handler = std::move(handler), guard = std::move(guard)]() mutable {
            auto resume = guard.get_executor();
            asio::dispatch(resume, std::move(handler));
            guard.reset();
        });
    };
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(initiate, asio::use_awaitable);
}

Task<Status> measure(std::string conninfo) {
    auto connected = DbClient::connect(conninfo);
    if (!connected) co_return connected.error();
    std::shared_ptr<DbClient> db = *connected;

    for (int pass = 0; pass < 3; ++pass) {
        std::vector<double> handovers;
        std::vector<double> floors;
        std::vector<double> spawns;
        for (int turn = 0; turn < turns; ++turn) {
            handovers.push_back(co_await turn_us([] { return run_blocking([] { return 1; }); }));
            floors.push_back(co_await turn_us(posted_and_back));
            spawns.push_back(co_await turn_us([] {
                return asio::co_spawn(blocking_pool(), []() -> Task<int> { co_return 1; }, asio::use_awaitable);
            }));
        }
        const double handover = bench::median_of(handovers);
        const double floor = bench::median_of(floors);
        const double spawned = bench::median_of(spawns);

        auto started = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            auto one = co_await db->run([](pqxx::connection& c) { return pqxx::nontransaction(c).exec("SELECT 1").size(); });
            if (!one) co_return one.error();
        }
        const double through_client = per_round_us(started);

        const double here = co_await run_blocking([&conninfo] {
            pqxx::connection connection(conninfo);
            auto started = Clock::now();
            for (int i = 0; i < rounds; ++i) static_cast<void>(pqxx::nontransaction(connection).exec("SELECT 1"));
            return per_round_us(started);
        });
        std::printf("hand-over %6.1f us, its floor %6.1f us: x%.2f; as a spawned coroutine %6.1f us\n", handover, floor,
                    handover / floor, spawned);
        std::printf("  SELECT 1 through the client %7.1f us; on the job's own thread %7.1f us\n", through_client, here);
    }
    co_return Ok{};
}

}  // namespace

int main(int argc, char** argv) {
    const char* conninfo = argc > 1 ? argv[1] : std::getenv("QUOLIX_TEST_DB");
    if (conninfo == nullptr) {
        std::fprintf(stderr, "name the cluster: QUOLIX_TEST_DB or the first argument\n");
        return 2;
    }
    return start_runtime(argc, argv, [conninfo = std::string(conninfo)] { return measure(conninfo); });
}
