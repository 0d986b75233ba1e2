// How fast the served program hands out a large recording to one client, against its floors:
//   - over plain HTTP/1.1, against a server of this program's own that answers the same request
//     with the file's header and one sendfile of the whole file, nothing else;
//   - over TLS with HTTP/1.1 and with HTTP/2 (libcurl the client of both, offering h2 for the
//     second), against a file server of a few lines of Python on its ssl module (the aim's floor),
//     and beside a minimal TLS file server on OpenSSL of this program's own: one blocking thread
//     that does the handshake with the same certificate, reads the request's header and answers
//     with the file's length and the file read 64 KiB at a time and handed to SSL_write. Each
//     speaks HTTP/1.1 only, so for them HTTP/1.1 is asked alike.
// Starts the program of this build on 127.0.0.1 (HTTP and HTTPS) with a database of its own (in
// the cluster named by QUOLIX_TEST_DB or the first argument), gives it a recording of 200 MiB (or
// the second argument's MiB) of bytes that do not compress, and downloads it from each in turns,
// the medians of several downloads standing; then downloads it with `clients` (the third argument,
// 16 unless said) at once over each and prints the most memory the program held meanwhile. The
// load average stands beside each figure.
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
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pqxx/pqxx>

#include "bench_database.hpp"
#include "bench_lines.hpp"
#include "bench_timing.hpp"
#include "credentials/tokens.hpp"
#include "serving/served_service.hpp"
#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_certificates.hpp"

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

