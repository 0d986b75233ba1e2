// How long applying the routing takes on a sizeable installation: 1,000 extensions, 100 queues
// with ten agents each, 50 ring groups, 20 menus, 12 days off and 200 inbound numbers, with
// outbound routes. Makes a database of its own in the cluster named by QUOLIX_TEST_DB (or the
// first argument) and times, over many runs, loading the DialPlan on the service's pool against
// its statements (as libpq's trace shows them) run again alone on an open connection, rendering
// it, writing the files into a scratch folder, and the whole apply against a fake manager peer on
// loopback. It prints each median, the ratios, and the load's statements at 100 and at 10 queues,
// then drops the database.
//
//   QUOLIX_TEST_DB="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/apply_routing_bench

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <pqxx/pqxx>

#include "asterisk/apply_routing.hpp"
#include "asterisk/config_set.hpp"
#include "asterisk/routing_data.hpp"
#include "bench_database.hpp"
#include "bench_statements.hpp"
#include "bench_timing.hpp"
#include "core/db_route.hpp"
#include "support/fake_manager.hpp"
#include "support/statement_trace.hpp"

namespace {

using namespace quolix;
using bench::median_ms;
using bench::run_on_context;

constexpr int measured_runs = 40;

constexpr const char* seed_sql = R"sql(
INSERT INTO endpoints (extension, display_name, secret, record_calls, outbound_caller)
SELECT (1000 + i)::text, 'Extension ' || i, 'secret' || i, CASE WHEN i % 7 = 0 THEN 'all' ELSE '' END,
       CASE WHEN i % 5 = 0 THEN '0301234' || i ELSE '' END
FROM generate_series(1, 1000) AS i;
INSERT INTO trunks (name, host, username, secret) VALUES ('main', 'sip.example.org', 'u', 's'), ('spare', 'h', 'u', 's');
INSERT INTO outbound_routes (pattern, trunk_name, fallback_trunks, position)
VALUES ('_0X.', 'main', 'spare', 10), ('_11[02]', 'main', '', 1), ('_00X.', 'spare', '', 20), ('_1XX', 'main', '', 30);
INSERT INTO schedules (name, hours) SELECT 'Schedule ' || i, '08:00-17:00,mon-fri,*,*' FROM generate_series(1, 10) AS i;
INSERT INTO inbound_routes (did, target, schedule)
SELECT '0301' || lpad(i::text, 3, '0'), (1000 + i)::text, CASE WHEN i % 4 = 0 THEN 'Schedule ' || (i % 10 + 1) ELSE 'Standard' END
FROM generate_series(1, 200) AS i;
INSERT INTO ring_groups (number, label) SELECT (600 + i)::text, 'Group ' || i FROM generate_series(1, 50) AS i;
INSERT INTO ring_group_members (group_number, extension, position)
SELECT (600 + g)::text, (1000 + (g * 10 + m) % 1000 + 1)::text, m FROM generate_series(1, 50) AS g, generate_series(0, 7) AS m;
INSERT INTO call_queues (number, label, service_seconds) SELECT (7000 + i)::text, 'Queue ' || i, 20 FROM generate_series(1, 100) AS i;
INSERT INTO call_queue_members (queue_number, extension, position, signed_in, paused)
SELECT (7000 + q)::text, (1000 + (q * 10 + m) % 1000 + 1)::text, m, m % 4 <> 0, m % 5 = 0
FROM generate_series(1, 100) AS q, generate_series(0, 9) AS m;
INSERT INTO menus (number, label, announcement) SELECT (800 + i)::text, 'Menu ' || i, 'welcome' FROM generate_series(1, 20) AS i;
INSERT INTO menu_choices (menu_number, digit, target)
SELECT (800 + i)::text, d::text, (7000 + i)::text FROM generate_series(1, 20) AS i, generate_series(1, 5) AS d;
INSERT INTO holidays (name, spec) SELECT 'Holiday ' || i, '*,*,' || i || ',dec' FROM generate_series(1, 12) AS i;
ANALYZE;
)sql";

// The statements of one load, as a pool of one traced connection sent them.
testing::StatementTrace::Taken trace_a_load(const std::string& conninfo, const asterisk::DialPlan& environment) {
    testing::StatementTrace trace;
    std::shared_ptr<DbClient> db = testing::traced_client(conninfo, trace);
    run_on_context([&]() -> Task<> {
        auto loaded = co_await asterisk::load_dial_plan(*db, environment);
        if (!loaded) throw std::runtime_error(loaded.error().text());
    });
    db.reset();
    return trace.take();
}

