// How the reads, the snapshot load and the apply grow from an office of 300 extensions (30 people,
// 15 ring groups, 30 queues, 6 menus, 60 inbound numbers, 100,000 calls over a year) to the same
// ten times over (3,000 extensions, 1,000,000 calls). Each office gets a database of its own in
// the cluster named by QUOLIX_TEST_DB (or the first argument), made through the plugin door as an
// administrator's plugin would make it, with the call records and what no action makes written by
// SQL. For each it prints:
//   - GET /api/v1/extensions served to 1 and to 32 keep-alive clients against pgbench running the
//     statements that one such request sends (the token's check and the list's SELECT, as libpq's
//     trace shows them) with as many clients: the ratio aims at 0.5 or more. pgbench sends them
//     as simple queries, parsed and planned every time; the service prepares both, and the ratio
//     against pgbench preparing them too stands below;
//   - where one request's time goes: an answer that reads nothing and one that hands a SELECT 1 to
//     the blocking pool and back, served alike, then the token's check, the list's load and its
//     answer, each alone;
//   - the statements of GET /api/v1/extensions, GET /api/v1/calls and GET /api/v1 (the
//     installation's counts), the token's check aside;
//   - each of those reads served to 1 (and the lists to 32) clients, GET /api/plugin/state (every
//     screen) to 1 and the dial plan's call-back request to 1 and 50, each against its own
//     statements, the token's check among them, run by pgbench preparing them as the service
//     does: the two take turns, three times each, so that the load of the machine falls on both;
//   - every area's screen as the web interface asks for it (an administrator signed in, opening
//     the area with the screens' action) to 1 client against the statements it sends, the
//     session's check among them, in the same turns; with the bytes of its answer;
//   - beside each served read, the pages the system first handed the serving side per answer
//     (its minor faults, the process's minus its clients' own), counted without a clock: memory
//     given back and taken again between answers faults in page by page;
//   - the statement texts sent twice in one whole snapshot load;
//   - a whole snapshot load against its statements run alone;
//   - rendering Asterisk's files as an apply renders them (into the text an apply before kept)
//     against its floor (into a text kept by this program) and against rendering into fresh
//     memory, each with the pages the system first handed it;
//   - rendering Asterisk's files, and the whole apply (load, render, write, reload against a fake
//     manager peer), against the sum of its steps alone and against its floor: the plan's
//     statements run alone and writing the same bytes, each file flushed and renamed;
//   - a user.add pressed through the plugins' door while four other clients press routing
//     changes, against its statements and one password hash's own work.
// Then the growth of the render and the apply from the small office to the large one, against the
// growth of the files' bytes; the render also with the two offices' renders taking turns, which
// holds on a machine whose load changes between the two offices. The program makes the service's
// process settings first (the allocator's among them), so that the service's work runs as it does
// there. The load average stands beside each figure. With QUOLIX_BENCH_SMALL_ONLY set, only the
// small office is made and measured; with QUOLIX_BENCH_SCREEN_ONLY set, only the large office is
// made, and only its list of extensions and its screens measured (only the areas that
// QUOLIX_BENCH_AREAS names, keys separated by commas, when it is set). With QUOLIX_BENCH_KEEP set, the offices' databases are kept
// and taken up again by the next run, which then measures without making them. For a profiler,
// QUOLIX_BENCH_HOLD_READ (a target) or QUOLIX_BENCH_HOLD_SCREEN (an area's key) serves only that
// read or screen to one client (a read to QUOLIX_BENCH_HOLD_CLIENTS clients when it is set) for
// 20 s and prints its answers a second. The served connections run on lanes, as the service's do.
//
//   QUOLIX_TEST_DB="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/office_reads_bench

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <argon2.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>
#include <pqxx/pqxx>

#include "api/api_router.hpp"
#include "api/list_reads.hpp"
#include "asterisk/apply_routing.hpp"
#include "asterisk/config_files.hpp"
#include "asterisk/routing_data.hpp"
#include "bench_database.hpp"
#include "bench_http.hpp"
#include "bench_lines.hpp"
#include "bench_office.hpp"
#include "bench_pgbench.hpp"
#include "bench_statements.hpp"
#include "bench_timing.hpp"
#include "core/app_state.hpp"
#include "core/base64.hpp"
#include "core/connection_lanes.hpp"
#include "core/dialplan_secret.hpp"
#include "core/db_route.hpp"
#include "core/routing_applier.hpp"
#include "core/runtime.hpp"
#include "credentials/passwords.hpp"
#include "credentials/tokens.hpp"
#include "snapshot/load_parts.hpp"
#include "snapshot/load_snapshot.hpp"
#include "snapshot/records.hpp"
#include "support/fake_manager.hpp"
#include "support/statement_trace.hpp"
#include "web/callback_requests.hpp"
#include "web/guards.hpp"
#include "web/plugin_doors.hpp"
#include "web/server.hpp"
#include "web/surface_routes.hpp"

