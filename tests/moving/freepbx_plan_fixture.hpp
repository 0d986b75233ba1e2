#pragma once
// The FreePBX reader's whole plan for a dump written as text, to compare whole.

#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "moving/freepbx_reader.hpp"
#include "moving/plan_json.hpp"
#include "moving/sql_dump.hpp"
#include "plan_choices.hpp"

namespace quolix::moving {

// The plan of the dump as plan.json keeps it, its values fitted as move.plan fits them; "null"
// when the reader refused.
inline nlohmann::json read_dump_plan(std::string_view dump_text, std::string_view custom_text = "") {
    const SqlDump dump = read_sql_dump(dump_text);
    Result<Plan> plan = read_freepbx_tables(dump, custom_text);
    if (!plan) return nullptr;
    fit_plan_values(*plan);
    expect_own_choices_pass(*plan);
    return plan_to_json(*plan);
}

// One step as plan.json writes it.
inline nlohmann::json plan_step(std::string_view action, std::string_view what, nlohmann::json arguments) {
    return {{"action", action}, {"arguments", std::move(arguments)}, {"what", what}};
}

// A plan of these steps and notes, without recordings.
inline nlohmann::json plan_of(nlohmann::json steps, std::vector<std::string> skipped) {
    return {{"skipped", std::move(skipped)}, {"sounds", nlohmann::json::array()}, {"steps", std::move(steps)}};
}

}  // namespace quolix::moving
