// How soon a change is live in the phones of a real Asterisk 22, at 300 and at 3,000 extensions:
// an office (300 × n extensions with their mailboxes, 15 × n ring groups of 8, 30 × n queues of
// 10 agents, 6 × n menus of 5 keys, 60 × n inbound numbers) is seeded into a database of its own
// in the cluster named by QUOLIX_TEST_DB (or the first argument), Asterisk (the folder
// QUOLIX_TEST_ASTERISK names, or shared/asterisk beside the source tree) starts from the files
// `quolix config write` made, and the quolix program of this build serves beside it, as on a
// machine. Through the plugins' door the program then presses, round after round, a group.add (a
// new ring group), an endpoint.update (an extension's new name), an endpoint.add (a new
// extension, followed by the SIP module without its reload; at 3,000 its figure stands beside its
// floor of 1.5 s) and a routing.apply, and prints for each how long the door took to answer it
// live, beside Asterisk's own reload of the modules the press needed (each asked for by this
// program over the manager, right after the press) and the modules Asterisk said it reloaded.
// Each press is checked live at once: the new group is in Asterisk's dial plan, the new name in
// its mailboxes, the new extension in both. A new extension is pressed once Asterisk has caught
// up with the voicemail reloads before it (see settle). The first apply after the service starts
// reloads every module and stands apart. The load average stands beside each figure. With
// QUOLIX_BENCH_SMALL_ONLY set, only the small office is made and measured.
//
//   QUOLIX_TEST_DB="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/live_presses_bench

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include "bench_database.hpp"
#include "bench_timing.hpp"
#include "manager/module_reloads.hpp"
#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/served_beside_asterisk.hpp"

namespace {

using namespace quolix;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::EnvChanges;

constexpr const char* office_sql = R"sql(
INSERT INTO endpoints (extension, display_name, secret)
SELECT (10000 + i)::text, 'Extension ' || i, 'Secret-' || i || '-of-the-bench' FROM generate_series(1, 300 * {n}) AS i;
INSERT INTO ring_groups (number, label) SELECT (60000 + i)::text, 'Group ' || i FROM generate_series(1, 15 * {n}) AS i;
INSERT INTO ring_group_members (group_number, extension, position)
SELECT (60000 + g)::text, (10000 + (g * 10 + m) % (300 * {n}) + 1)::text, m
FROM generate_series(1, 15 * {n}) AS g, generate_series(0, 7) AS m;
INSERT INTO call_queues (number, label, service_seconds) SELECT (70000 + i)::text, 'Queue ' || i, 20
FROM generate_series(1, 30 * {n}) AS i;
INSERT INTO call_queue_members (queue_number, extension, position, signed_in, paused)
SELECT (70000 + q)::text, (10000 + (q * 10 + m) % (300 * {n}) + 1)::text, m, true, false
FROM generate_series(1, 30 * {n}) AS q, generate_series(0, 9) AS m;
INSERT INTO menus (number, label, announcement) SELECT (80000 + i)::text, 'Menu ' || i, 'vm-goodbye'
FROM generate_series(1, 6 * {n}) AS i;
INSERT INTO menu_choices (menu_number, digit, target)
SELECT (80000 + i)::text, d::text, (70000 + i)::text FROM generate_series(1, 6 * {n}) AS i, generate_series(1, 5) AS d;
INSERT INTO inbound_routes (did, target) SELECT '0301' || lpad(i::text, 5, '0'), (10000 + i)::text
FROM generate_series(1, 60 * {n}) AS i;
ANALYZE;
)sql";

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return fmt::format("load {} {} {}", one, five, fifteen);
}

std::string random_hex(std::size_t bytes) {
    std::random_device device;
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) out += fmt::format("{:02x}", device() & 0xff);
    return out;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path find_bundle() {
    if (const char* named = std::getenv("QUOLIX_TEST_ASTERISK"); named != nullptr && *named != '\0') return named;
    const fs::path beside = fs::path(testing::quolix_source_dir()) / ".." / "shared" / "asterisk";
    if (fs::exists(beside / "start")) return fs::canonical(beside);
    throw std::runtime_error("no Asterisk: set QUOLIX_TEST_ASTERISK to the folder of its start script");
}