namespace {

using namespace quolix;
namespace asio = boost::asio;
namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;
using bench::median_ms;
using bench::run_on_context;

constexpr std::chrono::seconds asking_time{5};
// A read and its floor take turns this many times, each for the turn's time; the medians stand.
constexpr int turns = 3;
constexpr std::chrono::seconds turn_time{3};
constexpr int server_threads = 4;
constexpr const char* token = "office-reads-bench-token";
constexpr const char* refused_token = "office-reads-bench-nothing";
constexpr const char* dialplan_secret = "office-reads-bench-secret";

// What no action makes, for an office made through the door: every third extension has a phone
// registered, every person two paired phones, some callers wait for a call back, and the calls
// spread over the last year.
constexpr const char* office_sql = R"sql(
INSERT INTO ps_contacts (id, uri, expiration_time, endpoint)
SELECT 'contact' || i, 'sip:' || (10000 + i) || '@10.0.0.1', 100, (10000 + i)::text
FROM generate_series(1, 300 * {n}, 3) AS i;
UPDATE endpoints SET registered_at = now();
INSERT INTO app_tokens (fingerprint, user_id, label)
SELECT 'fp' || u.id || '-' || p, u.id, 'Phone ' || p FROM users u, generate_series(1, 2) AS p;
INSERT INTO callbacks (queue, number) SELECT (70000 + i % (30 * {n}) + 1)::text, '0301' || i
FROM generate_series(1, 12 * {n}) AS i;
INSERT INTO calls (id, pbx_domain, from_number, dialled, answered_by, started_at, human_answered_at, talk_ms,
                   queue, waited_ms, abandoned)
SELECT 'call' || i, 'x', '0301' || lpad((i % (150 * {n}))::text, 6, '0'), (10000 + i % (300 * {n}))::text,
       CASE WHEN i % 3 <> 0 THEN (10000 + i % (300 * {n}) + 1)::text END,
       now() - i * interval '31536 seconds' / (100 * {n}),
       CASE WHEN i % 3 <> 0 THEN now() - i * interval '31536 seconds' / (100 * {n}) + interval '8 seconds' END,
       CASE WHEN i % 3 <> 0 THEN 1000 * (i % 600) END,
       CASE WHEN i % 2 = 0 THEN (70000 + i % (30 * {n}) + 1)::text END,
       CASE WHEN i % 2 = 0 THEN 100 * (i % 400) END,
       i % 3 = 0 AND i % 2 = 0
FROM generate_series(1, 100000 * {n}) AS i;
INSERT INTO recordings (call_id, file) SELECT 'call' || i, 'call' || i || '.wav' FROM generate_series(1, 100000 * {n}, 10) AS i;
)sql";

// A line of figures with the load average beside it.
void say(const std::string& what) { bench::say(what, 66); }

// One render's median time in milliseconds, and the median count of pages the system first handed
// its thread meanwhile (minor faults): memory freshly taken faults in page by page as it is
// first written, a text kept from before does not.
struct RenderCost {
    double ms = 0;
    double faults = 0;
};

RenderCost render_cost(int runs, const std::function<void()>& render, const std::function<void()>& between = [] {}) {
    constexpr int warm_up = 3;
    std::vector<double> times;
    std::vector<double> faults;
    for (int i = 0; i < warm_up + runs; ++i) {
        rusage before{};
        ::getrusage(RUSAGE_THREAD, &before);
        const auto start = Clock::now();
        render();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        rusage after{};
        ::getrusage(RUSAGE_THREAD, &after);
        if (i >= warm_up) {
            times.push_back(ms);
            faults.push_back(static_cast<double>(after.ru_minflt - before.ru_minflt));
        }
        between();
    }
    return {.ms = bench::median_of(times), .faults = bench::median_of(faults)};
}

// Takes every change as applied: the office is made in the database, Asterisk is not asked.
class StoredOnly final : public RoutingApplier {
public:
    Task<std::optional<std::string>> apply_routing(AppState&) override { co_return std::nullopt; }
    Task<std::optional<std::string>> reload_registrations(AppState&) override { co_return std::nullopt; }
    Task<void> end_ringing(AppState&, std::string) override { co_return; }
};

http::request<http::empty_body> get_request(const std::string& target, const char* with_token) {
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "bench");
    // The dial plan's requests log in as the dial plan; the others carry the plugin's token.
    if (target.starts_with("/callback")) {
        request.set(http::field::authorization,
                    fmt::format("Basic {}", encode_base64(fmt::format("{}:{}", dialplan_login_name, dialplan_secret))));
    } else {
        request.set(http::field::authorization, fmt::format("Bearer {}", with_token));
    }
    request.keep_alive(true);
    return request;
}

// The statement's text with its parameters written in as quoted literals, for pgbench.
std::string with_literals(const testing::StatementTrace::Statement& statement) {
    std::string text = statement.text;
    for (std::size_t i = statement.parameters.size(); i > 0; --i) {
        std::string literal = "'";
        for (char c : statement.parameters[i - 1]) literal += c == '\'' ? std::string("''") : std::string(1, c);
        literal += "'";
        const std::string mark = fmt::format("${}", i);
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + literal.size())) {
            text.replace(at, mark.size(), literal);
        }
    }
    return text;
}

// pgbench reads ":name" as its own variable, inside a quoted literal too, and in its prepared mode
// makes each a parameter: a format such as 'HH24:MI' would ask for two. Each such colon is
// joined to the literal as a literal of its own, which PostgreSQL folds back into one.
std::string colons_joined(const std::string& text) {
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'') quoted = !quoted;
        const bool named_next = i + 1 < text.size() && (std::isalpha(static_cast<unsigned char>(text[i + 1])) != 0 ||
                                                         text[i + 1] == '_');
        if (quoted && c == ':' && named_next) {
            out += "' || ':' || '";
        } else {
            out += c;
        }
    }
    return out;
}

// The statements run by pgbench with `clients` clients for `how_long`: transactions a second.
double statements_rate(const std::string& conninfo, const std::vector<testing::StatementTrace::Statement>& statements,
                       int clients, const std::filesystem::path& script, const char* protocol = "simple",
                       std::chrono::seconds how_long = asking_time) {
    {
        std::ofstream out(script);
        for (const auto& statement : statements) {
            std::string line = colons_joined(with_literals(statement));
            for (char& c : line) {
                if (c == '\n') c = ' ';
            }
            out << line << ";\n";
        }
    }
    const double rate = bench::pgbench_rate(conninfo, script, clients, how_long, protocol);
    std::filesystem::remove(script);
    return rate;
}

// What one office gives to the comparison of the two.
struct OfficeFigures {
    double render_ms = 0;
    double apply_ms = 0;
    std::size_t bytes = 0;
    asterisk::DialPlan plan;  // what its files are rendered from
};

// A state over the database as the reads and the presses need it; nothing reaches Asterisk.
std::shared_ptr<AppState> bench_state(std::shared_ptr<DbClient> db) {
    auto state = std::make_shared<AppState>();
    state->db = std::move(db);
    state->live = std::make_shared<SharedLiveStatus>();
    state->ami_up = std::make_shared<std::atomic<bool>>(false);
    state->dialplan_secret = dialplan_secret;
    return state;
}

std::shared_ptr<AppState> bench_state(const std::string& conninfo) {
    auto connected = DbClient::connect(conninfo);
    if (!connected) throw std::runtime_error(connected.error().text());
    return bench_state(std::move(*connected));
}

