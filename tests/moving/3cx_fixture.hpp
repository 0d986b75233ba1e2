#pragma once
// Small 3CX configurations written inline, read through the whole reader, and the plan they should
// give, written as lists of steps and notes.

#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "moving/3cx_reader.hpp"
#include "plan_choices.hpp"
#include "snapshot/move.hpp"

namespace quolix {

// Steps print as their action, shown text and arguments when a comparison fails.
inline void PrintTo(const Step& step, std::ostream* out) {
    *out << step.action << " \"" << step.what << "\" " << step.arguments.dump();
}

}  // namespace quolix

namespace quolix::moving::test_3cx {

// The day the tests read on: the middle of 2026, so that days off earlier in 2026 are past.
inline constexpr std::chrono::year_month_day test_day{std::chrono::year{2026}, std::chrono::month{6}, std::chrono::day{15}};

// The note of a configuration without office hours, which ends every plan of one.
inline const std::string open_at_all_hours =
    "the office was open at all hours; here the Standard schedule keeps its hours until they are set";

// A configuration with one tenant holding `tenant`; `root` stands beside the tenants.
inline std::string configuration(const std::string& tenant, const std::string& root = "") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<PhoneSystem>" + root + "<Tenants><Tenant>" + tenant +
           "</Tenant></Tenants></PhoneSystem>";
}

// The plan of a configuration that must be read, as move.plan keeps it: its values fitted.
inline Plan read_plan(const std::string& text, const std::vector<std::string>& members = {}) {
    auto plan = read_3cx_configuration(text, members, test_day);
    if (!plan) throw std::runtime_error("refused: " + plan.error().text());
    fit_plan_values(*plan);
    expect_own_choices_pass(*plan);
    return std::move(plan).value();
}

inline Step step(std::string what, std::string action, nlohmann::json arguments) {
    return Step{std::move(what), std::move(action), std::move(arguments)};
}

}  // namespace quolix::moving::test_3cx
