// The service's apply: the emergency warning, two applies at the same moment, and the trunks'
// registrations reloaded through the same applier, and a pool whose connection was lost. The
// apply's other failures are in the web tests, through decide and through POST /api/apply.

#include "asterisk/apply_routing.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/db.hpp"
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

// An apply whose lines are not of interest.
std::optional<std::string> apply_quietly(AppState& state) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    auto why = apply(state);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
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

// The identity of each file in the directory: a file written again is a new file renamed over the
// name, so its inode changes even where its bytes do not.
std::map<std::string, ino_t> inodes_in(const std::filesystem::path& directory) {
    std::map<std::string, ino_t> out;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) == 0) out[entry.path().filename().string()] = status.st_ino;
    }
    return out;
}

// The field `field` of each `action` the peer was asked for after the first `from` requests, in order.
std::vector<std::string> asked_after(const quolix::testing::FakeManager& peer, std::size_t from,
                                     std::string_view action, std::string_view field) {
    std::vector<std::string> out;
    const auto requests = peer.requests();
    for (std::size_t i = from; i < requests.size(); ++i) {
        if (requests[i].action() == action) out.push_back(requests[i].get(field));
    }
    return out;
}

// The modules the peer was asked to reload, and the commands it was asked to run.
std::vector<std::string> reloads_after(const quolix::testing::FakeManager& peer, std::size_t from) {
    return asked_after(peer, from, "Reload", "Module");
}
std::vector<std::string> commands_after(const quolix::testing::FakeManager& peer, std::size_t from) {
    return asked_after(peer, from, "Command", "Command");
}

using Names = std::vector<std::string>;
const Names every_module = {"pbx_config", "app_voicemail", "res_pjsip"};

struct ChangeStep {
    const char* name;
    std::function<void(ApplyingState&)> change;  // made before the apply, on top of the steps before it
    Names reloaded;                               // in order
    Names written;                                // sorted
    Names commands = {};                          // in order
};

// An apply writes only the files whose bytes changed and reloads only the modules that read them:
// a reload of the SIP module takes seconds in a large office, and none of its files changes with
// a ring group. The SIP module follows the extensions there are when it reloads; one added since
// is synchronised on its own, before the other reloads, rather than by a reload; one removed needs
// nothing (Asterisk finds it no more). What the modules took up, and the extensions followed,
// outlive the process: the first apply of the next one reloads only what changed, unless the
// settings lost it (as a restore leaves them).
TEST(ApplyRouting, WritesAndReloadsOnlyWhatChanged) {
    ApplyingState a;
    const auto sql = [](const char* statement) { return [statement](ApplyingState& s) { s.t.database.execute(statement); }; };
    const ChangeStep steps[] = {
        {"the first apply of the process", [](ApplyingState&) {}, every_module, applied_file_names},
        {"nothing changed", [](ApplyingState&) {}, {}, {}},
        {"a ring group added", sql("INSERT INTO ring_groups (number, label) VALUES ('600', 'Sales')"), {"pbx_config"},
         {"extensions.conf"}},
        {"an extension added", sql("INSERT INTO endpoints (extension, display_name, secret) VALUES ('21', 'Ann', 's')"),
         {"pbx_config", "app_voicemail"}, {"extensions.conf", "voicemail.conf"}, {"pjsip reload qualify endpoint 21"}},
        {"an extension renamed", sql("UPDATE endpoints SET display_name = 'Anna' WHERE extension = '21'"),
         {"app_voicemail"}, {"voicemail.conf"}},
        {"the dial plan changed by hand",
         [](ApplyingState& s) { s.folder.write("asterisk/extensions.conf", "; Written by quolix. Changes here are overwritten.\n; edited\n"); },
         {"pbx_config"}, {"extensions.conf"}},
        {"an extension removed", sql("DELETE FROM endpoints WHERE extension = '21'"), {"pbx_config", "app_voicemail"},
         {"extensions.conf", "voicemail.conf"}},
        {"the service started again", [](ApplyingState& s) { s.t.state->applier = std::make_shared<AsteriskApplier>(); },
         {}, {}},
        {"a ring group added after the start", sql("INSERT INTO ring_groups (number, label) VALUES ('601', 'Support')"),
         {"pbx_config"}, {"extensions.conf"}},
        {"an extension added after the start",
         sql("INSERT INTO endpoints (extension, display_name, secret) VALUES ('22', 'Ben', 's')"),
         {"pbx_config", "app_voicemail"}, {"extensions.conf", "voicemail.conf"}, {"pjsip reload qualify endpoint 22"}},
        {"the new extension renamed", sql("UPDATE endpoints SET display_name = 'Benno' WHERE extension = '22'"),
         {"app_voicemail"}, {"voicemail.conf"}},
        {"many extensions added at once",
         sql("INSERT INTO endpoints (extension, display_name, secret) SELECT (100 + i)::text, 'Many', 's' "
             "FROM generate_series(1, 51) AS i"),
         every_module, {"extensions.conf", "voicemail.conf"}},
        {"one more after them", sql("INSERT INTO endpoints (extension, display_name, secret) VALUES ('23', 'Cem', 's')"),
         {"pbx_config", "app_voicemail"}, {"extensions.conf", "voicemail.conf"}, {"pjsip reload qualify endpoint 23"}},
        {"started again with what was taken lost",
         [](ApplyingState& s) {
             s.t.database.execute("DELETE FROM settings WHERE key = 'asterisk_taken_up'");
             s.t.state->applier = std::make_shared<AsteriskApplier>();
         },
         every_module, {}},
    };
    for (const auto& step : steps) {
        std::map<std::string, ino_t> before;
        if (std::filesystem::exists(a.directory())) before = inodes_in(a.directory());
        step.change(a);
        const std::size_t asked = a.peer.requests().size();
        const auto why = apply_quietly(*a.t.state);
        EXPECT_EQ(why, std::nullopt) << step.name;
        EXPECT_TRUE(a.t.state->routing_live.load()) << step.name;
        EXPECT_EQ(reloads_after(a.peer, asked), step.reloaded) << step.name;
        EXPECT_EQ(commands_after(a.peer, asked), step.commands) << step.name;

        Names written;
        for (const auto& [name, inode] : inodes_in(a.directory())) {
            auto old = before.find(name);
            if (old == before.end() || old->second != inode) written.push_back(name);
        }
        Names want = step.written;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(written, want) << step.name;
    }
}