// A listening socket on 127.0.0.1 and a free port, its port written to `port`.
int listen_on_loopback(std::uint16_t& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0) {
        throw std::runtime_error("the floor's server cannot listen");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

// A floor's server on 127.0.0.1: one thread takes the connections one after another, hands each
// to `answer`, and closes it.
class LoopbackFloor {
public:
    explicit LoopbackFloor(std::function<void(int client)> answer) : answer_(std::move(answer)) {
        listener_ = listen_on_loopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackFloor() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    LoopbackFloor(const LoopbackFloor&) = delete;
    LoopbackFloor& operator=(const LoopbackFloor&) = delete;
    std::uint16_t port() const { return port_; }

private:
    void serve() {
        while (!stopping_) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            answer_(client);
            ::close(client);
        }
    }

    std::function<void(int client)> answer_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// The header a floor answers with, for a file of `size` bytes.
std::string floor_answer_head(off_t size) {
    return fmt::format("HTTP/1.1 200 OK\r\ncontent-type: audio/wav\r\ncontent-length: {}\r\nconnection: close\r\n\r\n",
                       size);
}

// The floor: reads a request's header, and answers it with the file's length and one sendfile of
// the whole file.
class SendfileServer {
public:
    explicit SendfileServer(fs::path file) : file_(std::move(file)) {}
    std::uint16_t port() const { return floor_.port(); }

private:
    void answer(int client) const {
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
        const std::string answer = floor_answer_head(info.st_size);
        ::send(client, answer.data(), answer.size(), 0);
        off_t offset = 0;
        while (offset < info.st_size) {
            if (::sendfile(client, fd, &offset, static_cast<std::size_t>(info.st_size - offset)) <= 0) break;
        }
        ::close(fd);
    }

    fs::path file_;
    // Last: its thread ends before what it answers with goes.
    LoopbackFloor floor_{[this](int client) { answer(client); }};
};

// The TLS floor: a minimal file server on OpenSSL. Its one blocking thread does the handshake,
// reads a request's header, answers with the file's length and the file read 64 KiB at a time,
// each piece handed to SSL_write.
class TlsFileServer {
public:
    TlsFileServer(fs::path file, const fs::path& cert, const fs::path& key)
        : file_(std::move(file)), context_(load_context(cert, key)), piece_(65'536) {
        floor_.emplace([this](int client) { serve(client); });
    }
    ~TlsFileServer() {
        floor_.reset();
        SSL_CTX_free(context_);
    }
    TlsFileServer(const TlsFileServer&) = delete;
    TlsFileServer& operator=(const TlsFileServer&) = delete;
    std::uint16_t port() const { return floor_->port(); }

private:
    static SSL_CTX* load_context(const fs::path& cert, const fs::path& key) {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        if (context == nullptr || SSL_CTX_use_certificate_chain_file(context, cert.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1) {
            SSL_CTX_free(context);
            throw std::runtime_error("the TLS floor cannot load its certificate");
        }
        return context;
    }

    void serve(int client) {
        SSL* ssl = SSL_new(context_);
        SSL_set_fd(ssl, client);
        if (SSL_accept(ssl) == 1) answer(ssl);
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }

    void answer(SSL* ssl) {
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
            const int n = SSL_read(ssl, piece_.data(), static_cast<int>(piece_.size()));
            if (n <= 0) return;
            head.append(piece_.data(), static_cast<std::size_t>(n));
        }
        const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        ::fstat(fd, &info);
        const std::string answer = floor_answer_head(info.st_size);
        SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
        for (;;) {
            const ssize_t got = ::read(fd, piece_.data(), piece_.size());
            if (got <= 0 || SSL_write(ssl, piece_.data(), static_cast<int>(got)) <= 0) break;
        }
        ::close(fd);
    }

    fs::path file_;
    SSL_CTX* context_ = nullptr;
    std::vector<char> piece_;  // only the floor's thread touches it
    std::optional<LoopbackFloor> floor_;
};

// The floor the aim is set against: a file server of a few lines of Python on its standard ssl
// module. It serves one connection at a time, reads the request's header, and answers with the
// file's length and the file read 64 KiB at a time and handed to sendall.
constexpr const char* python_tls_server = R"(
import os, socket, ssl, sys
port, cert, key, path = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
listener = socket.create_server(("127.0.0.1", port))
print("listening", file=sys.stderr, flush=True)
while True:
    client, _ = listener.accept()
    try:
        with context.wrap_socket(client, server_side=True) as tls:
            head = b""
            while b"\r\n\r\n" not in head:
                got = tls.recv(65536)
                if not got:
                    break
                head += got
            with open(path, "rb") as file:
                size = os.fstat(file.fileno()).st_size
                tls.sendall(b"HTTP/1.1 200 OK\r\ncontent-type: audio/wav\r\ncontent-length: %d\r\n"
                            b"connection: close\r\n\r\n" % size)
                while piece := file.read(65536):
                    tls.sendall(piece)
    except OSError:
        pass
)";

// How a download over TLS is asked for.
enum class Over { http11, http2 };

// Downloads the recording over TLS with libcurl, offering h2 for Over::http2; the body's bytes,
// read and dropped. Throws when the answer was not 200 or came in another protocol than asked
// (the floor speaks HTTP/1.1 only, so for it HTTP/1.1 is asked alike).
std::uint64_t download_tls(std::uint16_t port, const std::string& cookie, Over over, bool floor) {
    CURL* curl = curl_easy_init();
    std::uint64_t body = 0;
    const std::string url = fmt::format("https://127.0.0.1:{}/api/recording/long-call", port);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_COOKIE, cookie.c_str());
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION,
                     over == Over::http2 && !floor ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, std::size_t size, std::size_t count, void* counted) {
        *static_cast<std::uint64_t*>(counted) += size * count;
        return size * count;
    });
    const CURLcode done = curl_easy_perform(curl);
    long status = 0;
    long version = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_HTTP_VERSION, &version);
    curl_easy_cleanup(curl);
    if (done != CURLE_OK || status != 200) {
        throw std::runtime_error(fmt::format("a download over TLS: {}, status {}", curl_easy_strerror(done), status));
    }
    const long wanted = over == Over::http2 && !floor ? CURL_HTTP_VERSION_2_0 : CURL_HTTP_VERSION_1_1;
    if (version != wanted) throw std::runtime_error("a download over TLS came in another protocol than asked");
    return body;
}