void measure(const std::string& conninfo, const std::filesystem::path& scratch) {
    const asterisk::DialPlan environment = asterisk::empty_dial_plan(read_asterisk_db(), "bench-secret", false);
    auto connected = DbClient::connect(conninfo);
    if (!connected) throw std::runtime_error(connected.error().text());
    DbClient& db = **connected;
    auto load = [&] {
        asterisk::DialPlan plan;
        run_on_context([&]() -> Task<> {
            auto loaded = co_await asterisk::load_dial_plan(db, environment);
            if (!loaded) throw std::runtime_error(loaded.error().text());
            plan = std::move(loaded.value());
        });
        return plan;
    };
    const asterisk::DialPlan plan = load();
    if (plan.endpoints.size() != 1000) throw std::runtime_error(fmt::format("the plan held {} extensions", plan.endpoints.size()));
    const std::vector<asterisk::ConfigFile> files = asterisk::render_asterisk_config(plan);
    std::size_t bytes = 0;
    for (const auto& file : files) bytes += file.text.size();

    quolix::testing::FakeManager peer;
    peer.on("Reload", quolix::testing::FakeManager::success());
    AppState state;
    state.db = *connected;
    state.asterisk_config = (scratch / "applied").string();
    state.ami = {peer.address(), peer.username(), peer.secret()};
    state.dialplan_secret = "bench-secret";

    const double load_ms = median_ms([&] { (void)load(); });
    const testing::StatementTrace::Taken traced = trace_a_load(conninfo, environment);
    const double alone_ms = bench::statements_alone_ms(conninfo, traced.sent);
    const double render_ms = median_ms([&] { (void)asterisk::render_asterisk_config(plan); });
    const double write_ms = median_ms([&] {
        if (auto failed = asterisk::write_config_set(scratch / "written", files)) throw std::runtime_error(failed->error);
    });
    double apply_ms = 0;
    {
        bench::QuietStdout quiet;
        // Each apply as the first of a process into a folder of its own: every file written and every
        // module reloaded, as a change of everything would have it.
        int run = 0;
        apply_ms = median_ms([&] {
            asterisk::ApplyMemory memory;
            state.asterisk_config = (scratch / "applied" / std::to_string(++run)).string();
            run_on_context([&]() -> Task<> {
                if (auto why = co_await asterisk::apply_routing(state, memory)) throw std::runtime_error(*why);
            });
        });
    }
    // The same load with a tenth of the queues and groups: the statements must stay as many.
    {
        pqxx::connection connection(conninfo);
        pqxx::nontransaction work(connection);
        work.exec("DELETE FROM call_queues WHERE number::int > 7010; DELETE FROM ring_groups WHERE number::int > 605");
    }
    const testing::StatementTrace::Taken fewer = trace_a_load(conninfo, environment);

    std::cout << fmt::format(
        "apply routing: 1000 extensions, 100 queues, 50 groups, 20 menus, 200 inbound numbers; {} files of {} bytes; "
        "median of {} runs\n",
        files.size(), bytes, measured_runs);
    std::cout << fmt::format("  {:<34} {:8.2f} ms\n", "load the DialPlan (service's pool)", load_ms);
    std::cout << fmt::format("  {:<34} {:8.2f} ms  (the floor)\n", "its statements alone", alone_ms);
    std::cout << fmt::format("  {:<34} {:8.2f} ms\n", "render the files", render_ms);
    std::cout << fmt::format("  {:<34} {:8.2f} ms\n", "write the files", write_ms);
    std::cout << fmt::format("  {:<34} {:8.2f} ms\n", "whole apply (fake manager)", apply_ms);
    std::cout << fmt::format("  load / its statements alone: {:.2f}x (aim: at most 1.5x)\n", load_ms / alone_ms);
    std::cout << fmt::format("  whole apply / load alone: {:.2f}x\n", apply_ms / load_ms);
    std::cout << fmt::format("  statements per load: {} at 100 queues and 50 groups, {} at 10 queues and 5 groups{}\n",
                             traced.statements, fewer.statements, traced.statements == fewer.statements ? "" : "  UNEQUAL");
}

void run(const std::string& conninfo, const std::string& name) {
    {
        pqxx::connection connection(conninfo);
        pqxx::nontransaction work(connection);
        work.exec(seed_sql);
    }
    ::setenv("QUOLIX_DB", conninfo.c_str(), 1);
    const bench::Scratch scratch{std::filesystem::temp_directory_path() / name};
    measure(conninfo, scratch.path);
}

}  // namespace

int main(int argc, char** argv) { return quolix::bench::run_bench(argc, argv, "apply_routing_bench", run); }
