// What clients hold of what every client shares, and what the others meet meanwhile. Starts the
// program of this build on 127.0.0.1 with a database of its own, plain HTTP and HTTPS, and prints
// each figure beside its floor:
//   - connections: one address alone opening more than the listener keeps holds every place;
//     four addresses and thirty-two addresses that fill every place with requests whose bodies
//     never come (a sign-in's) leave a colleague's kept-alive connection and her fresh ones
//     served; forty browsers of six connections each behind one address have every request
//     answered;
//   - downloads: one address that opens more downloads of a 32 MiB recording than the budget
//     holds, with an `audio` plugin token, and reads none, holds the whole budget alone; eight
//     such plugins at the office's address leave the office's administrator and one elsewhere
//     their whole downloads; a colleague's request, whole download and the dial plan's call take
//     about what they take alone;
//   - memory: the resident memory after an HTTP/2 burst of requests while a poller asks once a
//     second goes back to about what it was idle.
//
//   QUOLIX_TEST_DB="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/shares_bench

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <pqxx/pqxx>

#include "bench_database.hpp"
#include "core/download_shares.hpp"
#include "credentials/tokens.hpp"
#include "serving/h2_client.hpp"
#include "serving/served_service.hpp"
#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_certificates.hpp"
#include "web/file_body.hpp"
#include "web/seats.hpp"