// MiB a second of one download over TLS.
double tls_rate_of(std::uint16_t port, const std::string& cookie, Over over, bool floor, std::uint64_t size) {
    const auto start = Clock::now();
    const std::uint64_t got = download_tls(port, cookie, over, floor);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (got != size) throw std::runtime_error(fmt::format("a download over TLS brought {} bytes of {}", got, size));
    return static_cast<double>(size) / (1 << 20) / seconds;
}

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
    const std::uint16_t https_port = testing::free_port();
    const auto certificate = testing::make_test_certificate("127.0.0.1", std::chrono::hours(24));
    const fs::path cert = dir.write("cert.pem", certificate.cert_pem);
    const fs::path key = dir.write("key.pem", certificate.key_pem);
    testing::EnvChanges env = testing::service_env(conninfo, name, dir, port);
    env["QUOLIX_HTTPS_ADDR"] = fmt::format("127.0.0.1:{}", https_port);
    env["QUOLIX_TLS_CERT"] = cert.string();
    env["QUOLIX_TLS_KEY"] = key.string();
    testing::Child served({testing::quolix_binary()}, env);
    if (!served.wait_for_err("listening on")) throw std::runtime_error("the program did not start: " + served.err());
    const SendfileServer floor(recording);
    const TlsFileServer tls_floor(recording, cert, key);
    const std::uint16_t python_port = testing::free_port();
    testing::Child python_floor({"/usr/bin/env", "python3", "-c", python_tls_server, std::to_string(python_port),
                                 cert.string(), key.string(), recording.string()},
                                {});
    if (!python_floor.wait_for_err("listening")) {
        throw std::runtime_error("the Python TLS server did not start: " + python_floor.err());
    }
    const std::string cookie = fmt::format("quolix_session={}", session);
    // HTTPS comes up beside the plain listener.
    for (int tries = 0;; ++tries) {
        try {
            download_tls(https_port, cookie, Over::http11, false);
            break;
        } catch (const std::exception&) {
            if (tries > 200) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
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

    // Over TLS: each protocol and the two TLS floors in turns.
    for (const Over over : {Over::http11, Over::http2}) {
        const char* protocol = over == Over::http11 ? "HTTP/1.1" : "HTTP/2";
        std::vector<double> tls_served;
        std::vector<double> python_rates;
        std::vector<double> openssl_rates;
        tls_rate_of(https_port, cookie, over, false, size);  // warms each up
        tls_rate_of(python_port, cookie, over, true, size);
        tls_rate_of(tls_floor.port(), cookie, over, true, size);
        for (int i = 0; i < turns; ++i) {
            tls_served.push_back(tls_rate_of(https_port, cookie, over, false, size));
            python_rates.push_back(tls_rate_of(python_port, cookie, over, true, size));
            openssl_rates.push_back(tls_rate_of(tls_floor.port(), cookie, over, true, size));
        }
        const double rate = bench::median_of(tls_served);
        const double python_rate = bench::median_of(python_rates);
        const double openssl_rate = bench::median_of(openssl_rates);
        const auto seconds = [&](double rate_of_it) { return static_cast<double>(size) / (1 << 20) / rate_of_it; };
        say(fmt::format("over TLS, {:8} {:8.1f} MiB/s ({:.2f} s), Python TLS server {:8.1f} MiB/s ({:.2f} s): {:.2f} "
                        "(aim: at least 0.5)",
                        protocol, rate, seconds(rate), python_rate, seconds(python_rate), rate / python_rate));
        say(fmt::format("  beside a minimal TLS server on OpenSSL {:8.1f} MiB/s ({:.2f} s): {:.2f}", openssl_rate,
                        seconds(openssl_rate), rate / openssl_rate));
    }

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
