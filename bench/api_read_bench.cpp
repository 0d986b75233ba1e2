// How fast the HTTP API answers GET /api/v1/extensions on a sizeable installation (1,000
// extensions, 100 queues), against the floor of loading the snapshot alone. Serves the API router
// on 127.0.0.1, has many keep-alive connections ask at once for a fixed time, then loads the
// snapshot as many times with as many at once, and prints both rates.
//
//   QUOLIX_TEST_DB="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/api_read_bench

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>
#include <pqxx/pqxx>

#include "api/api_router.hpp"
#include "bench_database.hpp"
#include "bench_seed.hpp"
#include "core/app_state.hpp"
#include "bench_http.hpp"
#include "credentials/tokens.hpp"
#include "snapshot/load_snapshot.hpp"
#include "web/server.hpp"

namespace {

using namespace quolix;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;

// A database is seeded with the installation and one API token, and the router is then served on a
// context run by a few threads in this process. Client threads, each blocking on its own
// connection, add their 200 answers to one shared count. That count sets how many snapshot loads
// follow on the same context and threads, so both rates rest on equal work. The order matters: the
// clients are joined before the loads begin, so the two never compete. An answer other than 200 or
// a snapshot of the wrong size ends the run with an exception instead of figures.
constexpr std::chrono::seconds asking_time{10};
constexpr int connections = 32;
constexpr int server_threads = 4;
constexpr const char* token = "api-read-bench-token";

// The read: every extension, with the plugin's token.
boost::beast::http::request<boost::beast::http::empty_body> extensions_request() {
    // 11 is Beast's number for HTTP/1.1.
    http::request<http::empty_body> request{http::verb::get, "/api/v1/extensions", 11};
    request.set(http::field::host, "bench");
    request.set(http::field::authorization, fmt::format("Bearer {}", token));
    request.keep_alive(true);
    return request;
}

// `total` snapshot loads, `at_once` of them running side by side on the context; gives the seconds.
double load_snapshots(AppState& state, asio::io_context& context, std::int64_t total, int at_once) {
    // The workers share this counter and each claims a number before a load, so exactly `total`
    // loads run however they are spread. With total 5 and at_once 32, five claims get 0 to 4 and
    // load, and every worker ends on a claim of 5 or more.
    std::atomic<std::int64_t> next{0};
    std::atomic<std::int64_t> short_loads{0};
    auto worker = [&]() -> Task<> {
        while (next.fetch_add(1) < total) {
            Snapshot snapshot = co_await load_snapshot(state, SnapshotArea::everything, nlohmann::json::object(),
                                                       std::nullopt);
            // Counted here and thrown after all workers are done, so a wrong load does not cut the
            // others short.
            if (snapshot.endpoints.size() != 1000) ++short_loads;
        }
    };
    const auto start = Clock::now();
    std::vector<std::future<void>> done;
    for (int i = 0; i < at_once; ++i) done.push_back(asio::co_spawn(context, worker(), asio::use_future));
    // Blocks the calling thread, so other threads must be running the context or this would wait
    // forever. get() also rethrows what a worker threw.
    for (auto& d : done) d.get();
    if (short_loads > 0) throw std::runtime_error(fmt::format("{} loads missed extensions", short_loads.load()));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void run(const std::string& conninfo, const std::string& name) {
    {
        // The nontransaction commits as it goes, so the pool opened below sees these rows.
        pqxx::connection connection(conninfo);
        pqxx::nontransaction work(connection);
        work.exec(bench::sizeable_installation_sql);
        // The table gets the token's fingerprint, while the requests carry the token itself.
        work.exec_params("INSERT INTO plugins (name, fingerprint, scopes) VALUES ('bench', $1, '{read}')",
                         fingerprint_token(token));
    }
    auto db = DbClient::connect(conninfo);
    if (!db) throw std::runtime_error(db.error().text());
    auto state = std::make_shared<AppState>();
    state->db = std::move(*db);
    state->live = std::make_shared<SharedLiveStatus>();
    state->ami_up = std::make_shared<std::atomic<bool>>(false);
    state->sounds = state->voicemail = state->moves = (std::filesystem::temp_directory_path() / name).string();

    asio::io_context context(server_threads);
    // Keeps run() from returning when nothing is pending, so the threads are still there for the
    // snapshot loads.
    auto work_guard = asio::make_work_guard(context);
    // Port 0 lets the system pick a free one, which local_port() then tells the clients.
    Result<web::HttpServer> bound = web::HttpServer::bind(context.get_executor(), "127.0.0.1:0");
    if (!bound) throw std::runtime_error(bound.error().text());
    web::HttpServer server = std::move(bound).value();
    const std::uint16_t port = server.local_port();
    asio::co_spawn(context, server.serve(std::make_shared<const web::Router>(api::build_api_router(state))),
                   asio::detached);
    std::vector<std::thread> threads;
    for (int i = 0; i < server_threads; ++i) threads.emplace_back([&] { context.run(); });

    std::cout << fmt::format("GET /api/v1/extensions: 1000 extensions, 100 queues, {} connections for {} s, "
                             "{} server threads, {} database connections\n",
                             connections, asking_time.count(), server_threads, db_pool_size);
    std::atomic<std::int64_t> failed{0};
    std::atomic<std::int64_t> answered{0};
    const auto start = Clock::now();
    // One deadline for all clients, checked before each request: an answer under way when it
    // passes is still read and counted.
    const auto deadline = start + asking_time;
    std::vector<std::thread> clients;
    for (int i = 0; i < connections; ++i) {
        clients.emplace_back([&] { answered += bench::ask_until(port, extensions_request(), deadline, failed); });
    }
    for (auto& client : clients) client.join();
    // Taken after the last join, so the time of those late answers is in the divisor rather than a
    // flat ten seconds.
    const double served_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (failed > 0) throw std::runtime_error(fmt::format("{} answers were not 200", failed.load()));

    const double load_seconds = load_snapshots(*state, context, answered, connections);
    const double served_rate = static_cast<double>(answered) / served_seconds;
    const double floor_rate = static_cast<double>(answered) / load_seconds;
    std::cout << fmt::format("  served reads      {:8} in {:6.2f} s  {:8.1f} requests/s\n", answered.load(),
                             served_seconds, served_rate);
    std::cout << fmt::format("  load_snapshot     {:8} in {:6.2f} s  {:8.1f} loads/s (the floor)\n", answered.load(),
                             load_seconds, floor_rate);
    // Both rates share one count, so this equals load seconds over served seconds: 40,000 answers
    // in 10 s and as many loads in 8 s give 4,000 / 5,000 = 0.80.
    std::cout << fmt::format("  served / floor    {:.2f}\n", served_rate / floor_rate);

    work_guard.reset();
    // Makes run() return even with work still pending; the threads must be joined before the
    // context they refer to is destroyed.
    context.stop();
    for (auto& thread : threads) thread.join();
}

}  // namespace

int main(int argc, char** argv) { return quolix::bench::run_bench(argc, argv, "api_read_bench", run); }
