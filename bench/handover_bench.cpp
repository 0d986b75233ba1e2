// What one hand-over to the blocking pool costs, beside a short statement: a request that reads
// the database pays both. Times, one after the other on the running service's runtime, a job that
// does nothing handed to the blocking pool and awaited; a prepared SELECT 1 through the shared
// database client (a hand-over and the statement); and the same SELECT 1 on a connection of this
// thread, with no hand-over. Needs the cluster named by QUOLIX_TEST_DB (or the first argument).
//
//   QUOLIX_TEST_DB="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/handover_bench

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>
#include <pqxx/pqxx>

#include "core/db.hpp"
#include "core/runtime.hpp"

namespace {

using namespace quolix;
using Clock = std::chrono::steady_clock;

constexpr int rounds = 5000;

double per_round_us(Clock::time_point started) {
    return std::chrono::duration<double, std::micro>(Clock::now() - started).count() / rounds;
}

Task<Status> measure(std::string conninfo) {
    auto connected = DbClient::connect(conninfo);
    if (!connected) co_return connected.error();
    std::shared_ptr<DbClient> db = *connected;

    for (int pass = 0; pass < 3; ++pass) {
        auto started = Clock::now();
        for (int i = 0; i < rounds; ++i) co_await run_blocking([] { return 1; });
        const double handover = per_round_us(started);

        started = Clock::now();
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
        std::printf("hand-over alone %7.1f us; SELECT 1 through the client %7.1f us; on the job's own thread %7.1f us\n",
                    handover, through_client, here);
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