// Every Reload event Asterisk sends on a session of its own: which module ended its reload, and
// with which status (0 reloaded).
class ReloadEvents {
public:
    struct Seen {
        Clock::time_point at;
        std::string module;
        std::string status;
    };

    ReloadEvents(std::uint16_t port, const std::string& secret) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval limit{.tv_sec = 0, .tv_usec = 200000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("the manager took no connection");
        }
        const std::string login =
            fmt::format("Action: Login\r\nUsername: quolix\r\nSecret: {}\r\nEvents: system\r\n\r\n", secret);
        [[maybe_unused]] auto sent = ::send(fd_, login.data(), login.size(), MSG_NOSIGNAL);
        reader_ = std::thread([this] { read(); });
    }
    ~ReloadEvents() {
        stop_ = true;
        reader_.join();
        ::close(fd_);
    }

    std::size_t mark() const {
        std::lock_guard lock(mutex_);
        return seen_.size();
    }

    // The modules reloaded (status 0) after `mark`, waiting up to two seconds for each of
    // `expected` to show: Asterisk sends the event a moment after it answered the reload.
    std::vector<std::string> reloaded_since(std::size_t mark, const std::vector<std::string>& expected) const {
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (true) {
            std::vector<std::string> modules;
            {
                std::lock_guard lock(mutex_);
                for (std::size_t i = mark; i < seen_.size(); ++i) {
                    if (seen_[i].status == "0") modules.push_back(seen_[i].module);
                }
            }
            const bool all = std::all_of(expected.begin(), expected.end(), [&](const std::string& m) {
                return std::find(modules.begin(), modules.end(), m) != modules.end();
            });
            if (all || Clock::now() > deadline) return modules;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    static std::string field(const std::string& block, const std::string& name) {
        auto at = block.find(name + ": ");
        if (at == std::string::npos) return "";
        at += name.size() + 2;
        return block.substr(at, block.find("\r\n", at) - at);
    }

    void read() {
        std::string buffered;
        char piece[8192];
        while (!stop_) {
            const ssize_t got = ::recv(fd_, piece, sizeof piece, 0);
            if (got == 0) return;
            if (got < 0) continue;
            buffered.append(piece, static_cast<std::size_t>(got));
            for (std::size_t end; (end = buffered.find("\r\n\r\n")) != std::string::npos;) {
                const std::string block = buffered.substr(0, end + 2);
                buffered.erase(0, end + 4);
                if (field(block, "Event") != "Reload") continue;
                std::lock_guard lock(mutex_);
                seen_.push_back({Clock::now(), field(block, "Module"), field(block, "Status")});
            }
        }
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
};

// One office beside a real Asterisk and the served program, for as long as it lives.
class LiveOffice {
public:
    LiveOffice(const fs::path& bundle, const std::string& conninfo) : bundle_(bundle) {
        char folder[] = "/tmp/qlp.XXXXXX";
        if (::mkdtemp(folder) == nullptr) throw std::runtime_error("mkdtemp failed");
        run_ = folder;
        const std::uint16_t sip = testing::free_port();
        do ami_port_ = testing::free_port(); while (ami_port_ == sip);
        do http_port_ = testing::free_port(); while (http_port_ == sip || http_port_ == ami_port_);
        ami_secret_ = random_hex(16);
        env_ = testing::served_environment({.run = run_,
                                            .database = conninfo,
                                            .http_port = http_port_,
                                            .ami_port = ami_port_,
                                            .dialplan_secret = random_hex(16),
                                            .ami_secret = ami_secret_});
        try {
            start(sip);
        } catch (...) {
            stop();
            throw;
        }
    }
    ~LiveOffice() { stop(); }

    std::chrono::milliseconds asterisk_start() const { return asterisk_start_; }
    std::uint16_t ami_port() const { return ami_port_; }
    const std::string& ami_secret() const { return ami_secret_; }
    AmiLogin login() const { return {fmt::format("127.0.0.1:{}", ami_port_), "quolix", ami_secret_}; }

    // Presses one action at the plugins' door; how long the answer took, and the answer.
    std::pair<double, nlohmann::json> press(const std::string& action, const nlohmann::json& arguments) const {
        const auto start = Clock::now();
        auto reply = testing::http_request(http_port_, "POST", "/api/plugin/action",
                                           {{"authorization", "Bearer " + token_}, {"content-type", "application/json"}},
                                           nlohmann::json({{"action", action}, {"arguments", arguments}}).dump());
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        auto body = nlohmann::json::parse(reply.body, nullptr, false);
        if (reply.status != 200 || !body.is_object() || body.value("refused", true)) {
            throw std::runtime_error(fmt::format("{} was answered {}: {}", action, reply.status, reply.body));
        }
        return {ms, body};
    }

    // The lines of the service's standard error that say something went otherwise than asked.
    std::vector<std::string> service_warnings() const {
        std::vector<std::string> out;
        std::istringstream lines(read_text(run_ / "quolix.err"));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("WARNING", 0) == 0 || line.rfind("LOST", 0) == 0) out.push_back(line);
        }
        return out;
    }

    std::string rx(const std::string& command) const {
        return testing::run_process({(bundle_ / "rx").string(), run_.string(), command}, {}, "", std::chrono::seconds(60)).out;
    }

private:
    void start(std::uint16_t sip) {
        const fs::path written = run_ / "written";
        auto wrote = testing::run_process({testing::quolix_binary(), "config", "write", written.string()}, env_);
        if (wrote.status != 0) throw std::runtime_error("quolix config write failed: " + wrote.err);
        const auto begun = Clock::now();
        auto started = testing::run_process({(bundle_ / "start").string(), run_.string(), "--config-from", written.string(),
                                             "--sip-port", std::to_string(sip), "--ami-port", std::to_string(ami_port_),
                                             "--no-install"},
                                            {}, "", std::chrono::seconds(180));
        asterisk_start_ = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begun);
        if (started.status != 0) throw std::runtime_error("Asterisk did not start: " + started.err);
        asterisk_running_ = true;
        for (const char* folder : {"sounds", "moves", "acme"}) fs::create_directories(run_ / folder);
        service_ = std::make_unique<testing::Child>(
            std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" >\"$1\" 2>\"$2\"", testing::quolix_binary(),
                                     (run_ / "quolix.out").string(), (run_ / "quolix.err").string()},
            env_);
        if (!wait_until([&] { return read_text(run_ / "quolix.err").find("listening on") != std::string::npos; })) {
            throw std::runtime_error("the quolix service did not start: " + read_text(run_ / "quolix.err"));
        }
        auto plugin = testing::run_process({testing::quolix_binary(), "plugin", "bench", "act", "read"}, env_);
        if (plugin.status != 0) throw std::runtime_error("quolix plugin failed: " + plugin.err);
        token_ = plugin.out.substr(0, plugin.out.find_first_of("\r\n"));
        if (!wait_until([&] { return rx("manager show connected").find("quolix") != std::string::npos; })) {
            throw std::runtime_error("the quolix service never logged in to the manager");
        }
    }

    template <class Probe>
    static bool wait_until(Probe probe) {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!probe()) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    void stop() {
        service_.reset();
        if (asterisk_running_) {
            testing::run_process({(bundle_ / "stop").string(), run_.string()}, {}, "", std::chrono::seconds(30));
            asterisk_running_ = false;
        }
        std::error_code ignored;
        if (!run_.empty()) fs::remove_all(run_, ignored);
    }

    fs::path bundle_;
    fs::path run_;
    std::uint16_t ami_port_ = 0;
    std::uint16_t http_port_ = 0;
    std::string ami_secret_;
    std::string token_;
    EnvChanges env_;
    std::chrono::milliseconds asterisk_start_{0};
    bool asterisk_running_ = false;
    std::unique_ptr<testing::Child> service_;
};

