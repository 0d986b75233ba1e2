#pragma once
// What the action tests share: pressing one action through decide as a door would, and reading
// one value back from the database.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include "actions/decide.hpp"
#include "support/run_task.hpp"
#include "support/test_database.hpp"

namespace quolix::testing {

// Runs `action` with its arguments through decide and gives the outcome.
inline ActionOutcome decide_now(AppState& state, const std::string& action, nlohmann::json arguments,
                                Language language = Language::english, bool administrator = true,
                                std::string actor = "") {
    ActionRequest request{.request = {{"action", action}, {"arguments", std::move(arguments)}},
                          .actor = std::move(actor),
                          .administrator = administrator,
                          .language = language};
    std::optional<ActionOutcome> outcome;
    run_task([&]() -> Task<> { outcome = co_await decide(state, request); });
    return std::move(*outcome);
}

// The first column of the query's first row as text; "(null)" for null, "(none)" for no row.
inline std::string first_value(const TestDatabase& database, const std::string& sql) {
    pqxx::connection connection(database.conninfo());
    pqxx::nontransaction work(connection);
    auto rows = work.exec(sql);
    if (rows.empty()) return "(none)";
    return rows[0][0].is_null() ? "(null)" : rows[0][0].as<std::string>();
}

}  // namespace quolix::testing