// A router served on loopback, for as long as it lives.
class Served {
public:
    explicit Served(web::Router router) : context_(server_threads), guard_(asio::make_work_guard(context_)) {
        // Its connections run on lanes, as the service's do: the same lanes for every server of
        // the program, made once and never ended, like the blocking pool.
        // Their shared threads serve only HTTP/2's streams, which this program does not speak.
        static ConnectionLanes* const lanes = new ConnectionLanes(server_threads, blocking_pool().get_executor());
        set_connection_lanes(lanes);
        Result<web::HttpServer> bound = web::HttpServer::bind(context_.get_executor(), "127.0.0.1:0");
        if (!bound) throw std::runtime_error(bound.error().text());
        server_.emplace(std::move(bound).value());
        port_ = server_->local_port();
        asio::co_spawn(context_, server_->serve(std::make_shared<const web::Router>(std::move(router))), asio::detached);
        for (int i = 0; i < server_threads; ++i) threads_.emplace_back([this] { context_.run(); });
    }
    ~Served() {
        guard_.reset();
        context_.stop();
        for (auto& thread : threads_) thread.join();
    }
    std::uint16_t port() const { return port_; }

    // GET `target` from `clients` keep-alive connections for `how_long`: answers a second.
    double rate(const std::string& target, int clients, std::chrono::seconds how_long = asking_time) const {
        return rate_of(get_request(target, token), target, clients, how_long);
    }

    // The request sent from `clients` keep-alive connections for `how_long`: answers a second.
    template <class Body>
    double rate_of(const http::request<Body>& request, const std::string& what, int clients,
                   std::chrono::seconds how_long) const {
        std::atomic<std::int64_t> failed{0};
        std::atomic<std::int64_t> answered{0};
        std::atomic<std::int64_t> client_faults{0};
        const std::int64_t faults_before = bench::process_minor_faults();
        const auto start = Clock::now();
        std::vector<std::thread> asking;
        for (int i = 0; i < clients; ++i) {
            asking.emplace_back(
                [&] { answered += bench::ask_until(port_, request, start + how_long, failed, &client_faults); });
        }
        for (auto& a : asking) a.join();
        if (failed > 0) throw std::runtime_error(fmt::format("{}: {} answers were not 200", what, failed.load()));
        // The pages the serving side was first handed, counted without a clock: the process's
        // minus its clients' own.
        const std::int64_t served_faults = bench::process_minor_faults() - faults_before - client_faults.load();
        faults_per_answer_ = static_cast<double>(served_faults) / static_cast<double>(std::max<std::int64_t>(answered, 1));
        return static_cast<double>(answered) / std::chrono::duration<double>(Clock::now() - start).count();
    }

    // The pages the system first handed the serving side (its workers and the blocking pool) per
    // answer, in the last rate or rate_of.
    double faults_per_answer() const { return faults_per_answer_; }

    // One GET, which must be answered `status`.
    void ask_once(const std::string& target, const char* with_token, unsigned status) const {
        asio::io_context context;
        asio::ip::tcp::socket socket(context);
        socket.connect({asio::ip::make_address("127.0.0.1"), port_});
        http::write(socket, get_request(target, with_token));
        boost::beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        parser.body_limit(boost::none);
        http::read(socket, buffer, parser);
        if (parser.get().result_int() != status) {
            throw std::runtime_error(fmt::format("{} answered {}", target, parser.get().result_int()));
        }
    }

private:
    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::optional<web::HttpServer> server_;
    std::uint16_t port_ = 0;
    std::vector<std::thread> threads_;
    mutable double faults_per_answer_ = 0;
};

// The API, the screens' door, the plugins' state door and the dial plan's call-back request,
// routed as the service routes them.
web::Router bench_router(std::shared_ptr<AppState> state) {
    web::Router router = api::build_api_router(state);
    web::add_screen_action_route(router, state);
    router.group().guard(web::plugin_token_guard(state)).get("/api/plugin/state", web::read_plugin_state(state));
    router.group().guard(web::dialplan_secret_guard(state)).get("/callback", web::take_callback_request(state));
    return router;
}

// Makes the office `n` times the small one through the plugin door, served on loopback for as
// long as it takes, then what no action makes by SQL.
void make_office(const std::string& conninfo, int n) {
    constexpr const char* maker = "office-reads-bench-maker";
    {
        pqxx::connection connection(conninfo);
        pqxx::nontransaction work(connection);
        work.exec_params("INSERT INTO plugins (name, fingerprint, scopes) VALUES ('maker', $1, '{act}')",
                         fingerprint_token(maker));
    }
    auto state = bench_state(conninfo);
    state->applier = std::make_shared<StoredOnly>();
    web::Router router;
    router.group().guard(web::plugin_token_guard(state)).post("/api/plugin/action", web::press_plugin_action(state));
    const auto start = Clock::now();
    std::size_t pressed = 0;
    {
        const Served door(std::move(router));
        // The door says every press on standard output.
        bench::QuietStdout quiet;
        const auto steps = bench::office_steps(n);
        // The members of one group, queue or menu go one after the other: each takes the next place.
        const std::size_t connections[] = {4, 4, 1, 1};
        for (std::size_t i = 0; i < steps.size(); ++i) {
            bench::press_step(door.port(), maker, steps[i], connections[i]);
            pressed += steps[i].size();
        }
    }
    say(fmt::format("made through the door: {} actions in {:.1f} s", pressed,
                    std::chrono::duration<double>(Clock::now() - start).count()));
    pqxx::connection connection(conninfo);
    pqxx::nontransaction work(connection);
    work.exec(fmt::format(fmt::runtime(office_sql), fmt::arg("n", n)));
}

// The statements one request sends on a served state whose pool is one traced connection.
testing::StatementTrace::Taken statements_of(const std::string& conninfo, const std::string& target,
                                              const char* with_token, unsigned status) {
    testing::StatementTrace trace;
    auto state = bench_state(testing::traced_client(conninfo, trace));
    {
        bench::QuietStdout quiet;
        Served served(bench_router(state));
        // The first request of a plugin marks it seen: the count starts after it.
        served.ask_once(target, with_token, status);
        trace.take();
        served.ask_once(target, with_token, status);
    }
    state->db.reset();
    return trace.take();
}