// What was taken up goes into the settings as a text and comes back from it whole; a text that
// cannot be read leaves nothing known, so that every module is reloaded.
TEST(TakenUp, KeptAsATextThatComesBackWhole) {
    const std::vector<ConfigFile> files = {{"extensions.conf", "[x]\n"}, {"pjsip.conf", "[t]\n"}};
    const std::vector<DialEndpoint> endpoints = {{.extension = "21"}, {.extension = "22"}};
    const RenderedModules rendered = digest_modules(files, endpoints);
    TakenUp taken;
    for (const auto& module : every_module) taken.took(module, rendered);
    ASSERT_EQ(taken.stale(rendered), Names{});
    struct Case {
        const char* name;
        std::string text;
        Names stale;
        Names unfollowed;
    };
    const Case cases[] = {
        {"the text it was kept as", taken.to_text(), {}, {}},
        {"no text", "", every_module, {"21", "22"}},
        {"no JSON", "modules", every_module, {"21", "22"}},
        {"a JSON of another shape", R"({"modules":[],"followed":{}})", every_module, {"21", "22"}},
        {"an extension not followed", R"({"modules":)" + nlohmann::json::parse(taken.to_text())["modules"].dump() +
                                          R"(,"followed":["21"]})",
         {}, {"22"}},
    };
    for (const Case& c : cases) {
        TakenUp back;
        back.take_text(c.text);
        EXPECT_EQ(back.stale(rendered), c.stale) << c.name;
        EXPECT_EQ(back.unfollowed(rendered), c.unfollowed) << c.name;
    }
    taken.forget("res_pjsip");
    EXPECT_EQ(taken.unfollowed(rendered), (Names{"21", "22"})) << "a module not known follows nothing";
    taken.follow(Names{"22"});
    EXPECT_EQ(taken.unfollowed(rendered), Names{"21"});
}

// A module whose reload failed is reloaded by the next apply, though its files are as they were;
// the modules Asterisk did take are not reloaded again.
TEST(ApplyRouting, AModuleAsteriskDidNotTakeIsReloadedByTheNextApply) {
    ApplyingState a;
    std::atomic<bool> refuse{true};
    a.peer.on("Reload", [&](const quolix::testing::FakeManager::Request& request) {
        if (refuse && request.get("Module") == "app_voicemail") {
            return quolix::testing::FakeManager::error("No such module")(request);
        }
        return quolix::testing::FakeManager::success()(request);
    });
    const struct {
        const char* name;
        bool refused;
        Names reloaded;
        bool live;
    } steps[] = {
        {"voicemail refused", true, {"pbx_config", "app_voicemail"}, false},
        {"voicemail taken", false, {"app_voicemail", "res_pjsip"}, true},
        {"nothing left to take", false, {}, true},
    };
    for (const auto& step : steps) {
        refuse = step.refused;
        const std::size_t asked = a.peer.requests().size();
        const auto why = apply_quietly(*a.t.state);
        EXPECT_EQ(!why, step.live) << step.name << ": " << why.value_or("");
        EXPECT_EQ(a.t.state->routing_live.load(), step.live) << step.name;
        EXPECT_EQ(reloads_after(a.peer, asked), step.reloaded) << step.name;
    }
}

