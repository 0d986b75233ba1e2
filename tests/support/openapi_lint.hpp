#pragma once
// Runs the pinned OpenAPI validator (tools/openapi, installed by scripts/setup) over a document.

#include <string>

#include <nlohmann/json.hpp>

namespace quolix::testing {

struct LintResult {
    bool passed = false;  // the validator ran and found no error (warnings may stand)
    std::string output;   // what it said, or why it could not run
};

// Writes the document to a temporary file and lints it with tools/openapi/redocly.yaml.
LintResult lint_openapi(const nlohmann::ordered_json& document);

}  // namespace quolix::testing
