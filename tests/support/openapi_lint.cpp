#include "support/openapi_lint.hpp"

#include <filesystem>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace quolix::testing {

LintResult lint_openapi(const nlohmann::ordered_json& document) {
    const std::filesystem::path tools = std::filesystem::path(quolix_source_dir()) / "tools" / "openapi";
    if (!std::filesystem::exists(tools / "node_modules" / ".bin" / "redocly")) {
        return {.passed = false, .output = "the validator is not installed in " + tools.string() + ": run scripts/setup"};
    }
    TempDir scratch;
    const std::filesystem::path file = scratch.write("openapi.json", document.dump(2));
    const ProcessResult run = run_process(
        {"/bin/sh", "-c", "cd \"$1\" && exec npx --no-install redocly lint --config redocly.yaml \"$2\"", "sh",
         tools.string(), file.string()},
        {{"REDOCLY_TELEMETRY", "off"}, {"NO_UPDATE_NOTIFIER", "1"}, {"npm_config_update_notifier", "false"}});
    return {.passed = run.status == 0 && !run.timed_out, .output = run.out + run.err};
}

}  // namespace quolix::testing