// An account that may not run the command (an Asterisk set up by hand, or one that has not read
// the manager.conf written since) has a new extension followed by a reload of the SIP module: live
// all the same, and the service says why and what to do about it. Once the account may, the next
// extension is synchronised on its own again. A machine that stands by points its SIP module at
// no endpoint, and follows none.
TEST(ApplyRouting, AnExtensionAsteriskWillNotSynchroniseIsFollowedByAReload) {
    using quolix::testing::FakeManager;
    constexpr const char* advice =
        " Give the manager user quolix the write permission \"command\" in manager.conf (quolix writes it so) and "
        "run asterisk -rx 'manager reload'.\n";
    const auto denied_for = [&](const char* extension) {
        return fmt::format("WARNING   asterisk refused to synchronise extension {}: Permission denied, so the SIP module "
                           "was reloaded instead, which takes seconds in a large office.{}",
                           extension, advice);
    };
    struct Step {
        const char* name;
        const char* extension;
        bool denied;
        bool sip_refused;
        bool standby;
        Names reloaded;
        Names commands;
        std::string said;  // the start of what the apply says on standard error
    };
    const Step steps[] = {
        {"denied", "21", true, false, false, every_module, {"pjsip reload qualify endpoint 21"}, denied_for("21")},
        {"still denied", "22", true, false, false, every_module, {"pjsip reload qualify endpoint 22"}, denied_for("22")},
        {"denied, and the reload refused", "26", true, true, false, every_module, {"pjsip reload qualify endpoint 26"},
         std::string("WARNING   asterisk refused to synchronise extension 26: Permission denied, so the SIP module was "
                     "to be reloaded instead, and was not.") +
             advice + "LOST      apply  asterisk refused to reload res_pjsip: Message: No such module\n"},
        {"allowed: the one not followed yet as well",
         "23",
         false,
         false,
         false,
         {"pbx_config", "app_voicemail"},
         {"pjsip reload qualify endpoint 23", "pjsip reload qualify endpoint 26"},
         ""},
        {"standing by", "24", false, false, true, {"pbx_config", "app_voicemail", "res_pjsip"}, {}, ""},
        {"standing by, one more", "25", false, false, true, {"pbx_config", "app_voicemail"}, {}, ""},
    };
    ApplyingState a;
    ASSERT_EQ(apply_quietly(*a.t.state), std::nullopt);
    std::atomic<bool> denied{false};
    std::atomic<bool> sip_refused{false};
    a.peer.on("Command", [&](const FakeManager::Request& request) {
        return denied ? FakeManager::error("Permission denied")(request)
                      : FakeManager::success("Command output follows")(request);
    });
    a.peer.on("Reload", [&](const FakeManager::Request& request) {
        return sip_refused && request.get("Module") == "res_pjsip" ? FakeManager::error("No such module")(request)
                                                                   : FakeManager::success()(request);
    });
    for (const auto& step : steps) {
        denied = step.denied;
        sip_refused = step.sip_refused;
        if (step.standby) a.env.set("QUOLIX_STANDBY_FOR", "live.example");
        a.t.database.execute(fmt::format(
            "INSERT INTO endpoints (extension, display_name, secret) VALUES ('{}', 'Neu', 's')", step.extension));
        const std::size_t asked = a.peer.requests().size();
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const auto why = apply(*a.t.state);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(!why, !step.sip_refused) << step.name << ": " << why.value_or("");
        EXPECT_EQ(out, step.sip_refused ? "" : "applied  the routing is live\n") << step.name;
        EXPECT_EQ(err, step.said) << step.name;
        EXPECT_EQ(reloads_after(a.peer, asked), step.reloaded) << step.name;
        EXPECT_EQ(commands_after(a.peer, asked), step.commands) << step.name;
    }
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
        ApplyMemory memory;
        auto write = [&](const std::vector<ConfigFile>& files) {
            std::optional<std::string> why;
            run_task([&]() -> Task<> {
                why = co_await write_and_reload(a.directory().string(), files, digest_modules(files, {}), a.t.state->ami,
                                                memory);
            });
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

// Changes pressed while an apply runs are made live together by the one apply after it: each
// caller waits for an apply that began after its change was written and answers with its outcome.
TEST(ApplyRouting, AppliesAskedForDuringAnApplyShareTheNextOne) {
    constexpr int later_asks = 8;
    ApplyingState a;
    // The first apply's reload is held until the later asks are all waiting, and then refused.
    std::promise<void> first_reload_arrived;
    std::promise<void> release_first_reload;
    std::shared_future<void> released = release_first_reload.get_future().share();
    std::atomic<int> reloads{0};
    a.peer.on("Reload", [&](const quolix::testing::FakeManager::Request& request) {
        if (reloads.fetch_add(1) == 0) {
            first_reload_arrived.set_value();
            released.wait();
            return quolix::testing::FakeManager::error("held back")(request);
        }
        return quolix::testing::FakeManager::success()(request);
    });
    AppState& state = *a.t.state;
    std::optional<std::string> first;
    std::vector<std::optional<std::string>> later(later_asks, std::string("not answered"));

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    run_task(
        [&]() -> Task<> {
            auto executor = co_await boost::asio::this_coro::executor;
            boost::asio::co_spawn(
                executor, [&]() -> Task<> { first = co_await state.applier->apply_routing(state); }, boost::asio::detached);
            co_await run_blocking([&] { first_reload_arrived.get_future().wait(); });
            // Written after the first apply read the database: only a later apply can carry it.
            a.t.database.execute("INSERT INTO endpoints (extension, display_name, secret) VALUES ('4711', 'Late', 's')");
            for (auto& answer : later) {
                boost::asio::co_spawn(
                    executor, [&]() -> Task<> { answer = co_await state.applier->apply_routing(state); },
                    boost::asio::detached);
            }
            co_await boost::asio::post(executor, boost::asio::use_awaitable);  // every later ask is waiting now
            release_first_reload.set_value();
        },
        1);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(state.applies.load(), 2u) << "eight asks during an apply share one apply";
    ASSERT_TRUE(first.has_value()) << "the first caller has the outcome of its own apply";
    EXPECT_NE(first->find("held back"), std::string::npos) << *first;
    for (const auto& answer : later) EXPECT_EQ(answer, std::nullopt) << "the later callers have the second apply's outcome";
    EXPECT_NE(read_file(a.directory() / "voicemail.conf").find("4711 => ,Late"), std::string::npos)
        << "the apply they waited for carries the change written after the first one began";
    EXPECT_TRUE(state.routing_live.load());
    EXPECT_TRUE(state.dialplan_login_live.load()) << "the dial plan Asterisk runs on logs in";
    EXPECT_EQ(a.t.database.first_text("SELECT value FROM settings WHERE key = 'dialplan_login'"), "live")
        << "and a restart knows it";
}

// The service's pool loses its connection (PostgreSQL was stopped): nothing is written over the
// files Asterisk runs on, and the manager hears nothing.
TEST(ApplyRouting, APoolThatLostItsConnectionLeavesAsteriskAsItWas) {
    ApplyingState a;
    auto lost = DbClient::connect(a.t.database.conninfo() + " application_name=lost_apply", 1);
    ASSERT_TRUE(lost);
    a.t.state->db = *lost;
    a.t.database.execute(
        "SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE application_name = 'lost_apply'");
    constexpr const char* old_dial_plan = "; the dial plan Asterisk runs on now\n";
    a.folder.write("asterisk/extensions.conf", old_dial_plan);

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const auto why = apply(*a.t.state);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(why, std::string(unanswered_apply_reason));
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("LOST      apply  " + std::string(unanswered_apply_reason) + "\n"), std::string::npos) << err;
    EXPECT_EQ(quolix::testing::files_in(a.directory()), std::vector<std::string>{"extensions.conf"});
    EXPECT_EQ(read_file(a.directory() / "extensions.conf"), old_dial_plan);
    EXPECT_EQ(a.peer.connection_count(), 0u) << "nothing was sent to the manager";
    EXPECT_FALSE(a.t.state->routing_live.load());
    EXPECT_FALSE(a.t.state->dialplan_login_live.load()) << "the dial plan in Asterisk is still the old one";
    EXPECT_EQ(a.t.database.first_text("SELECT count(*) FROM settings WHERE key = 'dialplan_login'"), "0");
    EXPECT_EQ(a.t.state->applies.load(), 1u);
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