// A read served and its floor, measured in turns so that the load of the machine falls on both:
// the medians of the turns, answers (or transactions) a second.
struct TurnRates {
    double served = 0;
    double floor = 0;
    double faults = 0;  // pages first handed to the serving side per answer, when counted
};

TurnRates in_turns(const std::function<double()>& served, const std::function<double()>& floor,
                   const Served* counted = nullptr) {
    std::vector<double> served_rates;
    std::vector<double> floor_rates;
    std::vector<double> faults;
    for (int i = 0; i < turns; ++i) {
        served_rates.push_back(served());
        if (counted != nullptr) faults.push_back(counted->faults_per_answer());
        floor_rates.push_back(floor());
    }
    return {bench::median_of(served_rates), bench::median_of(floor_rates), bench::median_of(faults)};
}

// GET `target` served against the statements one such request sends (the token's check among
// them, as libpq's trace shows them) run by pgbench with as many clients, preparing them as the
// service does; in turns.
void say_read_against_floor(const Served& served, const std::string& conninfo, const std::string& target,
                            const std::vector<testing::StatementTrace::Statement>& statements, int clients,
                            const std::filesystem::path& script) {
    TurnRates rates;
    {
        // The plugins' door and the call-back request say each request on standard output.
        bench::QuietStdout quiet;
        rates = in_turns([&] { return served.rate(target, clients, turn_time); },
                         [&] { return statements_rate(conninfo, statements, clients, script, "prepared", turn_time); },
                         &served);
    }
    say(fmt::format("GET {} c={:<2} {:8.1f}/s, its {} statements {:8.1f}/s: {:.3f}, {:.1f} faults/answer", target,
                    clients, rates.served, statements.size(), rates.floor, rates.served / rates.floor, rates.faults));
}

// The screens as the web interface asks for them: an administrator signed in, by the session's
// cookie, opening an area with the screens' action.
constexpr const char* screen_session = "office-reads-bench-session";

void sign_in_screen_person(const std::string& conninfo) {
    pqxx::connection connection(conninfo);
    pqxx::work work(connection);
    bench::sign_in_administrator(work, "bench-admin", fingerprint_token(screen_session));
    work.commit();
}

http::request<http::string_body> screen_request(const std::string& area) {
    return bench::screen_open_request(area, screen_session);
}

// The area's screen asked from `clients` keep-alive connections for `how_long`: answers a second.
double screen_rate(const Served& served, const std::string& area, int clients, std::chrono::seconds how_long) {
    return served.rate_of(screen_request(area), "the " + area + " screen", clients, how_long);
}

// The statements one screen request sends (the session's check among them), and its size.
struct ScreenStatements {
    testing::StatementTrace::Taken taken;
    std::size_t bytes = 0;
};

ScreenStatements screen_statements(const std::string& conninfo, const std::string& area, const std::string& folders) {
    testing::StatementTrace trace;
    auto state = bench_state(testing::traced_client(conninfo, trace));
    state->sounds = state->voicemail = state->moves = folders;
    ScreenStatements out;
    {
        bench::QuietStdout quiet;
        Served served(bench_router(state));
        for (int i = 0; i < 2; ++i) {
            trace.take();
            asio::io_context context;
            asio::ip::tcp::socket socket(context);
            socket.connect({asio::ip::make_address("127.0.0.1"), served.port()});
            http::write(socket, screen_request(area));
            boost::beast::flat_buffer buffer;
            http::response_parser<http::string_body> parser;
            parser.body_limit(boost::none);
            http::read(socket, buffer, parser);
            if (parser.get().result_int() != 200) {
                throw std::runtime_error(fmt::format("the {} screen answered {}", area, parser.get().result_int()));
            }
            out.bytes = parser.get().body().size();
        }
    }
    state->db.reset();
    out.taken = trace.take();
    return out;
}

// Every area of the web interface, as the screens' action names it (the overview's key is empty),
// and the screen of one extension.
constexpr const char* screen_areas[] = {"",          "extensions", "calls",   "board",  "coming-in",
                                        "schedules", "getting-out", "groups", "queues", "menus",
                                        "recording", "messages",   "keeping", "people", "move",
                                        "extension:10001"};

// The areas measured: every one, or those QUOLIX_BENCH_AREAS names (keys separated by commas).
std::vector<std::string> measured_areas() {
    std::vector<std::string> out;
    const char* named = std::getenv("QUOLIX_BENCH_AREAS");
    for (const char* area : screen_areas) {
        if (named == nullptr || fmt::format(",{},", named).find(fmt::format(",{},", area)) != std::string::npos) {
            out.emplace_back(area);
        }
    }
    return out;
}

// An area's screen, signed in, to one client against the statements it sends run by pgbench
// preparing them, in turns, with the pages the serving side was first handed per answer.
void say_screen_against_floor(const Served& served, const std::string& conninfo, const std::string& area,
                              const std::string& folders, const std::filesystem::path& script) {
    const ScreenStatements statements = screen_statements(conninfo, area, folders);
    TurnRates rates;
    {
        bench::QuietStdout quiet;
        rates = in_turns([&] { return screen_rate(served, area, 1, turn_time); },
                         [&] { return statements_rate(conninfo, statements.taken.sent, 1, script, "prepared", turn_time); },
                         &served);
    }
    say(fmt::format("screen {} c=1 {:8.1f}/s ({} bytes), its {} statements {:8.1f}/s: {:.3f} (aim: at least 0.5), "
                    "{:.1f} faults/answer",
                    area.empty() ? "overview" : area, rates.served, statements.bytes, statements.taken.sent.size(), rates.floor,
                    rates.served / rates.floor, rates.faults));
}

// Writes the files as an apply must: each to a new file that is flushed to the disk and renamed
// over the old one.
void write_durably(const std::filesystem::path& folder, const std::vector<asterisk::ConfigFile>& files) {
    for (const auto& file : files) {
        const std::filesystem::path fresh = folder / (file.name + ".new");
        const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) throw std::runtime_error("cannot write " + fresh.string());
        for (std::size_t at = 0; at < file.text.size();) {
            const ssize_t put = ::write(fd, file.text.data() + at, file.text.size() - at);
            if (put <= 0) throw std::runtime_error("cannot write " + fresh.string());
            at += static_cast<std::size_t>(put);
        }
        ::fsync(fd);
        ::close(fd);
        std::filesystem::rename(fresh, folder / file.name);
    }
}

