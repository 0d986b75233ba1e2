// How much memory the served program takes for a large upload through the administrator's screen
// (move.plan), and how much it keeps afterwards. Starts the program of this build on 127.0.0.1
// with a database of its own, signs an administrator in, and sends each upload once: a one-line
// FreePBX dump of a table the plan does not read, one just over the size a move takes (refused),
// a one-line dump of extensions, and a zip of a million empty members. For each it prints the
// body's size, the resident memory before, its peak during the request and after the answer, the
// status and the seconds the answer took.
//
//   QUOLIX_TEST_DB="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/upload_memory_bench
//
// An optional second argument scales the uploads (1 by default; 0.1 for a quick look).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include "bench_database.hpp"
#include "core/base64.hpp"
#include "credentials/tokens.hpp"
#include "serving/served_service.hpp"
#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace {

using namespace quolix;
using Clock = std::chrono::steady_clock;

constexpr const char* session = "upload-memory-bench-session";

// One line of dump: INSERT INTO `table` with rows made by `row` until the line holds `bytes`.
template <typename Row>
std::string one_line_dump(const std::string& table, std::size_t bytes, Row row) {
    std::string dump = "INSERT INTO `" + table + "` VALUES ";
    dump.reserve(bytes + 256);
    for (std::size_t n = 0; dump.size() < bytes; ++n) dump += row(n) + ",";
    dump.back() = ';';
    return dump + "\n";
}

// The whole request as a screen sends it, with the file in a data address.
std::string plan_request(const char* argument, const std::string& file) {
    const std::string body = nlohmann::json{
        {"action", "move.plan"},
        {"arguments", {{argument, "data:application/octet-stream;base64," + encode_base64(file)}}},
    }.dump();
    return fmt::format(
        "POST /api/surface/action HTTP/1.1\r\nhost: bench\r\nconnection: close\r\ncookie: quolix_session={}\r\n"
        "content-type: application/json\r\ncontent-length: {}\r\n\r\n{}",
        session, body.size(), body);
}

// Sends one request and waits for the whole answer; gives the status, or 0 when none came.
int send_and_wait(std::uint16_t port, const std::string& request) {
    testing::RawConnection connection(port);
    if (!connection.send(request)) return 0;
    if (!connection.closed_within(std::chrono::minutes(10))) return 0;
    const std::string& received = connection.received();
    return received.size() >= 12 ? std::atoi(received.substr(9, 3).c_str()) : 0;
}

void measure(const std::string& conninfo, const std::string& name, double scale) {
    {
        pqxx::connection connection(conninfo);
        pqxx::work work(connection);
        bench::add_bench_admin(work, fingerprint_token(session));
        work.commit();
    }
    testing::TempDir dir;
    const std::uint16_t port = testing::free_port();
    testing::Child served({testing::quolix_binary()}, testing::service_env(conninfo, name, dir, port));
    if (!served.wait_for_err("listening on")) throw std::runtime_error("the program did not start: " + served.err());
    // Every screen once, so that what any request needs is there before the first figure.
    send_and_wait(port, fmt::format("POST /api/surface/action HTTP/1.1\r\nhost: bench\r\nconnection: close\r\n"
                                    "cookie: quolix_session={}\r\ncontent-length: 17\r\n\r\n{{\"action\":\"open\"}}",
                                    session));

    const auto scaled = [scale](double amount) { return static_cast<std::size_t>(amount * scale); };
    std::vector<testing::ZipMember> members;
    for (std::size_t i = 0; i < scaled(1'000'000); ++i) members.push_back(testing::zip_file(fmt::format("m{}", i), ""));
    const auto zip = dir.path() / "many.zip";
    testing::write_zip(zip, members);
    members = {};

    struct Case {
        std::string name;
        const char* argument;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"one line of a table the plan does not read", "freepbx_file",
         one_line_dump("cdr", scaled(199 << 20),
                       [](std::size_t n) { return fmt::format("('{}','2024-01-01 00:00:00','100','200',12)", n); })},
        {"a dump over the 200 MiB a move takes, refused", "freepbx_file",
         one_line_dump("cdr", scaled(200 << 20) + 1,
                       [](std::size_t n) { return fmt::format("('{}','2024-01-01 00:00:00','100','200',12)", n); })},
        {"one line of extensions", "freepbx_file",
         one_line_dump("users", scaled(24 << 20),
                       [](std::size_t n) {
                           const std::size_t number = 1000 + n % 9000;
                           return fmt::format("('{}','Person {}',NULL,'novm','{}')", number, number, number);
                       })},
        {fmt::format("a zip of {} empty members", scaled(1'000'000)), "threecx_file", testing::read_file(zip)},
    };
    fmt::print("{:<48} {:>10} {:>10} {:>10} {:>10} {:>7} {:>8}\n", "upload", "body MiB", "idle MiB", "peak MiB",
               "after MiB", "status", "seconds");
    for (const Case& c : cases) {
        const std::string request = plan_request(c.argument, c.file);
        testing::reset_peak_kib(served.pid());
        const long idle = testing::status_kib(served.pid());
        const auto started = Clock::now();
        const int status = send_and_wait(port, request);
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        const long peak = testing::status_kib(served.pid(), "VmHWM");
        const long after = testing::status_kib(served.pid());
        fmt::print("{:<48} {:>10.1f} {:>10.1f} {:>10.1f} {:>10.1f} {:>7} {:>8.1f}\n", c.name,
                   static_cast<double>(request.size()) / (1 << 20), idle / 1024.0, peak / 1024.0, after / 1024.0,
                   status, seconds);
        std::fflush(stdout);
        // The next upload starts without a pending move.
        send_and_wait(port, fmt::format("POST /api/surface/action HTTP/1.1\r\nhost: bench\r\nconnection: close\r\n"
                                        "cookie: quolix_session={}\r\ncontent-length: 22\r\n\r\n{{\"action\":\"move.drop\"}}",
                                        session));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const double scale = argc > 2 ? std::atof(argv[2]) : 1.0;
    return quolix::bench::run_bench(argc, argv, "upload_memory_bench", [scale](const std::string& conninfo,
                                                                              const std::string& name) {
        measure(conninfo, name, scale);
    });
}
