// What the served program's memory does under a storm of reads at 3,000 extensions, and after it.
// Starts the program of this build on 127.0.0.1 with a database of its own, makes an office of
// 300 × n extensions (n = 10 unless the second argument says otherwise) through the plugins' door,
// and then prints, each figure counted from outside the process without a clock:
//   - its resident memory idle;
//   - GET /api/v1/extensions and the Extensions screen, each to one client, with the pages the
//     system first handed the process per answer (its minor faults): memory given back between
//     answers and taken again faults in page by page, memory kept for the next answer does not;
//   - a storm of reads (32 keep-alive clients asking the list, the Extensions, Queues and People
//     screens in turn for the storm's seconds, 60 unless the third argument says otherwise), with
//     its answers a second, its pages per answer and the most memory it held;
//   - the resident memory 1, 5, 10 and 30 seconds after the storm, beside the idle one: what the
//     storm took must go back to the system once it is over.
// The load average stands beside each figure. With QUOLIX_BENCH_KEEP set, the office's database
// is kept and taken up again by the next run, which then measures without making it.
//
//   QUOLIX_TEST_DB="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/read_storm_memory_bench

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>
#include <pqxx/pqxx>

#include "bench_database.hpp"
#include "bench_http.hpp"
#include "bench_lines.hpp"
#include "bench_office.hpp"
#include "credentials/tokens.hpp"
#include "serving/served_service.hpp"
#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quolix;
namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;

constexpr const char* maker = "read-storm-bench-maker";
constexpr const char* reader = "read-storm-bench-reader";
constexpr const char* session = "read-storm-bench-session";
constexpr int storm_clients = 32;
constexpr std::chrono::seconds one_client_time{5};

using bench::say;