// One Argon2id hash of today's costs on working memory that is already there, written before:
// the hash's own work, whatever the service does to get its memory.
double argon2_work_ms() {
    static std::vector<std::uint8_t> memory(std::size_t{password_costs.memory_kib} * 1024 + 4096, 1);
    std::array<std::uint8_t, password_costs.salt_bytes> salt{};
    std::array<std::uint8_t, password_costs.hash_bytes> hash{};
    std::string password = "office-reads-bench";
    argon2_context context{};
    context.out = hash.data();
    context.outlen = hash.size();
    context.pwd = reinterpret_cast<std::uint8_t*>(password.data());
    context.pwdlen = password.size();
    context.salt = salt.data();
    context.saltlen = salt.size();
    context.t_cost = password_costs.passes;
    context.m_cost = password_costs.memory_kib;
    context.lanes = context.threads = password_costs.lanes;
    context.version = ARGON2_VERSION_13;
    context.allocate_cbk = [](std::uint8_t** block, std::size_t bytes) {
        if (bytes > memory.size()) return static_cast<int>(ARGON2_MEMORY_ALLOCATION_ERROR);
        *block = memory.data();
        return static_cast<int>(ARGON2_OK);
    };
    context.free_cbk = [](std::uint8_t*, std::size_t) {};
    return median_ms(
        [&] {
            if (argon2_ctx(&context, Argon2_id) != ARGON2_OK) throw std::runtime_error("the hash failed");
        },
        9, 1);
}

