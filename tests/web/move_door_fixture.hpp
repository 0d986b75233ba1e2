#pragma once
// A plugin that may act pressing the move actions through POST /api/plugin/action, on a state
// with moves and sounds folders of its own, and a look into the test database afterwards; and the
// same with the service's own applier, for a look into the dial plan Asterisk is given.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include "core/text.hpp"
#include "support/applying_state.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"
#include "support/test_state.hpp"
#include "web/guards.hpp"
#include "web/plugin_doors.hpp"

namespace quolix::web::testing_moves {

class MovePresser {
public:
    MovePresser() {
        t.state->moves = moves().string();
        t.state->sounds = (folder.path() / "sounds").string();
    }

    std::filesystem::path moves() const { return folder.path() / "moves"; }

    // The action's answer; the door must say it performed it.
    nlohmann::json press(const std::string& action, nlohmann::json arguments = nlohmann::json::object()) {
        auto request = Request::make("POST", "/api/plugin/action", {{"Content-Type", "application/json"}});
        EXPECT_TRUE(request);
        request->set_body(nlohmann::json({{"action", action}, {"arguments", std::move(arguments)}}).dump());
        request->attach(Plugin{"crm", {"act"}});
        Response response;
        ::testing::internal::CaptureStdout();
        quolix::testing::run_task([&]() -> Task<> { response = co_await door(*request); });
        EXPECT_EQ(lines_of(::testing::internal::GetCapturedStdout()),
                  lines_of("plugin    crm performed " + action + "\n" + printed_too(action)));
        EXPECT_EQ(response.status, 200u) << response.body;
        return nlohmann::json::parse(response.body);
    }

    // The one text a query of the test database gives.
    std::string stored(const std::string& query) {
        pqxx::connection connection(t.database.conninfo());
        pqxx::nontransaction work(connection);
        return work.exec1(query)[0].as<std::string>();
    }

    // The lines of a text, sorted: the applier's lines and the door's come from different threads.
    static std::vector<std::string> lines_of(const std::string& text) {
        std::vector<std::string> lines = split(text, '\n');
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // What the applier writes on standard output beside the door's line: the fake one, nothing.
    std::function<std::string(const std::string& action)> printed_too = [](const std::string&) {
        return std::string();
    };

    quolix::testing::TestState t;
    quolix::testing::TempDir folder;
    Handler door = press_plugin_action(t.state);
};

// The presser with the service's own applier: the routing is loaded from the test database,
// written into a folder of the test's own and reloaded through a fake manager.
class AppliedForReal : public MovePresser {
public:
    AppliedForReal() {
        quolix::testing::use_own_applier(t, folder.path() / "asterisk", peer, env);
        printed_too = [](const std::string& action) {
            return std::string(action == "move.apply" ? "applied  the routing is live\n" : "");
        };
    }

    // Carries the planned move over, which must leave nothing refused, and gives the dial plan
    // Asterisk was given.
    std::string carry_over_planned() {
        const nlohmann::json carried = press("move.apply");
        EXPECT_EQ(carried["refused"], false) << carried.dump();
        const nlohmann::json report = nlohmann::json::parse(quolix::testing::read_file(moves() / "report.json"));
        EXPECT_EQ(report["refused"], nlohmann::json::array()) << report.dump(1);
        return quolix::testing::read_file(folder.path() / "asterisk" / "extensions.conf");
    }

private:
    quolix::testing::FakeManager peer;
    quolix::testing::ScopedEnv env;
};

}  // namespace quolix::web::testing_moves
