// Reloading modules over the manager: every module waited for in turn, Asterisk's refusals in its
// own words, a reload refused while another runs asked for again, and a reload heard nothing of in
// time followed up in a session of its own before anything is said.

#include "manager/module_reloads.hpp"

#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include "manager/manager_peer.hpp"
#include "support/fake_manager.hpp"

namespace quolix::manager {
namespace {

using namespace std::chrono_literals;
using Fault = FakeManager::Fault;

// Answers each reload by its module: "ok" confirms, "refuse" refuses, anything else stays unanswered.
FakeManager::Handler reload_answers(std::map<std::string, std::string> verdicts) {
    return [verdicts](const FakeManager::Request& r) -> std::string {
        auto verdict = verdicts.find(r.get("Module"));
        if (verdict == verdicts.end()) return "";
        if (verdict->second == "ok") return FakeManager::message(r, {{"Response", "Success"}, {"Message", "Module Reloaded."}});
        if (verdict->second == "refuse") {
            return FakeManager::message(r, {{"Response", "Error"}, {"Message", "No such module."}});
        }
        return "";
    };
}

TEST(ModuleReloads, WaitForEveryModuleInOneSession) {
    FakeManager peer;
    peer.on("Reload", reload_answers({{"pbx_config", "ok"}, {"app_voicemail", "ok"}, {"app_queue", "ok"}}));
    EXPECT_EQ(outcome(reload_modules(login_of(peer), three_modules)), "done");
    EXPECT_EQ(peer.received_text(0),
              conversation("Action: Reload\r\nActionID: quolix-reload-pbx_config\r\nModule: pbx_config\r\n\r\n"
                           "Action: Reload\r\nActionID: quolix-reload-app_voicemail\r\nModule: app_voicemail\r\n\r\n"
                           "Action: Reload\r\nActionID: quolix-reload-app_queue\r\nModule: app_queue\r\n\r\n"));

    peer.on("Reload", FakeManager::success());
    EXPECT_EQ(outcome(reload_outbound_registrations(login_of(peer))), "done");
    EXPECT_EQ(peer.received_text(1), conversation("Action: Reload\r\nActionID: quolix-reload-res_pjsip_outbound_registration\r\n"
                                                  "Module: res_pjsip_outbound_registration\r\n\r\n"));
}

// Waits kept short for peers that leave a reload unanswered, yet seconds: in the same session the
// peer that answers must answer within them, also on a busy machine.
constexpr AmiTimes short_waits{.reload = 2s, .reload_retry = 10ms};

struct FailureCase {
    const char* name;
    std::function<void(FakeManager&)> arrange;
    bool wrong_secret = false;
    std::string want;
};

TEST(ModuleReloads, FailInTheirOwnWords) {
    const FailureCase cases[] = {
        {"the second module refused; the third is not asked for",
         [](FakeManager& p) { p.on("Reload", reload_answers({{"pbx_config", "ok"}, {"app_voicemail", "refuse"}})); }, false,
         "failed: asterisk refused to reload app_voicemail: Message: No such module."},
        {"the second module never answered", [](FakeManager& p) { p.on("Reload", reload_answers({{"pbx_config", "ok"}, {"app_queue", "ok"}})); },
         false, "failed: asterisk did not confirm the reload of app_voicemail, nor when asked again: no answer within 2 seconds"},
        {"a refused login", [](FakeManager& p) { p.on("Reload", FakeManager::success()); }, true, "failed: {refused}"},
        {"a peer that closes mid-answer", [](FakeManager& p) { p.fault("Reload", Fault::close_mid_answer); }, false,
         "failed: asterisk did not confirm the reload of pbx_config, nor when asked again: it ended the session"},
        {"a silent peer", [](FakeManager& p) { p.fault("Reload", Fault::silent); }, false,
         "failed: asterisk did not confirm the reload of pbx_config, nor when asked again: no answer within 2 seconds"},
        {"an over-long line", [](FakeManager& p) { p.fault("Reload", Fault::overlong_line); }, false,
         "failed: asterisk sent a line longer than 65536 bytes"},
        {"another reload that does not end", [](FakeManager& p) { p.on("Reload", FakeManager::error("A reload is in progress")); },
         false, "failed: asterisk was still busy with another reload after 2 seconds, so pbx_config was not reloaded"},
    };
    for (const auto& c : cases) {
        FakeManager peer;
        c.arrange(peer);
        AmiLogin login = c.wrong_secret ? wrong_secret(peer) : login_of(peer);
        EXPECT_EQ(outcome(reload_modules(login, three_modules, short_waits)), with_refusal(c.want, peer)) << c.name;
    }
}

TEST(ModuleReloads, OfNothingNeedNoSession) {
    FakeManager peer;
    EXPECT_EQ(outcome(reload_modules(login_of(peer), {})), "done");
    EXPECT_EQ(outcome(reload_modules(login_of(peer), {"pbx_config\r\nAction: Originate"})),
              "failed: a module name to reload carries a line break");
    EXPECT_EQ(peer.connection_count(), 0u);
}

// Answers the reloads of each connection from its own script, one word per reload asked for on
// it ("ok", "busy" for another reload in progress, "none" for no answer); a connection's last
// word answers every later reload on it, and a connection beyond the scripts has the last script.
FakeManager::Handler scripted_reloads(std::vector<std::vector<std::string>> scripts) {
    auto asked = std::make_shared<std::map<std::size_t, std::size_t>>();
    return [scripts, asked](const FakeManager::Request& r) -> std::string {
        const auto& script = scripts[std::min(r.connection, scripts.size() - 1)];
        const std::string& word = script[std::min((*asked)[r.connection]++, script.size() - 1)];
        if (word == "ok") return FakeManager::message(r, {{"Response", "Success"}, {"Message", "Module Reloaded"}});
        if (word == "busy") return FakeManager::message(r, {{"Response", "Error"}, {"Message", "A reload is in progress"}});
        return "";
    };
}

struct AskedAgainCase {
    const char* name;
    std::vector<std::vector<std::string>> scripts;
    std::string want;
    std::size_t sessions;
    std::size_t asked;  // reloads asked for in all
};

// Asterisk answers a reload only when the module is done, and refuses one while another runs: a
// reload is confirmed only by an answer to a request made after the files were written, and any
// such answer confirms it.
TEST(ModuleReloads, AreAskedForAgainUntilAsteriskAnswers) {
    const AskedAgainCase cases[] = {
        {"another reload in progress, then over", {{"busy", "busy", "ok"}}, "done", 1, 3},
        {"no answer in time, confirmed when asked again", {{"none"}, {"ok"}}, "done", 2, 2},
        {"no answer in time, and the reload still runs when asked again", {{"none"}, {"busy", "busy", "ok"}}, "done", 2, 4},
        {"refused as in progress, then no answer, then confirmed", {{"busy", "none"}, {"ok"}}, "done", 2, 3},
        {"no answer in time, nor when asked again", {{"none"}, {"none"}},
         "failed: asterisk did not confirm the reload of pbx_config, nor when asked again: no answer within 2 seconds", 2, 2},
    };
    for (const auto& c : cases) {
        FakeManager peer;
        peer.on("Reload", scripted_reloads(c.scripts));
        EXPECT_EQ(outcome(reload_modules(login_of(peer), {"pbx_config"}, short_waits)), c.want) << c.name;
        EXPECT_EQ(peer.connection_count(), c.sessions) << c.name;
        std::size_t asked = 0;
        for (const auto& request : peer.requests()) asked += request.action() == "Reload" ? 1 : 0;
        EXPECT_EQ(asked, c.asked) << c.name;
    }
}

// The modules confirmed before a failure are told apart from the rest.
TEST(ModuleReloads, SayWhichModulesAsteriskConfirmed) {
    FakeManager peer;
    peer.on("Reload", reload_answers({{"pbx_config", "ok"}, {"app_voicemail", "refuse"}, {"app_queue", "ok"}}));
    ReloadReport report = reload_each(login_of(peer), three_modules, short_waits);
    EXPECT_EQ(report.confirmed, std::vector<std::string>{"pbx_config"});
    ASSERT_TRUE(report.failure);
    EXPECT_EQ(report.failure->text(), "asterisk refused to reload app_voicemail: Message: No such module.");
}

// A module is waited for four times as long as its longest reload lately, at least as long as
// the caller says; a reload that was followed up took at least the wait it outlasted.
TEST(ModuleReloads, WaitAsLongAsTheOfficesReloadsTake) {
    ReloadHistory history;
    EXPECT_EQ(history.wait_for("res_pjsip", 20s), 20s) << "nothing known yet";
    history.took("res_pjsip", 9s);
    history.took("res_pjsip", 2s);
    history.took("pbx_config", 1s);
    EXPECT_EQ(history.wait_for("res_pjsip", 20s), 36s);
    EXPECT_EQ(history.wait_for("pbx_config", 20s), 20s);
    EXPECT_EQ(history.wait_for("pbx_config", 1s), 4s);
    EXPECT_EQ(history.longest_wait(20s), 36s) << "a reload in progress may be the longest of any module";
    for (std::size_t i = 0; i < ReloadHistory::remembered; ++i) history.took("res_pjsip", 3s);
    EXPECT_EQ(history.wait_for("res_pjsip", 1s), 12s) << "only the recent reloads count";

    FakeManager peer;
    peer.on("Reload", scripted_reloads({{"none"}, {"ok"}}));
    ReloadHistory followed;
    EXPECT_EQ(outcome(reload_modules(login_of(peer), {"pbx_config"}, short_waits, &followed)), "done");
    EXPECT_GE(followed.wait_for("pbx_config", 0ms), 4 * short_waits.reload);
}

}  // namespace
}  // namespace quolix::manager