// A user.add pressed through the plugins' door while four other clients press endpoint.update
// (a routing change: each answer waits for an apply, against a fake manager peer) over and over,
// against its floor: the statements one user.add sends through the door (the token's check among
// them), run alone, and one password hash's own work. The presses beside it stand against one apply.
void say_user_add_beside_presses(const std::string& conninfo, const std::filesystem::path& scratch, int n,
                                 double apply_ms) {
    constexpr const char* presser = "office-reads-bench-presser";
    constexpr int pressing_clients = 4;
    {
        pqxx::connection connection(conninfo);
        pqxx::nontransaction work(connection);
        // A kept office has its presser from the run before.
        work.exec_params("INSERT INTO plugins (name, fingerprint, scopes) VALUES ('presser', $1, '{act}') "
                         "ON CONFLICT (name) DO UPDATE SET fingerprint = EXCLUDED.fingerprint, scopes = EXCLUDED.scopes",
                         fingerprint_token(presser));
    }
    // A kept office has the users pressed in the run before: the new ones come after them.
    int serial = [&conninfo] {
        pqxx::connection connection(conninfo);
        pqxx::nontransaction work(connection);
        return work.exec1("SELECT count(*) FROM users WHERE username LIKE 'pressed%'")[0].as<int>();
    }();
    const auto user_add = [&serial] {
        ++serial;
        return bench::Press{"user.add", {{"username", fmt::format("pressed{}", serial)}, {"user_admin", "no"}}};
    };
    const auto press_ms = [](std::uint16_t port, const bench::Press& press) {
        const auto start = Clock::now();
        bench::press_all(port, presser, {press}, 0, 1);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    const auto door = [](std::shared_ptr<AppState> state) {
        web::Router router;
        router.group()
            .guard(web::plugin_token_guard(state))
            .post("/api/plugin/action", web::press_plugin_action(state));
        return router;
    };
    // The door says every press on standard output.
    std::optional<bench::QuietStdout> quiet(std::in_place);

    // The statements of one user.add through the door, the first press of the plugin aside.
    testing::StatementTrace trace;
    {
        auto traced = bench_state(testing::traced_client(conninfo, trace));
        const Served served(door(traced));
        press_ms(served.port(), user_add());
        trace.take();
        press_ms(served.port(), user_add());
    }
    const double statements_ms = bench::statements_alone_ms(conninfo, trace.take().sent, 20);
    const double hash_ms = argon2_work_ms();

    std::vector<double> adds;
    std::vector<double> others;
    {
        quolix::testing::FakeManager peer;
        peer.on("Reload", quolix::testing::FakeManager::success());
        auto state = bench_state(conninfo);
        state->asterisk_config = (scratch / "pressed").string();
        state->ami = {peer.address(), peer.username(), peer.secret()};
        state->applier = std::make_shared<asterisk::AsteriskApplier>();
        const Served served(door(state));
        std::atomic<bool> stop{false};
        std::vector<std::vector<double>> pressed(pressing_clients);
        std::vector<std::exception_ptr> failures(pressing_clients);
        std::vector<std::thread> pressing;
        for (int c = 0; c < pressing_clients; ++c) {
            pressing.emplace_back([&, c] {
                try {
                    for (int i = 0; !stop; ++i) {
                        pressed[c].push_back(press_ms(served.port(),
                                                      {"endpoint.update",
                                                       {{"key", std::to_string(10001 + c)},
                                                        {"display_name", fmt::format("Pressed {}", i)}}}));
                    }
                } catch (...) {
                    failures[c] = std::current_exception();
                }
            });
        }
        // The other presses under way first, then the user.adds one after the other.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        for (int i = 0; i < (n == 1 ? 15 : 7); ++i) adds.push_back(press_ms(served.port(), user_add()));
        stop = true;
        for (auto& thread : pressing) thread.join();
        for (const auto& failure : failures) {
            if (failure) std::rethrow_exception(failure);
        }
        for (const auto& times : pressed) others.insert(others.end(), times.begin(), times.end());
    }
    quiet.reset();
    const double add_ms = bench::median_of(adds);
    const double floor_ms = statements_ms + hash_ms;
    say(fmt::format(
        "user.add beside {} pressing clients {:7.1f} ms (slowest {:.1f}), floor {:.1f} ms (statements {:.1f} "
        "+ hash {:.1f}): x{:.2f}",
        pressing_clients, add_ms, *std::max_element(adds.begin(), adds.end()), floor_ms, statements_ms, hash_ms,
        add_ms / floor_ms));
    say(fmt::format("  their endpoint.update presses {:7.1f} ms ({} of them), one apply alone {:.1f} ms",
                    bench::median_of(others), others.size(), apply_ms));
}

// For a profiler: one read (or screen) served for a while when QUOLIX_BENCH_HOLD_READ (or
// QUOLIX_BENCH_HOLD_SCREEN) names it, its answers a second said, and the program ended.
void hold_when_asked(const Served& served) {
    if (const char* held = std::getenv("QUOLIX_BENCH_HOLD_READ")) {
        std::cerr << "holding " << held << " for 20 s\n" << std::flush;
        bench::QuietStdout quiet;
        const char* asking = std::getenv("QUOLIX_BENCH_HOLD_CLIENTS");
        const int clients = asking != nullptr ? std::max(1, std::atoi(asking)) : 1;
        std::cerr << served.rate(held, clients, std::chrono::seconds(20)) << " answers a second\n";
        std::exit(0);
    }
    if (const char* held = std::getenv("QUOLIX_BENCH_HOLD_SCREEN")) {
        std::cerr << "holding the " << held << " screen for 20 s\n" << std::flush;
        bench::QuietStdout quiet;
        std::cerr << screen_rate(served, held, 1, std::chrono::seconds(20)) << " answers a second\n";
        std::exit(0);
    }
}

OfficeFigures measure_office(const std::string& conninfo, const std::string& name, int n,
                             const std::filesystem::path& scratch) {
    const int extensions = 300 * n;
    std::cout << fmt::format("office of {} extensions and {} calls\n", extensions, 100000 * n) << std::flush;
    // A database kept from an earlier run (QUOLIX_BENCH_KEEP) holds the office already.
    bool made = false;
    {
        pqxx::connection connection(conninfo);
        pqxx::nontransaction work(connection);
        made = !work.exec("SELECT 1 FROM plugins WHERE name = 'bench'").empty();
    }
    if (!made) {
        make_office(conninfo, n);
        pqxx::connection connection(conninfo);
        pqxx::nontransaction work(connection);
        work.exec_params("INSERT INTO plugins (name, fingerprint, scopes) VALUES ('bench', $1, '{read}'), "
                         "('nothing', $2, '{}')",
                         fingerprint_token(token), fingerprint_token(refused_token));
        // Alone: VACUUM cannot run with other statements in one query.
        work.exec("VACUUM ANALYZE");
    }
    ::setenv("QUOLIX_DB", conninfo.c_str(), 1);
    if (!made) sign_in_screen_person(conninfo);
    if (std::getenv("QUOLIX_BENCH_SCREEN_ONLY") != nullptr) {
        auto state = bench_state(conninfo);
        state->sounds = state->voicemail = state->moves = (scratch / "folders").string();
        const Served served(bench_router(state));
        hold_when_asked(served);
        const auto script = std::filesystem::temp_directory_path() / (name + ".sql");
        const auto list_read = statements_of(conninfo, "/api/v1/extensions", token, 200);
        for (int clients : {1, 32}) say_read_against_floor(served, conninfo, "/api/v1/extensions", list_read.sent, clients, script);
        for (const std::string& area : measured_areas()) say_screen_against_floor(served, conninfo, area, state->sounds, script);
        return {};
    }

    // The statements of the reads, the token's check aside: a plugin without the read scope is
    // refused right after it.
    const auto token_check = statements_of(conninfo, "/api/v1/extensions", refused_token, 403);
    const auto extensions_read = statements_of(conninfo, "/api/v1/extensions", token, 200);
    const auto calls_read = statements_of(conninfo, "/api/v1/calls?limit=50", token, 200);
    const auto counts_read = statements_of(conninfo, "/api/v1", token, 200);
    const auto state_read = statements_of(conninfo, "/api/plugin/state", token, 200);
    // A caller waiting in the first queue asks to be called back; asked again, the open one stands.
    const std::string callback = "/callback?queue=70001&number=0301999999";
    const auto callback_asked = statements_of(conninfo, callback, token, 200);
    // The floors: the one SELECT of the list; the calls' list and their figures.
    say(fmt::format("statements per GET /api/v1/extensions {} (floor 1), per GET /api/v1/calls?limit=50 {} (floor 2), "
                    "the token's check aside",
                    extensions_read.statements - token_check.statements, calls_read.statements - token_check.statements));
    say(fmt::format("statements per GET /api/v1 (the installation's counts) {} (floor 1), the token's check aside",
                    counts_read.statements - token_check.statements));

    // The floor of the read: the token's check and the one SELECT of the extensions.
    std::vector<testing::StatementTrace::Statement> floor_statements = token_check.sent;
    floor_statements.push_back({.text = record_sql::endpoints});

    auto state = bench_state(conninfo);
    state->sounds = state->voicemail = state->moves = (scratch / "folders").string();
    {
        Served served(bench_router(state));
        const auto script = std::filesystem::temp_directory_path() / (name + ".sql");
        hold_when_asked(served);
        for (int clients : {1, 32}) {
            const double rate = served.rate("/api/v1/extensions", clients);
            const double floor = statements_rate(conninfo, floor_statements, clients, script);
            say(fmt::format("GET /api/v1/extensions c={:<2} {:8.1f}/s, floor {:8.1f}/s: {:.3f}", clients, rate, floor,
                            rate / floor));
            // The service prepares the two statements; so may pgbench.
            const double prepared = statements_rate(conninfo, floor_statements, clients, script, "prepared");
            say(fmt::format("  against pgbench preparing them too {:8.1f}/s: {:.3f}", prepared, rate / prepared));
        }
        // Each read against its own statements, in turns.
        for (int clients : {1, 32}) {
            say_read_against_floor(served, conninfo, "/api/v1/extensions", extensions_read.sent, clients, script);
            say_read_against_floor(served, conninfo, "/api/v1/calls?limit=50", calls_read.sent, clients, script);
        }
        say_read_against_floor(served, conninfo, "/api/v1", counts_read.sent, 1, script);
        say_read_against_floor(served, conninfo, "/api/plugin/state", state_read.sent, 1, script);
        for (const std::string& area : measured_areas()) say_screen_against_floor(served, conninfo, area, state->sounds, script);
        for (int clients : {1, 50}) say_read_against_floor(served, conninfo, callback, callback_asked.sent, clients, script);
    }

    // Where one request's time goes: the server's own floor (an answer that reads nothing, and one
    // that hands a SELECT 1 to the blocking pool and back), then the token's check, the list's
    // load, and the load with the answer written, each alone.
    {
        const auto answer_with = [&](int hand_overs) {
            web::Router router;
            router.group().get("/api/v1/extensions", [state, hand_overs](web::Request&) -> Task<web::Response> {
                for (int i = 0; i < hand_overs; ++i) {
                    auto done = co_await state->db->run([](pqxx::connection& c) { pqxx::nontransaction(c).exec("SELECT 1"); });
                    if (!done) throw std::runtime_error(done.error().text());
                }
                co_return web::Response::text(200, "x");
            });
            const Served served(std::move(router));
            return 1000.0 / served.rate("/api/v1/extensions", 1);
        };
        const double nothing_ms = answer_with(0);
        const double hand_over_ms = answer_with(1);
        say(fmt::format("c=1, an answer reading nothing {:.3f} ms; with one SELECT 1 on the pool {:.3f} ms", nothing_ms,
                        hand_over_ms));

        Result<web::Request> request =
            web::Request::make("GET", "/api/v1/extensions", {{"authorization", fmt::format("Bearer {}", token)}});
        if (!request) throw std::runtime_error(request.error().text());
        const auto step_ms = [](auto step) { return median_ms([&] { run_on_context(step); }, 200, 10); };
        const double check_ms = step_ms([&]() -> Task<> {
            auto plugin = co_await web::plugin_from_token(state, *request);
            if (!plugin || !*plugin) throw std::runtime_error("the token was not found");
        });
        const double load_ms = step_ms([&]() -> Task<> {
            Snapshot s = co_await load_snapshot_parts(*state, {.parts = {SnapshotPart::extensions}});
            if (s.endpoints.size() != static_cast<std::size_t>(extensions)) throw std::runtime_error("a short load");
        });
        const auto handler = api::list_read_handler("list_extensions");
        const double answer_ms = step_ms([&]() -> Task<> {
            web::Response response = co_await (*handler)(state, *request);
            if (response.status != 200) throw std::runtime_error("the list was not answered");
        });
        say(fmt::format("its steps alone: token {:.3f} ms, load {:.3f} ms, load and answer {:.3f} ms", check_ms, load_ms,
                        answer_ms));
    }

    // One whole load's statements: their texts, and the ones sent twice.
    testing::StatementTrace trace;
    auto whole_load = [&](AppState& on) {
        run_on_context([&]() -> Task<> {
            Snapshot s = co_await load_snapshot(on, SnapshotArea::everything, nlohmann::json::object(), std::nullopt);
            if (s.endpoints.size() != static_cast<std::size_t>(extensions)) throw std::runtime_error("a short load");
        });
    };
    {
        AppState traced;
        traced.db = testing::traced_client(conninfo, trace);
        traced.live = std::make_shared<SharedLiveStatus>();
        traced.sounds = traced.voicemail = traced.moves = state->sounds;
        whole_load(traced);
        traced.db.reset();
    }
    const auto load_statements = trace.take();
    // A statement of the call list's filter with no filter ends "AND true" and names calls "c":
    // written alike, it is the same statement as the week's own.
    std::map<std::string, int> texts;
    for (const auto& statement : load_statements.sent) {
        std::string text = std::regex_replace(statement.text, std::regex(R"(\s+)"), " ");
        text = std::regex_replace(text, std::regex(R"( AND true\b| c(?= )|\bc\.)"), "");
        ++texts[text];
    }
    int twice = 0;
    for (const auto& [text, times] : texts) twice += times > 1 ? times - 1 : 0;
    const int runs = n == 1 ? 20 : 5;
    const double load_ms = median_ms([&] { whole_load(*state); }, runs, 1);
    const double alone_ms = bench::statements_alone_ms(conninfo, load_statements.sent, runs);
    say(fmt::format("whole snapshot load {:8.1f} ms, its {} statements alone {:8.1f} ms: {:.2f}; texts sent twice: {}",
                    load_ms, load_statements.statements, alone_ms, load_ms / alone_ms, twice));

    // The render, and the whole apply against a fake manager peer.
    // The render of the small office takes a millisecond or two: it is repeated more often, and the
    // median taken. Its floor is copying the bytes it writes; the apply's floor is its three steps
    // timed alone: the dial plan's load, the render, and writing the files.
    const int render_runs = n == 1 ? 101 : 21;
    OfficeFigures figures;
    const asterisk::DialPlan environment = asterisk::empty_dial_plan(read_asterisk_db(), "bench-secret", false);
    asterisk::DialPlan plan;
    auto load_plan = [&] {
        run_on_context([&]() -> Task<> {
            auto loaded = co_await asterisk::load_dial_plan(*state->db, environment);
            if (!loaded) throw std::runtime_error(loaded.error().text());
            plan = std::move(loaded.value());
        });
    };
    const double plan_ms = median_ms(load_plan, runs, 1);
    figures.plan = plan;
    // The plan's statements, run alone: part of the apply's floor.
    testing::StatementTrace plan_trace;
    {
        const std::shared_ptr<DbClient> traced = testing::traced_client(conninfo, plan_trace);
        run_on_context([&]() -> Task<> {
            auto loaded = co_await asterisk::load_dial_plan(*traced, environment);
            if (!loaded) throw std::runtime_error(loaded.error().text());
        });
    }
    const double plan_statements_ms = bench::statements_alone_ms(conninfo, plan_trace.take().sent, runs);
    const std::vector<asterisk::ConfigFile> files = asterisk::render_asterisk_config(plan);
    for (const auto& file : files) figures.bytes += file.text.size();
    // The render's floor: into a text this program keeps from one rendering to the next. Beside it,
    // into memory freshly taken, which the system hands over page by page as it is first written.
    std::string room;
    const RenderCost reused = render_cost(
        render_runs, [&] { room = std::move(asterisk::render_asterisk_config(plan, std::move(room))[0].text); });
    const RenderCost fresh = render_cost(render_runs, [&] { static_cast<void>(asterisk::render_asterisk_config(plan)); });
    const double copy_ms = median_ms(
        [&] {
            std::string copy;
            copy.reserve(figures.bytes);
            for (const auto& file : files) copy += file.text;
            if (copy.size() != figures.bytes) throw std::runtime_error("a short copy");
        },
        render_runs, 3);
    std::filesystem::create_directories(scratch / "written");
    const double write_ms = median_ms([&] { write_durably(scratch / "written", files); }, runs, 1);
    quolix::testing::FakeManager peer;
    peer.on("Reload", quolix::testing::FakeManager::success());
    AppState applying;
    applying.db = state->db;
    applying.asterisk_config = (scratch / "applied").string();
    applying.ami = {peer.address(), peer.username(), peer.secret()};
    applying.dialplan_secret = "bench-secret";
    {
        bench::QuietStdout quiet;
        // Each apply as the first of a process into a folder of its own: every file written and every
        // module reloaded, as a change of everything would have it.
        int run = 0;
        figures.apply_ms = median_ms(
            [&] {
                asterisk::ApplyMemory memory;
                applying.asterisk_config = (scratch / "applied" / std::to_string(++run)).string();
                run_on_context([&]() -> Task<> {
                    if (auto why = co_await asterisk::apply_routing(applying, memory)) throw std::runtime_error(*why);
                });
            },
            runs, 1);
    }
    // As an apply renders: into the text that an apply before kept. Between two renders the files
    // go through write_and_reload into a folder that holds them already, which keeps the text as
    // it does in an apply, and writes and reloads nothing.
    RenderCost applied;
    {
        bench::QuietStdout quiet;
        const std::string steady = (scratch / "applied" / "steady").string();
        const asterisk::RenderedModules digests = asterisk::digest_modules(files, plan.endpoints);
        asterisk::ApplyMemory memory;
        std::vector<asterisk::ConfigFile> rendered = files;
        const auto hand_over = [&] {
            run_on_context([&]() -> Task<> {
                if (auto why = co_await asterisk::write_and_reload(steady, std::move(rendered), digests, applying.ami,
                                                                   memory)) {
                    throw std::runtime_error(*why);
                }
            });
        };
        // The first writes every file and reloads every module.
        hand_over();
        applied = render_cost(render_runs, [&] { rendered = asterisk::render_into_kept_room(plan); }, hand_over);
    }
    figures.render_ms = applied.ms;
    say(fmt::format("render {:8.2f} ms for {} bytes, copying them {:6.2f} ms: {:.1f}", figures.render_ms,
                    figures.bytes, copy_ms, figures.render_ms / copy_ms));
    say(fmt::format("render as an apply renders {:.2f} ms, {:.0f} pages first handed; floor, into a kept text {:.2f} "
                    "ms, {:.0f} pages: x{:.2f}",
                    applied.ms, applied.faults, reused.ms, reused.faults, applied.ms / reused.ms));
    say(fmt::format("render into fresh memory {:.2f} ms, {:.0f} pages first handed: x{:.2f} the floor", fresh.ms,
                    fresh.faults, fresh.ms / reused.ms));
    const double steps_ms = plan_ms + figures.render_ms + write_ms;
    say(fmt::format("whole apply {:8.1f} ms, its load {:.1f} + render {:.1f} + write {:.1f} alone {:.1f} ms: {:.2f}",
                    figures.apply_ms, plan_ms, figures.render_ms, write_ms, steps_ms, figures.apply_ms / steps_ms));
    // The floor: the plan's statements and writing the same bytes flushed and renamed.
    const double floor_ms = plan_statements_ms + write_ms;
    say(fmt::format("whole apply {:8.1f} ms, floor {:.1f} ms (statements {:.1f} + writing {:.1f}): x{:.2f} (aim: at most x1.5)",
                    figures.apply_ms, floor_ms, plan_statements_ms, write_ms, figures.apply_ms / floor_ms));
    say_user_add_beside_presses(conninfo, scratch, n, figures.apply_ms);
    return figures;
}

void run(const std::string& conninfo, const std::string& name) {
    // The service's own settings, so that its work is timed as it runs there.
    prepare_process();
    const bench::Scratch scratch{std::filesystem::temp_directory_path() / name};
    std::filesystem::create_directories(scratch.path / "folders");
    const bool screen_only = std::getenv("QUOLIX_BENCH_SCREEN_ONLY") != nullptr;
    const OfficeFigures small = screen_only ? OfficeFigures{} : measure_office(conninfo, name, 1, scratch.path);
    if (std::getenv("QUOLIX_BENCH_SMALL_ONLY") != nullptr) return;
    // The large office in a database of its own beside this one.
    OfficeFigures large;
    bench::with_database_beside(conninfo, name + "_large", [&](const std::string& large_conninfo) {
        large = measure_office(large_conninfo, name + "_large", 10, scratch.path);
    });
    if (screen_only) return;
    const double bytes = static_cast<double>(large.bytes) / static_cast<double>(small.bytes);
    std::cout << "3,000 against 300 extensions\n";
    say(fmt::format("bytes x{:.1f}; render x{:.1f} (aim: at most x12)", bytes, large.render_ms / small.render_ms));
    // The same, the two renders taking turns, so that a machine busy for a while slows both alike.
    std::vector<double> small_ms;
    std::vector<double> large_ms;
    // Each office's render goes into the text of its last, as an apply's does.
    const auto render_ms = [](const asterisk::DialPlan& plan, std::string& room) {
        const auto start = Clock::now();
        room = std::move(asterisk::render_asterisk_config(plan, std::move(room))[0].text);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::string small_room;
    std::string large_room;
    for (int i = 0; i < 43; ++i) {
        for (int j = 0; j < 10; ++j) small_ms.push_back(render_ms(small.plan, small_room));
        large_ms.push_back(render_ms(large.plan, large_room));
    }
    // The first rounds warm up.
    small_ms.erase(small_ms.begin(), small_ms.begin() + 30);
    large_ms.erase(large_ms.begin(), large_ms.begin() + 3);
    say(fmt::format("render taking turns x{:.1f}", bench::median_of(large_ms) / bench::median_of(small_ms)));
    say(fmt::format("whole apply x{:.1f} (aim: at most x11), {:.0f} ms at 3,000 (aim: at most 300 ms)",
                    large.apply_ms / small.apply_ms, large.apply_ms));
}

}  // namespace

int main(int argc, char** argv) { return quolix::bench::run_bench(argc, argv, "office_reads_bench", run); }