// Asterisk's own reload of each module, one after the other, asked for over the manager.
double own_reload_ms(const AmiLogin& login, const std::vector<std::string>& modules) {
    if (modules.empty()) return 0;
    const auto start = Clock::now();
    manager::ReloadReport report = manager::reload_each(login, modules, {.reload = std::chrono::seconds(120)});
    if (report.failure) throw std::runtime_error("Asterisk's own reload failed: " + report.failure->text());
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct PressKind {
    const char* action;
    std::vector<std::string> needs;  // the modules the change is for
    double large_floor_ms = 0;       // the figure to stay under at 3,000 extensions, when there is one
};

// A new extension at 3,000 extensions, live without a reload of the SIP module (which takes
// seconds there): its answer on a quiet machine should come within this.
constexpr double new_extension_floor_ms = 1500;

// Waits until Asterisk's SIP module has caught up with what came before: a reload of the voicemail
// module (this program's own after every press among them) has it tell every mailbox's phone of
// its messages, seconds of tasks at 3,000 extensions, and a new extension's synchronisation waits
// behind them. An office whose changes come less often than every few seconds meets a new
// extension so. The sign: Asterisk synchronises an extension that is there at once. How long the
// wait took.
double settle(const LiveOffice& office) {
    constexpr auto at_once = std::chrono::milliseconds(300);
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        const auto asked = Clock::now();
        office.rx("pjsip reload qualify endpoint 10001");
        if (Clock::now() - asked < at_once) break;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// "pbx_config", "nothing", or the lists apart: "pbx_config | pbx_config app_voicemail".
std::string said_modules(const std::vector<std::vector<std::string>>& lists) {
    std::vector<std::string> said;
    for (const auto& list : lists) said.push_back(list.empty() ? "nothing" : fmt::format("{}", fmt::join(list, " ")));
    return fmt::format("{}", fmt::join(said, " | "));
}

void say(const std::string& text) { std::cout << fmt::format("  {:<104} {}\n", text, load_average()) << std::flush; }

void measure_office(const fs::path& bundle, const std::string& conninfo, int n) {
    {
        pqxx::connection connection(conninfo);
        pqxx::nontransaction work(connection);
        work.exec(fmt::format(fmt::runtime(office_sql), fmt::arg("n", n)));
    }
    std::cout << fmt::format("office of {} extensions beside a real Asterisk\n", 300 * n) << std::flush;
    LiveOffice office(bundle, conninfo);
    say(fmt::format("Asterisk started in {} ms", office.asterisk_start().count()));
    ReloadEvents events(office.ami_port(), office.ami_secret());

    const std::vector<std::string> every = {"pbx_config", "app_voicemail", "res_pjsip"};
    {
        const std::size_t mark = events.mark();
        auto [ms, answer] = office.press("routing.apply", nlohmann::json::object());
        if (!answer.value("applied", false)) throw std::runtime_error("the first apply was not live: " + answer.dump());
        const auto reloaded = events.reloaded_since(mark, every);
        const std::size_t own_mark = events.mark();
        const double own_ms = own_reload_ms(office.login(), every);
        (void)events.reloaded_since(own_mark, every);
        say(fmt::format("first apply since the service started {:7.0f} ms, reloaded {}; Asterisk's own reload of them {:7.0f} ms",
                        ms, said_modules({reloaded}), own_ms));
    }

    const PressKind kinds[] = {
        {"group.add", {"pbx_config"}},
        {"endpoint.update", {"app_voicemail"}},
        {"endpoint.add", {"pbx_config", "app_voicemail"}, new_extension_floor_ms},
        {"routing.apply", {}},
    };
    const int rounds = n == 1 ? 7 : 5;
    for (const auto& kind : kinds) {
        std::vector<double> pressed;
        std::vector<double> own;
        std::vector<double> settled;
        // The modules each press had reloaded, each list once.
        std::vector<std::vector<std::string>> reloaded;
        int not_live = 0;
        for (int round = 1; round <= rounds; ++round) {
            const std::size_t mark = events.mark();
            const std::string group = std::to_string(69000 + round);
            const std::string extension = std::to_string(19000 + round);
            const std::string name = fmt::format("Renamed {} {}", round, kind.action);
            nlohmann::json arguments = nlohmann::json::object();
            if (std::string(kind.action) == "group.add") arguments = {{"group_number", group}};
            if (std::string(kind.action) == "endpoint.update") arguments = {{"key", "10001"}, {"display_name", name}};
            if (std::string(kind.action) == "endpoint.add") {
                arguments = {{"extension", extension}, {"display_name", name}};
                settled.push_back(settle(office));
            }
            auto [ms, answer] = office.press(kind.action, arguments);
            // Live at once, or the answer said otherwise.
            bool live = answer.value("applied", false);
            if (std::string(kind.action) == "group.add") {
                live = live && office.rx(fmt::format("dialplan show {}@quolix-dial", group))
                                       .find(fmt::format("ring group {}", group)) != std::string::npos;
            }
            if (std::string(kind.action) == "endpoint.update") {
                live = live && office.rx("voicemail show users for quolix").find(name) != std::string::npos;
            }
            // In the dial plan and the mailboxes, and followed by the SIP module (asked for over
            // the manager, which the service's log would say had failed).
            if (std::string(kind.action) == "endpoint.add") {
                live = live &&
                       office.rx(fmt::format("dialplan show {}@quolix-dial", extension)).find("'" + extension + "' =>") !=
                           std::string::npos &&
                       office.rx("voicemail show users for quolix").find(name) != std::string::npos;
            }
            if (!live) ++not_live;
            pressed.push_back(ms);
            const auto modules = events.reloaded_since(mark, kind.needs);
            if (std::find(reloaded.begin(), reloaded.end(), modules) == reloaded.end()) reloaded.push_back(modules);
            // Asterisk's own reload, and its events heard before the next press.
            const std::size_t own_mark = events.mark();
            own.push_back(own_reload_ms(office.login(), kind.needs));
            (void)events.reloaded_since(own_mark, kind.needs);
        }
        const bool floored = n > 1 && kind.large_floor_ms > 0;
        say(fmt::format("{:<16} live in {:7.0f} ms (slowest {:7.0f}){}, reloaded {:<14} Asterisk's own reload of {:<14} {:7.0f} ms{}",
                        kind.action, bench::median_of(pressed), *std::max_element(pressed.begin(), pressed.end()),
                        floored ? fmt::format(", floor {:.0f} ms", kind.large_floor_ms) : "", said_modules(reloaded),
                        kind.needs.empty() ? "nothing" : fmt::format("{}", fmt::join(kind.needs, " ")),
                        bench::median_of(own), not_live == 0 ? "" : fmt::format("  NOT LIVE {} times", not_live)));
        if (!settled.empty()) {
            say(fmt::format("{:<16} each after Asterisk's SIP module settled from the reloads before, in {:7.0f} ms",
                            "", bench::median_of(settled)));
        }
    }
    for (const auto& line : office.service_warnings()) std::cout << "  the service said: " << line << "\n";
}

void run(const std::string& conninfo, const std::string& name) {
    const fs::path bundle = find_bundle();
    measure_office(bundle, conninfo, 1);
    if (std::getenv("QUOLIX_BENCH_SMALL_ONLY") != nullptr) return;
    bench::with_database_beside(conninfo, name + "_large",
                                [&](const std::string& large) { measure_office(bundle, large, 10); });
}

}  // namespace

int main(int argc, char** argv) { return quolix::bench::run_bench(argc, argv, "live_presses_bench", run); }
