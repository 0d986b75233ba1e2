// What one client holds of what every client shares, and what another client meets meanwhile.
// Starts the program of this build on 127.0.0.1 with a database of its own, then, from 127.0.0.2,
// holds more connections than the listener keeps (half send nothing, half begin a header and never
// end it), and opens more downloads of a 32 MiB recording than its share with an `audio` plugin
// token, reading none. It prints how many of each the address holds, beside the share it may
// hold, and how long a colleague at 127.0.0.3 takes for a request, a whole download and the dial
// plan's call meanwhile, beside the same alone: the floors are the shares, and a colleague served
// within a few times its quiet figures.
//
//   QUOLIX_TEST_DB="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/shares_bench

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <pqxx/pqxx>

#include "bench_database.hpp"
#include "credentials/tokens.hpp"
#include "serving/served_service.hpp"
#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "web/file_body.hpp"
#include "web/seats.hpp"

namespace {

using namespace quolix;
using Clock = std::chrono::steady_clock;

constexpr const char* one_client = "127.0.0.2";
constexpr const char* colleague = "127.0.0.3";
constexpr const char* session = "shares-bench-session";
constexpr std::uint64_t recording_size = 32 * 1'048'576;

double seconds_since(Clock::time_point started) { return std::chrono::duration<double>(Clock::now() - started).count(); }

// The median of `rounds` runs of `run`, in milliseconds; a run that fails counts as failed.
template <class Run>
double median_ms(int rounds, Run run, int& failed) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto started = Clock::now();
        if (!run()) ++failed;
        times.push_back(seconds_since(started) * 1000);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Drops the connections the server closes, until none has closed for `settle`.
void drop_closed(std::vector<std::unique_ptr<testing::RawConnection>>& connections,
                 std::chrono::milliseconds settle) {
    for (;;) {
        std::vector<pollfd> watched;
        for (const auto& connection : connections) watched.push_back({connection->fd(), POLLIN, 0});
        if (::poll(watched.data(), watched.size(), static_cast<int>(settle.count())) <= 0) return;
        std::vector<std::unique_ptr<testing::RawConnection>> open;
        for (std::size_t i = 0; i < watched.size(); ++i) {
            char buffer[4096];
            const bool closed = watched[i].revents && ::recv(watched[i].fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0;
            if (!closed) open.push_back(std::move(connections[i]));
        }
        connections = std::move(open);
    }
}

void measure(const std::string& conninfo, const std::string& name) {
    {
        pqxx::connection connection(conninfo);
        pqxx::work work(connection);
        bench::add_bench_admin(work, fingerprint_token(session));
        work.exec_params0("INSERT INTO plugins (name, fingerprint, scopes) VALUES ('listener', $1, '{audio}')",
                          fingerprint_token("shares-bench-audio"));
        work.exec0("INSERT INTO recordings (call_id, file) VALUES ('long-call', 'long.wav')");
        work.commit();
    }
    testing::TempDir dir;
    std::filesystem::resize_file(dir.write("recordings/long.wav", ""), recording_size);
    const std::uint16_t port = testing::free_port();
    testing::Child served({testing::quolix_binary()}, testing::service_env(conninfo, name, dir, port));
    if (!served.wait_for_err("listening on")) throw std::runtime_error("the program did not start: " + served.err());

    const std::map<std::string, std::string> as_admin = {{"cookie", std::string("quolix_session=") + session}};
    auto request = [&] { return testing::http_request(port, "GET", "/api/v1/health", {}, "", colleague).status == 200; };
    auto download = [&] {
        const testing::HttpReply whole = testing::http_request(port, "GET", "/api/recording/long-call", as_admin, "", colleague);
        return whole.status == 200 && whole.body.size() == recording_size;
    };
    auto dial_plan = [&] { return testing::http_request(port, "GET", "/wake/10").status == 401; };

    int failed = 0;
    const double request_alone = median_ms(200, request, failed);
    const double download_alone = median_ms(5, download, failed);
    const double dial_plan_alone = median_ms(200, dial_plan, failed);

    // Seats: more connections than the listener keeps, from one address.
    std::vector<std::unique_ptr<testing::RawConnection>> crowd;
    const std::size_t crowd_size = web::default_max_connections + 88;
    for (std::size_t i = 0; i < crowd_size; ++i) {
        crowd.push_back(std::make_unique<testing::RawConnection>(port, one_client));
        if (i % 2) crowd.back()->send("GET /api/v1/health HTTP/1.1\r\nhost: bench\r\nx-slow: ");
    }
    drop_closed(crowd, std::chrono::milliseconds(1'000));
    const std::size_t seats_held = crowd.size();

    // Downloads: more than the share, none of them read.
    std::vector<std::unique_ptr<testing::RawConnection>> readers;
    const std::size_t share_downloads = web::download_share / web::file_piece_size;
    for (std::size_t i = 0; i < 2 * share_downloads; ++i) {
        readers.push_back(std::make_unique<testing::RawConnection>(port, one_client));
        readers.back()->send("GET /api/v1/recordings/long-call HTTP/1.1\r\nhost: bench\r\n"
                             "authorization: Bearer shares-bench-audio\r\n\r\n");
    }
    std::size_t begun = 0;
    std::size_t told_to_wait = 0;
    for (auto& reader : readers) {
        pollfd watched{reader->fd(), POLLIN, 0};
        char head[12];
        if (::poll(&watched, 1, 10'000) <= 0 || ::recv(reader->fd(), head, sizeof head, MSG_WAITALL) != sizeof head) continue;
        const std::string status(head + 9, 3);
        begun += status == "200";
        told_to_wait += status == "503";
    }

    const double request_beside = median_ms(200, request, failed);
    const double download_beside = median_ms(5, download, failed);
    const double dial_plan_beside = median_ms(200, dial_plan, failed);

    fmt::print("what one address holds of what all share\n");
    fmt::print("  connections of {} opened           {:>8} held (floor: its share, {})\n", crowd_size, seats_held,
               web::SeatRules{}.share);
    fmt::print("  downloads of {} opened, unread      {:>8} begun, {} told to wait (floor: its share, {})\n",
               readers.size(), begun, told_to_wait, share_downloads);
    fmt::print("a colleague meanwhile                     alone      beside\n");
    fmt::print("  a request, median ms               {:>8.2f}  {:>10.2f}\n", request_alone, request_beside);
    fmt::print("  a whole 32 MiB download, median ms {:>8.1f}  {:>10.1f}\n", download_alone, download_beside);
    fmt::print("  the dial plan's call, median ms    {:>8.2f}  {:>10.2f}\n", dial_plan_alone, dial_plan_beside);
    fmt::print("failed requests: {} (floor: 0)\n", failed);
}

}  // namespace

int main(int argc, char** argv) {
    return quolix::bench::run_bench(argc, argv, "shares_bench", measure);
}