namespace {

using namespace quolix;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::H2Client;

constexpr const char* one_client = "127.0.0.2";
constexpr const char* colleague = "127.0.0.3";
constexpr const char* session = "shares-bench-session";
constexpr std::uint64_t recording_size = 32 * 1'048'576;
constexpr std::size_t pieces_in_budget = downloads_budget / download_piece_room;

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
void drop_closed(std::vector<std::unique_ptr<testing::RawConnection>>& connections, std::chrono::milliseconds settle) {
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

// Whether one request on the raw connection is answered 200 (it stays open: keep-alive); the
// answer is read whole, so that the next one starts afresh.
bool answered_on(testing::RawConnection& connection) {
    if (!connection.send("GET /api/v1/health HTTP/1.1\r\nhost: bench\r\n\r\n")) return false;
    std::string received;
    for (const auto give_up = Clock::now() + 10s; Clock::now() < give_up;) {
        const std::size_t header_end = received.find("\r\n\r\n");
        if (header_end != std::string::npos) {
            std::string header = received.substr(0, header_end);
            std::transform(header.begin(), header.end(), header.begin(), [](unsigned char c) { return std::tolower(c); });
            const std::size_t length_at = header.find("content-length: ");
            const std::size_t length = length_at == std::string::npos ? 0 : std::stoul(header.substr(length_at + 16));
            if (received.size() >= header_end + 4 + length) return received.starts_with("HTTP/1.1 200");
        }
        pollfd watched{connection.fd(), POLLIN, 0};
        if (::poll(&watched, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t got = ::recv(connection.fd(), buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return false;
}

class Bench {
public:
    Bench(const std::string& conninfo, const std::string& name)
        : http_(testing::free_port()), https_(testing::free_port()), served_({testing::quolix_binary()}, env(conninfo, name)) {
        if (!served_.wait_for_err("listening on")) throw std::runtime_error("the program did not start: " + served_.err());
        for (const auto give_up = Clock::now() + 20s; Clock::now() < give_up; std::this_thread::sleep_for(50ms)) {
            try {
                H2Client probe(https_);
                return;
            } catch (const std::exception&) {
            }
        }
        throw std::runtime_error("HTTPS did not come up: " + served_.err());
    }

    std::uint16_t http() const { return http_; }
    std::uint16_t https() const { return https_; }
    long resident_mib() { return testing::status_kib(served_.pid()) / 1024; }
    // What of it the allocator took, which is what goes back once the requests are over.
    long anonymous_mib() { return testing::status_kib(served_.pid(), "RssAnon") / 1024; }

private:
    testing::EnvChanges env(const std::string& conninfo, const std::string& name) {
        const auto made = testing::make_test_certificate("127.0.0.1", 24h);
        testing::EnvChanges changes = testing::service_env(conninfo, name, dir_, http_);
        changes["QUOLIX_HTTPS_ADDR"] = "127.0.0.1:" + std::to_string(https_);
        changes["QUOLIX_TLS_CERT"] = dir_.write("cert.pem", made.cert_pem).string();
        changes["QUOLIX_TLS_KEY"] = dir_.write("key.pem", made.key_pem).string();
        std::filesystem::resize_file(dir_.write("recordings/long.wav", ""), recording_size);
        return changes;
    }

    testing::TempDir dir_;
    std::uint16_t http_;
    std::uint16_t https_;
    testing::Child served_;
};

// Four or thirty-two addresses fill every place with sign-ins whose bodies never come; how many
// of the colleague's requests on her kept-alive connection, and on fresh connections, are answered.
std::pair<int, int> beside_a_crowd(std::uint16_t port, int addresses, int each, int probes) {
    testing::RawConnection kept(port, colleague);
    answered_on(kept);
    std::vector<std::unique_ptr<testing::RawConnection>> crowd;
    for (int i = 0; i < each; ++i) {
        for (int address = 0; address < addresses; ++address) {
            crowd.push_back(std::make_unique<testing::RawConnection>(port, "127.0.1." + std::to_string(address + 1)));
            crowd.back()->send("POST /api/login HTTP/1.1\r\nhost: bench\r\ncontent-type: application/json\r\n"
                               "content-length: 200\r\n\r\n");
        }
    }
    drop_closed(crowd, 500ms);
    int kept_answered = 0;
    int fresh_answered = 0;
    for (int i = 0; i < probes; ++i) {
        kept_answered += answered_on(kept);
        testing::RawConnection fresh(port, colleague);
        fresh_answered += answered_on(fresh);
    }
    return {kept_answered, fresh_answered};
}

// Forty browsers of six connections each at one address, twenty rounds of requests: how many
// were answered.
int an_office(std::uint16_t port, int browsers, int connections_each, int rounds) {
    std::atomic<int> answered{0};
    std::vector<std::thread> office;
    for (int b = 0; b < browsers; ++b) {
        office.emplace_back([&] {
            std::vector<std::unique_ptr<testing::RawConnection>> connections;
            for (int c = 0; c < connections_each; ++c) {
                connections.push_back(std::make_unique<testing::RawConnection>(port, one_client));
            }
            for (int round = 0; round < rounds; ++round) {
                for (auto& connection : connections) answered += answered_on(*connection);
            }
        });
    }
    for (std::thread& browser : office) browser.join();
    return answered;
}

// Downloads over HTTP/2 that never take a byte, `streams_each` on each of `connections`
// connections from `from` with the token; how many began and how many were told to wait.
struct Unread {
    std::vector<std::unique_ptr<H2Client>> clients;
    std::size_t begun = 0;
    std::size_t told_to_wait = 0;
};
Unread unread_downloads(std::uint16_t https, const std::string& from, const std::string& token, int connections,
                        int streams_each) {
    Unread unread;
    const std::vector<std::pair<std::string, std::string>> bearer = {{"authorization", "Bearer " + token}};
    for (int i = 0; i < connections; ++i) {
        unread.clients.push_back(std::make_unique<H2Client>(https, H2Client::Options{.stream_window = 0, .from = from}));
        for (int n = 0; n < streams_each; ++n) unread.clients.back()->start("GET", "/api/v1/recordings/long-call", 0, true, bearer);
    }
    testing::pump_until(unread.clients, [&] {
        for (const auto& client : unread.clients) {
            for (const auto& [id, stream] : client->streams()) {
                if (stream.status == 0 && !stream.closed) return false;
            }
        }
        return true;
    });
    for (const auto& client : unread.clients) {
        for (const auto& [id, stream] : client->streams()) {
            unread.begun += stream.status == 200;
            unread.told_to_wait += stream.status == 503;
        }
    }
    return unread;
}

void measure(const std::string& conninfo, const std::string& name) {
    {
        pqxx::connection connection(conninfo);
        pqxx::work work(connection);
        bench::add_bench_admin(work, fingerprint_token(session));
        for (int i = 0; i < 9; ++i) {
            work.exec_params0("INSERT INTO plugins (name, fingerprint, scopes) VALUES ($1, $2, '{audio}')",
                              fmt::format("listener{}", i), fingerprint_token(fmt::format("shares-bench-audio-{}", i)));
        }
        work.exec0("INSERT INTO recordings (call_id, file) VALUES ('long-call', 'long.wav')");
        work.commit();
    }
    Bench bench(conninfo, name);
    const std::uint16_t port = bench.http();
    const std::map<std::string, std::string> as_admin = {{"cookie", std::string("quolix_session=") + session}};
    auto request = [&] { return testing::http_request(port, "GET", "/api/v1/health", {}, "", colleague).status == 200; };
    auto download_from = [&](const char* from) {
        const testing::HttpReply whole = testing::http_request(port, "GET", "/api/recording/long-call", as_admin, "", from);
        return whole.status == 200 && whole.body.size() == recording_size;
    };
    auto download = [&] { return download_from(colleague); };
    auto dial_plan = [&] { return testing::http_request(port, "GET", "/wake/10").status == 401; };

    int failed = 0;
    const double request_alone = median_ms(200, request, failed);
    const double download_alone = median_ms(5, download, failed);
    const double dial_plan_alone = median_ms(200, dial_plan, failed);

    const std::size_t places = web::SeatRules{}.seats;
    fmt::print("connections, of {} places and {} spare ones per listener\n", places, web::SeatRules{}.spare);
    {
        // One address alone: more connections than the listener keeps (half send nothing, half
        // begin a header and never end it).
        std::vector<std::unique_ptr<testing::RawConnection>> crowd;
        const std::size_t crowd_size = places + 88;
        for (std::size_t i = 0; i < crowd_size; ++i) {
            crowd.push_back(std::make_unique<testing::RawConnection>(port, one_client));
            if (i % 2) crowd.back()->send("GET /api/v1/health HTTP/1.1\r\nhost: bench\r\nx-slow: ");
        }
        drop_closed(crowd, 1'000ms);
        fmt::print("  one address alone, {} opened              {:>5} held (floor: every place, {})\n", crowd_size,
                   crowd.size(), places);
    }
    std::this_thread::sleep_for(1s);  // the crowd's places go back
    constexpr int probes = 12;
    for (const auto& [addresses, each] : {std::pair{4, 128}, std::pair{32, 16}}) {
        const auto [kept, fresh] = beside_a_crowd(port, addresses, each, probes);
        fmt::print("  {:>2} addresses x {:>3} bodies never sent:     a colleague's kept-alive connection {:>2} of {}, "
                   "fresh ones {:>2} of {} answered (floor: all)\n",
                   addresses, each, kept, probes, fresh, probes);
        std::this_thread::sleep_for(6s);  // the bodies' time ends the crowd
    }
    constexpr int browsers = 40;
    constexpr int connections_each = 6;
    constexpr int rounds = 20;
    const int office = an_office(port, browsers, connections_each, rounds);
    fmt::print("  {} browsers x {} connections at one address: {:>5} of {} requests answered (floor: all)\n", browsers,
               connections_each, office, browsers * connections_each * rounds);

    fmt::print("downloads, of a budget of {} MiB and {} MiB spare\n", downloads_budget / 1'048'576,
               downloads_spare / 1'048'576);
    double request_beside = 0;
    double download_beside = 0;
    double dial_plan_beside = 0;
    {
        const Unread alone = unread_downloads(bench.https(), one_client, "shares-bench-audio-8", 80, 4);
        fmt::print("  one address, {} unread downloads:         {:>5} begun, {} told to wait (floor: the whole budget, "
                   "{})\n",
                   80 * 4, alone.begun, alone.told_to_wait, pieces_in_budget);
        request_beside = median_ms(200, request, failed);
        download_beside = median_ms(5, download, failed);
        dial_plan_beside = median_ms(200, dial_plan, failed);
    }
    std::this_thread::sleep_for(1s);  // the unread downloads' room goes back
    {
        std::vector<Unread> plugins;
        std::size_t begun = 0;
        for (int i = 0; i < 8; ++i) {
            plugins.push_back(unread_downloads(bench.https(), one_client, fmt::format("shares-bench-audio-{}", i), 8,
                                               static_cast<int>(pieces_in_budget / 64)));
            begun += plugins.back().begun;
        }
        const bool office_admin = download_from(one_client);
        const bool admin_elsewhere = download_from(colleague);
        fmt::print("  eight plugins at the office's address:   {:>5} unread downloads begun; the office's administrator "
                   "{}, one elsewhere {} (floor: both whole)\n",
                   begun, office_admin ? "whole" : "refused", admin_elsewhere ? "whole" : "refused");
    }

    fmt::print("a colleague meanwhile                     alone      beside\n");
    fmt::print("  a request, median ms               {:>8.2f}  {:>10.2f}\n", request_alone, request_beside);
    fmt::print("  a whole 32 MiB download, median ms {:>8.1f}  {:>10.1f}\n", download_alone, download_beside);
    fmt::print("  the dial plan's call, median ms    {:>8.2f}  {:>10.2f}\n", dial_plan_alone, dial_plan_beside);

    // Memory: an HTTP/2 burst, once with nobody asking after it (the floor: what the process gives
    // back once requests stop) and once beside a poller that asks once a second all the while.
    // Resident and, in brackets, what of it the allocator took (its anonymous memory).
    struct Memory {
        long resident = 0;
        long anonymous = 0;
    };
    const auto memory_now = [&] { return Memory{bench.resident_mib(), bench.anonymous_mib()}; };
    struct Burst {
        Memory idle;
        Memory most;
        std::vector<Memory> after;  // 2, 5 and 10 seconds after the burst
        int polls = 0;
        int polls_answered = 0;
    };
    const auto burst_then = [&](bool poll) {
        std::this_thread::sleep_for(3s);
        Burst measured;
        measured.idle = memory_now();
        measured.most = measured.idle;
        std::atomic<bool> polling{poll};
        std::atomic<int> polls{0};
        std::atomic<int> polls_answered{0};
        std::thread poller([&] {
            while (polling) {
                ++polls;
                polls_answered += request();
                std::this_thread::sleep_for(1s);
            }
        });
        for (const auto until = Clock::now() + 10s; Clock::now() < until;) {
            std::vector<std::unique_ptr<H2Client>> burst;
            for (int i = 0; i < 10; ++i) {
                burst.push_back(std::make_unique<H2Client>(bench.https(), H2Client::Options{.from = one_client}));
                for (int n = 0; n < 50; ++n) burst.back()->start("GET", "/api/v1/openapi.json");
            }
            testing::pump_until(burst, [&] {
                for (const auto& client : burst) {
                    for (const auto& [id, stream] : client->streams()) {
                        if (!stream.closed) return false;
                    }
                }
                return true;
            });
            const Memory now = memory_now();
            measured.most = {std::max(measured.most.resident, now.resident), std::max(measured.most.anonymous, now.anonymous)};
        }
        for (int second = 1; second <= 10; ++second) {
            std::this_thread::sleep_for(1s);
            if (second == 2 || second == 5 || second == 10) measured.after.push_back(memory_now());
        }
        polling = false;
        poller.join();
        measured.polls = polls;
        measured.polls_answered = polls_answered;
        return measured;
    };
    const auto line = [](const Burst& b) {
        const auto mib = [](const Memory& m) { return fmt::format("{} ({})", m.resident, m.anonymous); };
        return fmt::format("idle {}, during at most {}, after it {} (2 s), {} (5 s), {} (10 s)", mib(b.idle),
                           mib(b.most), mib(b.after[0]), mib(b.after[1]), mib(b.after[2]));
    };
    const Burst alone = burst_then(false);
    const Burst polled = burst_then(true);
    fmt::print("memory after an HTTP/2 burst, resident MiB (the allocator's in brackets); floor: after the same burst "
               "with no request after it\n");
    fmt::print("  nobody asking after it:        {}\n", line(alone));
    fmt::print("  a poller asking once a second: {}\n", line(polled));
    fmt::print("  the poller's requests answered: {} of {} (floor: all)\n", polled.polls_answered, polled.polls);
    fmt::print("failed requests: {} (floor: 0)\n", failed);
}

}  // namespace

int main(int argc, char** argv) { return quolix::bench::run_bench(argc, argv, "shares_bench", measure); }