// The minor faults of the process so far, every thread of it, those that ended included.
long long process_faults(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> values{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
    // After the name: the state is the first field, the minor faults the eighth.
    return std::stoll(values.at(7));
}

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

http::request<http::string_body> list_request() {
    http::request<http::string_body> request{http::verb::get, "/api/v1/extensions", 11};
    request.set(http::field::host, "bench");
    request.set(http::field::authorization, fmt::format("Bearer {}", reader));
    request.keep_alive(true);
    return request;
}

http::request<http::string_body> screen_request(const std::string& area) {
    return bench::screen_open_request(area, session);
}

// Sends the requests in turn on one keep-alive connection until `deadline`; the answers that
// were 200, the others counted in `failed`.
long long ask_in_turn(std::uint16_t port, const std::vector<http::request<http::string_body>>& requests,
                      std::size_t first, Clock::time_point deadline, std::atomic<long long>& failed) {
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket(context);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    boost::beast::flat_buffer buffer;
    buffer.reserve(64 * 1024);
    long long answered = 0;
    for (std::size_t i = first; Clock::now() < deadline; ++i) {
        http::write(socket, requests[i % requests.size()]);
        http::response_parser<http::string_body> parser;
        parser.body_limit(boost::none);
        http::read(socket, buffer, parser);
        if (parser.get().result_int() == 200) ++answered;
        else ++failed;
    }
    return answered;
}

// What `clients` connections asking the requests in turn for `how_long` gave.
struct Asked {
    double rate = 0;
    double faults = 0;  // pages first handed to the served process per answer
};

Asked ask(int pid, std::uint16_t port, const std::vector<http::request<http::string_body>>& requests, int clients,
          std::chrono::seconds how_long) {
    std::atomic<long long> failed{0};
    std::atomic<long long> answered{0};
    const long long faults_before = process_faults(pid);
    const auto start = Clock::now();
    std::vector<std::thread> asking;
    for (int c = 0; c < clients; ++c) {
        asking.emplace_back([&, c] {
            answered += ask_in_turn(port, requests, static_cast<std::size_t>(c), start + how_long, failed);
        });
    }
    for (auto& thread : asking) thread.join();
    if (failed > 0) throw std::runtime_error(fmt::format("{} answers were not 200", failed.load()));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {.rate = static_cast<double>(answered) / seconds,
            .faults = static_cast<double>(process_faults(pid) - faults_before) /
                      static_cast<double>(std::max<long long>(answered, 1))};
}

void measure(const std::string& conninfo, const std::string& name, int n, std::chrono::seconds storm) {
    // A database kept from an earlier run (QUOLIX_BENCH_KEEP) holds the office already.
    bool made_before = false;
    {
        pqxx::connection connection(conninfo);
        pqxx::nontransaction work(connection);
        made_before = !work.exec("SELECT 1 FROM plugins WHERE name = 'reader'").empty();
    }
    if (!made_before) {
        pqxx::connection connection(conninfo);
        pqxx::work work(connection);
        work.exec_params0("INSERT INTO plugins (name, fingerprint, scopes) VALUES ('maker', $1, '{act}'), "
                          "('reader', $2, '{read}')",
                          fingerprint_token(maker), fingerprint_token(reader));
        bench::sign_in_administrator(work, "bench", fingerprint_token(session));
        work.commit();
    }
    testing::TempDir dir;
    const std::uint16_t port = testing::free_port();
    testing::Child served({testing::quolix_binary()}, testing::service_env(conninfo, name, dir, port));
    if (!served.wait_for_err("listening on")) throw std::runtime_error("the program did not start: " + served.err());
    // The door says every press on standard output: read it as it comes, or the pipe fills.
    std::atomic<bool> reading{true};
    std::thread pump([&] {
        while (reading) served.wait_for_out("\x01 never said", std::chrono::milliseconds(200));
    });
    struct StopPump {
        std::atomic<bool>& reading;
        std::thread& pump;
        ~StopPump() {
            reading = false;
            pump.join();
        }
    } stop_pump{reading, pump};
    const int pid = served.pid();

    if (!made_before) {
        const auto made = Clock::now();
        const auto steps = bench::office_steps(n);
        const std::size_t connections[] = {4, 4, 1, 1};
        for (std::size_t i = 0; i < steps.size(); ++i) bench::press_step(port, maker, steps[i], connections[i]);
        fmt::print("office of {} extensions, made through the door in {:.0f} s\n", 300 * n,
                   std::chrono::duration<double>(Clock::now() - made).count());
    }

    const std::vector<http::request<http::string_body>> list = {list_request()};
    const std::vector<http::request<http::string_body>> extensions_screen = {screen_request("extensions")};
    const std::vector<http::request<http::string_body>> storm_reads = {
        list_request(), screen_request("extensions"), screen_request("queues"), screen_request("people")};
    // Each read once, then a quiet while, so that what any read needs is there and the making is over.
    ask(pid, port, storm_reads, 1, std::chrono::seconds(1));
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const long idle = testing::status_kib(pid);
    say(fmt::format("idle {:.1f} MiB", mib(idle)));

    for (const auto& [what, requests] : {std::pair{"GET /api/v1/extensions", &list},
                                         std::pair{"the Extensions screen", &extensions_screen}}) {
        const Asked asked = ask(pid, port, *requests, 1, one_client_time);
        say(fmt::format("{} c=1 {:.1f}/s, {:.1f} pages first handed per answer (aim: near 0)", what, asked.rate,
                        asked.faults));
    }

    testing::reset_peak_kib(pid);
    const long before = testing::status_kib(pid);
    const Asked stormed = ask(pid, port, storm_reads, storm_clients, storm);
    const long peak = testing::status_kib(pid, "VmHWM");
    const long ended = testing::status_kib(pid);
    say(fmt::format("storm of {} s, c={}: {:.1f}/s, {:.1f} pages per answer, {:.1f} MiB before, at most {:.1f}, at "
                    "its end {:.1f}",
                    storm.count(), storm_clients, stormed.rate, stormed.faults, mib(before), mib(peak), mib(ended)));
    const auto storm_over = Clock::now();
    for (int seconds : {1, 5, 10, 30}) {
        std::this_thread::sleep_until(storm_over + std::chrono::seconds(seconds));
        const long now = testing::status_kib(pid);
        say(fmt::format("{:>2} s after the storm {:.1f} MiB, {:+.1f} MiB against idle", seconds, mib(now),
                        mib(now - idle)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 2 ? std::atoi(argv[2]) : 10;
    const std::chrono::seconds storm(argc > 3 ? std::atoi(argv[3]) : 60);
    return quolix::bench::run_bench(argc, argv, "read_storm_memory_bench",
                                    [n, storm](const std::string& conninfo, const std::string& name) {
                                        measure(conninfo, name, n, storm);
                                    });
}
