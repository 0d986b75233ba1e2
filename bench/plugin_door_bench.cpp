// How fast the plugin door answers a cheap action (POST /api/plugin/action with "open", which
// touches nothing) behind the plugin token guard, against the floor of the token's own SELECT run
// by pgbench with as many clients. Makes a database of its own in the cluster named by
// QUOLIX_TEST_DB (or the first argument), serves the door on 127.0.0.1, has four keep-alive
// connections press for a fixed time, runs pgbench as long, prints both rates and their ratio,
// and drops the database. Needs pgbench on the PATH or beside pg_config's programs.
//
//   QUOLIX_TEST_DB="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/plugin_door_bench

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>
#include <pqxx/pqxx>

#include "bench_database.hpp"
#include "bench_timing.hpp"
#include "core/app_state.hpp"
#include "bench_http.hpp"
#include "bench_pgbench.hpp"
#include "credentials/tokens.hpp"
#include "web/guards.hpp"
#include "web/plugin_doors.hpp"
#include "web/server.hpp"

namespace {

using namespace quolix;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds asking_time{8};
constexpr int clients = 4;
constexpr int server_threads = 4;
constexpr const char* token = "plugin-door-bench-token";

// The door's request: the cheap action "open", with the plugin's token.
boost::beast::http::request<boost::beast::http::string_body> open_request() {
    http::request<http::string_body> request{http::verb::post, "/api/plugin/action", 11};
    request.set(http::field::host, "bench");
    request.set(http::field::authorization, fmt::format("Bearer {}", token));
    request.set(http::field::content_type, "application/json");
    request.body() = R"({"action": "open", "arguments": {}})";
    request.prepare_payload();
    request.keep_alive(true);
    return request;
}

// The token's SELECT alone, by pgbench with as many clients for as long: its transactions a second.
double pgbench_rate(const std::string& conninfo, const std::filesystem::path& script) {
    {
        std::ofstream out(script);
        out << "SELECT name, scopes FROM plugins WHERE fingerprint = '" << fingerprint_token(token)
            << "' AND is_active;\n";
    }
    return bench::pgbench_rate(conninfo, script, clients, asking_time);
}

void run(const std::string& conninfo, const std::string& name) {
    {
        pqxx::connection connection(conninfo);
        pqxx::nontransaction work(connection);
        work.exec_params("INSERT INTO plugins (name, fingerprint, scopes) VALUES ('bench', $1, '{read,act}')",
                         fingerprint_token(token));
    }
    auto db = DbClient::connect(conninfo);
    if (!db) throw std::runtime_error(db.error().text());
    auto state = std::make_shared<AppState>();
    state->db = std::move(*db);
    state->live = std::make_shared<SharedLiveStatus>();
    state->pulse = std::make_shared<Broadcast>(16);
    state->ami_up = std::make_shared<std::atomic<bool>>(false);

    web::Router router;
    router.group().guard(web::plugin_token_guard(state)).post("/api/plugin/action", web::press_plugin_action(state));
    asio::io_context context(server_threads);
    auto work_guard = asio::make_work_guard(context);
    Result<web::HttpServer> bound = web::HttpServer::bind(context.get_executor(), "127.0.0.1:0");
    if (!bound) throw std::runtime_error(bound.error().text());
    web::HttpServer server = std::move(bound).value();
    const std::uint16_t port = server.local_port();
    asio::co_spawn(context, server.serve(std::make_shared<const web::Router>(std::move(router))), asio::detached);
    std::vector<std::thread> threads;
    for (int i = 0; i < server_threads; ++i) threads.emplace_back([&] { context.run(); });

    std::atomic<std::int64_t> failed{0};
    std::atomic<std::int64_t> answered{0};
    double served_seconds = 0;
    {
        // The door says every press on standard output.
        bench::QuietStdout quiet;
        const auto start = Clock::now();
        std::vector<std::thread> pressing;
        for (int i = 0; i < clients; ++i) {
            pressing.emplace_back([&] { answered += bench::ask_until(port, open_request(), start + asking_time, failed); });
        }
        for (auto& p : pressing) p.join();
        served_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    context.stop();
    for (auto& thread : threads) thread.join();
    if (failed > 0) throw std::runtime_error(fmt::format("{} answers were not 200", failed.load()));

    const double floor = pgbench_rate(conninfo, std::filesystem::temp_directory_path() / (name + ".sql"));
    std::filesystem::remove(std::filesystem::temp_directory_path() / (name + ".sql"));
    const double served = static_cast<double>(answered) / served_seconds;
    std::cout << fmt::format("plugin door: POST /api/plugin/action \"open\", {} keep-alive clients for {} s, {} server "
                             "threads, {} database connections\n",
                             clients, asking_time.count(), server_threads, db_pool_size);
    std::cout << fmt::format("  the door               {:9.1f} requests/s\n", served);
    std::cout << fmt::format("  token SELECT, pgbench  {:9.1f} transactions/s (the floor, {} clients)\n", floor, clients);
    std::cout << fmt::format("  door / floor           {:.2f} (aim: at least 0.8)\n", served / floor);
}

}  // namespace

int main(int argc, char** argv) { return quolix::bench::run_bench(argc, argv, "plugin_door_bench", run); }
