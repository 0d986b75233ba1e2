// What the dial plan's call-back request costs while many callers wait for a call back, with the
// index that finds an open call back by its queue and number, and without it. The installation of
// bench_seed.hpp has had 200,000 call backs over the years and holds 10,000 open (a day when
// nobody took the queues' calls); the request asks again for a number that waits already, so the
// check finds it and nothing is written. Prints the request's median time and the plan PostgreSQL
// makes for the check, first on the schema as the migrations leave it, then with
// callbacks_open_by_number dropped: the ratio of the two is what the index is worth. Needs the
// cluster named by QUOLIX_TEST_DB (or the first argument).
//
//   QUOLIX_TEST_DB="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/callback_check_bench

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <pqxx/pqxx>

#include "bench_database.hpp"
#include "bench_seed.hpp"
#include "bench_timing.hpp"
#include "core/app_state.hpp"
#include "support/statement_trace.hpp"
#include "web/callback_requests.hpp"

namespace {

using namespace quolix;

constexpr const char* callbacks_sql = R"sql(
INSERT INTO callbacks (queue, number, asked_at, attempts, last_try, done_at, outcome)
SELECT (7001 + i % 100)::text, '0301' || i, now() - i * interval '10 minutes', 3,
       now() - i * interval '10 minutes' + interval '2 hours', now() - i * interval '10 minutes' + interval '2 hours',
       'given up'
FROM generate_series(1, 200000) AS i;
INSERT INTO callbacks (queue, number) SELECT (7001 + i % 100)::text, '0302' || i FROM generate_series(1, 10000) AS i;
ANALYZE callbacks;
)sql";

// A caller of queue 7001 whose call back is open already.
constexpr const char* asked_again = "/callback?queue=7001&number=03021000";
constexpr const char* dropped_index = "callbacks_open_by_number";
constexpr int runs = 400;

// The request through the handler, which must answer "ok": the median in milliseconds.
double request_ms(const std::shared_ptr<AppState>& state) {
    const web::Handler handler = web::take_callback_request(state);
    // The handler says every request on standard output.
    bench::QuietStdout quiet;
    return bench::median_ms(
        [&] {
            bench::run_on_context([&]() -> Task<> {
                Result<web::Request> request = web::Request::make("GET", asked_again);
                if (!request) throw std::runtime_error(request.error().text());
                web::Response response = co_await handler(*request);
                if (response.body != "ok") throw std::runtime_error("the call back was not taken: " + response.body);
            });
        },
        runs, 20);
}

// The check's statement as the request sends it, taken from libpq's trace of one request.
testing::StatementTrace::Statement check_statement(const std::string& conninfo) {
    testing::StatementTrace trace;
    auto state = std::make_shared<AppState>();
    state->db = testing::traced_client(conninfo, trace);
    {
        bench::QuietStdout quiet;
        bench::run_on_context([&]() -> Task<> {
            Result<web::Request> request = web::Request::make("GET", asked_again);
            if (!request) throw std::runtime_error(request.error().text());
            static_cast<void>(co_await web::take_callback_request(state)(*request));
        });
    }
    state->db.reset();
    for (auto& statement : trace.take().sent) {
        if (statement.text.starts_with("INSERT INTO callbacks")) return statement;
    }
    throw std::runtime_error("the request sent no check");
}

// The plan PostgreSQL makes for the check, one line each, indented.
std::string check_plan(const std::string& conninfo, const testing::StatementTrace::Statement& check) {
    pqxx::connection connection(conninfo);
    pqxx::nontransaction work(connection);
    std::string plan;
    for (const auto& row : work.exec_params("EXPLAIN " + check.text, pqxx::prepare::make_dynamic_params(check.parameters))) {
        plan += "    " + row[0].as<std::string>() + "\n";
    }
    return plan;
}

void run(const std::string& conninfo, const std::string&) {
    auto state = std::make_shared<AppState>();
    bench::seed_sizeable_installation(conninfo, *state);
    {
        pqxx::connection connection(conninfo);
        pqxx::nontransaction(connection).exec(callbacks_sql);
    }
    const auto check = check_statement(conninfo);

    const double indexed_ms = request_ms(state);
    std::cout << fmt::format("call-back request on the schema as migrated, 10,000 of 210,000 call backs open: {:.3f} "
                             "ms; the check's plan:\n{}",
                             indexed_ms, check_plan(conninfo, check));
    {
        pqxx::connection connection(conninfo);
        pqxx::nontransaction work(connection);
        work.exec("DROP INDEX IF EXISTS " + work.quote_name(dropped_index));
    }
    const double dropped_ms = request_ms(state);
    std::cout << fmt::format("the same without {}: {:.3f} ms, x{:.1f} the first; the check's plan:\n{}",
                             dropped_index, dropped_ms, dropped_ms / indexed_ms, check_plan(conninfo, check));
}

}  // namespace

int main(int argc, char** argv) { return quolix::bench::run_bench(argc, argv, "callback_check_bench", run); }
