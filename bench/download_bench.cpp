// How fast the served program hands out a large recording to one client over plain HTTP/1.1,
// against its floor: a server of this program's own that answers the same request with the
// file's header and one sendfile of the whole file, nothing else. Starts the program of this build
// on 127.0.0.1 with a database of its own (in the cluster named by QUOLIX_TEST_DB or the first
// argument), gives it a recording of 200 MiB (or the second argument's MiB) of bytes that do not
// compress, and downloads it from each in turns, the medians of several downloads standing; then
// downloads it with `clients` (the third argument, 16 unless said) at once and prints the most
// memory the program held meanwhile. The load average stands beside each figure.
//
//   QUOLIX_TEST_DB="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/download_bench

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <pqxx/pqxx>

#include "bench_database.hpp"
#include "bench_lines.hpp"
#include "bench_timing.hpp"
#include "credentials/tokens.hpp"
#include "serving/served_service.hpp"
#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quolix;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* session = "download-bench-session";
constexpr int turns = 5;

using bench::say;

int connect_to(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot connect");
    }
    return fd;
}

// Sends the request on a connection of its own and reads the answer to its end (the server
// closes the connection after it); the body's bytes. The bytes are read and dropped as a client
// that writes them away would.
std::uint64_t download(std::uint16_t port, const std::string& request) {
    const int fd = connect_to(port);
    if (::send(fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        throw std::runtime_error("cannot send the request");
    }
    std::vector<char> buffer(1 << 20);
    std::string head;
    std::uint64_t body = 0;
    bool in_body = false;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        if (in_body) {
            body += static_cast<std::uint64_t>(n);
            continue;
        }
        head.append(buffer.data(), static_cast<std::size_t>(n));
        if (const auto end = head.find("\r\n\r\n"); end != std::string::npos) {
            if (head.rfind("HTTP/1.1 200", 0) != 0) {
                ::close(fd);
                throw std::runtime_error("the download was answered " + head.substr(0, head.find("\r\n")));
            }
            body = head.size() - end - 4;
            in_body = true;
        }
    }
    ::close(fd);
    return body;
}

// The floor: accepts connections on 127.0.0.1, reads a request's header, and answers it with the
// file's length and one sendfile of the whole file, then closes.
class SendfileServer {
public:
    explicit SendfileServer(fs::path file) : file_(std::move(file)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0) {
            throw std::runtime_error("the floor's server cannot listen");
        }
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~SendfileServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    std::uint16_t port() const { return port_; }

private:
    void serve() {
        while (!stopping_) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string head;
            char buffer[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                head.append(buffer, static_cast<std::size_t>(n));
            }
            const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat info {};
            ::fstat(fd, &info);
            const std::string answer = fmt::format(
                "HTTP/1.1 200 OK\r\ncontent-type: audio/wav\r\ncontent-length: {}\r\nconnection: close\r\n\r\n",
                info.st_size);
            ::send(client, answer.data(), answer.size(), 0);
            off_t offset = 0;
            while (offset < info.st_size) {
                if (::sendfile(client, fd, &offset, static_cast<std::size_t>(info.st_size - offset)) <= 0) break;
            }
            ::close(fd);
            ::close(client);
        }
    }

    fs::path file_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// MiB a second of one download.
double rate_of(std::uint16_t port, const std::string& request, std::uint64_t size) {
    const auto start = Clock::now();
    const std::uint64_t got = download(port, request);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (got != size) throw std::runtime_error(fmt::format("a download brought {} bytes of {}", got, size));
    return static_cast<double>(size) / (1 << 20) / seconds;
}

void measure(const std::string& conninfo, const std::string& name, std::uint64_t mib, int clients) {
    testing::TempDir dir;
    // Bytes that do not compress, written once: the file is in the page cache for both servers.
    const fs::path recording = dir.path() / "recordings" / "long.wav";
    fs::create_directories(recording.parent_path());
    {
        std::ofstream out(recording, std::ios::binary);
        std::mt19937_64 generator(148);
        std::vector<std::uint64_t> block(1 << 17);
        for (std::uint64_t written = 0; written < mib << 20; written += block.size() * sizeof(std::uint64_t)) {
            for (auto& word : block) word = generator();
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
    }
    const std::uint64_t size = fs::file_size(recording);
    {
        pqxx::connection connection(conninfo);
        pqxx::work work(connection);
        bench::sign_in_administrator(work, "bench", fingerprint_token(session));
        work.exec0("INSERT INTO recordings (call_id, file) VALUES ('long-call', 'long.wav')");
        work.commit();
    }
    const std::uint16_t port = testing::free_port();
    testing::Child served({testing::quolix_binary()}, testing::service_env(conninfo, name, dir, port));
    if (!served.wait_for_err("listening on")) throw std::runtime_error("the program did not start: " + served.err());
    const SendfileServer floor(recording);
    const std::string request = fmt::format(
        "GET /api/recording/long-call HTTP/1.1\r\nhost: bench\r\ncookie: quolix_session={}\r\nconnection: close\r\n\r\n",
        session);

    fmt::print("one client downloading {} MiB, {} turns each\n", mib, turns);
    std::vector<double> served_rates;
    std::vector<double> floor_rates;
    rate_of(port, request, size);  // the first download warms both up
    rate_of(floor.port(), request, size);
    for (int i = 0; i < turns; ++i) {
        served_rates.push_back(rate_of(port, request, size));
        floor_rates.push_back(rate_of(floor.port(), request, size));
    }
    const double served_rate = bench::median_of(served_rates);
    const double floor_rate = bench::median_of(floor_rates);
    say(fmt::format("served {:8.1f} MiB/s, sendfile alone {:8.1f} MiB/s: {:.2f} (aim: at least 0.5)", served_rate,
                    floor_rate, served_rate / floor_rate));

    testing::reset_peak_kib(served.pid());
    const long idle = testing::status_kib(served.pid());
    std::vector<std::thread> downloading;
    std::atomic<int> failed{0};
    const auto start = Clock::now();
    for (int c = 0; c < clients; ++c) {
        downloading.emplace_back([&] {
            try {
                if (download(port, request) != size) ++failed;
            } catch (const std::exception&) {
                ++failed;
            }
        });
    }
    for (auto& thread : downloading) thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (failed > 0) throw std::runtime_error(fmt::format("{} downloads failed", failed.load()));
    const long peak = testing::status_kib(served.pid(), "VmHWM");
    say(fmt::format("{} clients at once: {:.1f} MiB/s in all, resident {:.1f} MiB idle, {:.1f} MiB at the most", clients,
                    static_cast<double>(size * clients) / (1 << 20) / seconds, idle / 1024.0, peak / 1024.0));
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 200;
    const int clients = argc > 3 ? std::atoi(argv[3]) : 16;
    return quolix::bench::run_bench(argc, argv, "download_bench",
                                    [mib, clients](const std::string& conninfo, const std::string& name) {
                                        measure(conninfo, name, mib, clients);
                                    });
}
