// The service's apply: the emergency warning, two applies at the same moment, and the trunks'
// registrations reloaded through the same applier. The apply's failures are in the web tests,
// through decide and through POST /api/apply.

#include "asterisk/apply_routing.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "support/applying_state.hpp"
#include "support/run_task.hpp"

namespace quolix::asterisk {
namespace {

using quolix::testing::applied_file_names;
using quolix::testing::ApplyingState;
using quolix::testing::read_file;
using quolix::testing::run_task;

std::optional<std::string> apply(AppState& state) {
    std::optional<std::string> why;
    run_task([&]() -> Task<> { why = co_await state.applier->apply_routing(state); });
    return why;
}

struct WarningStep {
    const char* name;
    const char* sql;  // run before the apply, on top of the steps before it
    std::string warning;
};

TEST(ApplyRouting, WarnsOfEmergencyNumbersOnlyWhenATrunkCouldCallThem) {
    ApplyingState a;
    const std::string none;
    const WarningStep steps[] = {
        {"no trunk and no route", "SELECT 1", none},
        {"a trunk that is off", "INSERT INTO trunks (name, host, username, secret, is_active) VALUES ('main', 'h', 'u', 's', false)",
         none},
        {"an active trunk and no route", "UPDATE trunks SET is_active = true",
         "WARNING   no outbound route carries 110, 112: this installation cannot call them\n"},
        {"a route of 112 alone", "INSERT INTO outbound_routes (pattern, trunk_name) VALUES ('112', 'main')",
         "WARNING   no outbound route carries 110: this installation cannot call them\n"},
        {"a route that carries both", "INSERT INTO outbound_routes (pattern, trunk_name) VALUES ('_11[02]', 'main')", none},
    };
    for (const auto& step : steps) {
        a.t.database.execute(step.sql);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        auto why = apply(*a.t.state);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(why, std::nullopt) << step.name << ": the warning does not stop the apply";
        EXPECT_EQ(out, "applied  the routing is live\n") << step.name;
        EXPECT_EQ(err, step.warning) << step.name;
    }
    EXPECT_EQ(a.t.state->applies.load(), 5u);
}

// An endpoint added after Asterisk started is followed only once the SIP module reloads; without
// that its registered phone stays "Unavailable" and every queue it is in turns callers away.
TEST(ApplyRouting, ReloadsTheDialPlanVoicemailAndSipModulesInOneSession) {
    ApplyingState a;
    EXPECT_EQ(apply(*a.t.state), std::nullopt);
    EXPECT_EQ(a.peer.received_text(0), quolix::testing::applied_session_text);
}

// Files of one rendering, each large enough that two writers of one file would interleave.
std::vector<ConfigFile> rendering(char letter) {
    std::vector<ConfigFile> files;
    for (const auto& name : applied_file_names) files.push_back({name, std::string(1 << 20, letter) + name});
    return files;
}

TEST(ApplyRouting, TwoAppliesAtOnceLeaveOneWholeRendering) {
    ApplyingState a;
    const auto first = rendering('a');
    const auto second = rendering('b');
    for (int round = 0; round < 5; ++round) {
        auto write = [&](const std::vector<ConfigFile>& files) {
            std::optional<std::string> why;
            run_task([&]() -> Task<> { why = co_await write_and_reload(a.directory().string(), files, a.t.state->ami); });
            EXPECT_EQ(why, std::nullopt) << why.value_or("");
        };
        std::thread one([&] { write(first); });
        std::thread two([&] { write(second); });
        one.join();
        two.join();

        const std::string text = read_file(a.directory() / "extensions.conf");
        const auto& winner = text == first[0].text ? first : second;
        for (const auto& file : winner) {
            EXPECT_EQ(read_file(a.directory() / file.name), file.text)
                << "round " << round << ": " << file.name << " is not of the same rendering as extensions.conf";
        }
    }
}

TEST(ApplyRouting, ReloadsTheRegistrationsInASessionOfTheirOwn) {
    ApplyingState a;
    auto& applier = *a.t.state->applier;
    std::optional<std::string> why;
    run_task([&]() -> Task<> { why = co_await applier.reload_registrations(*a.t.state); });
    EXPECT_EQ(why, std::nullopt);
    EXPECT_EQ(a.peer.wait_for_request("Reload").get("Module"), "res_pjsip_outbound_registration");
    EXPECT_EQ(a.t.state->applies.load(), 0u) << "reloading registrations is not an apply";

    a.peer.on("Reload", quolix::testing::FakeManager::error("No such module"));
    run_task([&]() -> Task<> { why = co_await applier.reload_registrations(*a.t.state); });
    EXPECT_EQ(why, "asterisk refused to reload res_pjsip_outbound_registration: Message: No such module");
}

}  // namespace
}  // namespace quolix::asterisk
