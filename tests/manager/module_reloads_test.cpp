// Reloading modules over the manager: every module waited for in turn, Asterisk's refusals in its
// own words, a reload refused while another runs asked for again, and a reload heard nothing of in
// time followed up in a session of its own before anything is said. New extensions followed one by
// one before the reloads, with the one command there is, and by a reload when one cannot be.

#include "manager/module_reloads.hpp"

#include <map>
#include <mutex>
#include <optional>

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

struct ReloadFailureCase {
    const char* name;
    std::function<void(FakeManager&)> arrange;
    bool wrong_secret = false;
    std::string want;
};

TEST(ModuleReloads, FailInTheirOwnWords) {
    const ReloadFailureCase cases[] = {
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

TEST(QualifyEndpointCommand, IsBuiltOnlyFromAnExtensionNumber) {
    const std::string longest(79, '7');
    const struct {
        const char* name;
        std::string extension;
        std::optional<std::string> want;
    } cases[] = {
        {"an extension", "236", "pjsip reload qualify endpoint 236"},
        {"the longest extension", longest, "pjsip reload qualify endpoint " + longest},
        {"longer than any extension", longest + "7", std::nullopt},
        {"empty", "", std::nullopt},
        {"a second argument", "236 237", std::nullopt},
        {"a line break and another action", "236\r\nAction: Originate", std::nullopt},
        {"another command after it", "236;core stop now", std::nullopt},
        {"a sign", "-236", std::nullopt},
        {"digits of another script", "\xd9\xa2\xd9\xa3", std::nullopt},
        {"a name", "all", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(qualify_endpoint_command(c.extension), c.want) << c.name;
}

// Answers each command by the extension it names: "ok" synchronised, "denied" as to an account
// without the write permission "command", "missing" as for an endpoint Asterisk cannot find,
// anything else stays unanswered.
FakeManager::Handler command_answers(std::map<std::string, std::string> verdicts) {
    return [verdicts](const FakeManager::Request& r) -> std::string {
        const std::string command = r.get("Command");
        const std::string extension = command.substr(command.rfind(' ') + 1);
        auto verdict = verdicts.find(extension);
        if (verdict == verdicts.end()) return "";
        if (verdict->second == "ok") {
            return FakeManager::message(r, {{"Response", "Success"},
                                            {"Message", "Command output follows"},
                                            {"Output", "Synchronizing AOR '" + extension + "' on endpoint '" + extension + "'"}});
        }
        if (verdict->second == "denied") return FakeManager::message(r, {{"Response", "Error"}, {"Message", "Permission denied"}});
        if (verdict->second == "missing") {
            return FakeManager::message(r, {{"Response", "Error"},
                                            {"Message", "Command output follows"},
                                            {"Output", "Unable to retrieve endpoint " + extension},
                                            {"Output", "Command '" + command + "' failed."}});
        }
        return "";
    };
}

// What asking for `extension`'s synchronisation reads on the wire.
std::string synchronising(const std::string& extension) {
    return "Action: Command\r\nActionID: quolix-qualify-" + extension + "\r\nCommand: pjsip reload qualify endpoint " +
           extension + "\r\n\r\n";
}

std::string reloading(const std::string& module) {
    return "Action: Reload\r\nActionID: quolix-reload-" + module + "\r\nModule: " + module + "\r\n\r\n";
}

// The extensions are synchronised before the module reloads, in the same session; the first one
// Asterisk will not synchronise, for whatever reason, has the SIP module reloaded instead, after
// the others, which follows it and every one after it.
TEST(ModuleReloads, FollowNewExtensionsOneByOneOrByAReload) {
    // Short for the extension that is never answered, yet seconds: in the same session the answers
    // that do come must come within them, also on a busy machine.
    constexpr AmiTimes quick{.read = 2s, .reload = 2s, .reload_retry = 10ms};
    const std::map<std::string, std::string> verdicts = {
        {"21", "ok"}, {"22", "ok"}, {"23", "denied"}, {"24", "missing"}, {"25", "silent"}};
    struct Case {
        const char* name;
        std::vector<std::string> modules;
        std::vector<std::string> extensions;
        std::string sip_reload;  // how the peer answers the reload of res_pjsip
        std::vector<std::string> confirmed;
        std::vector<std::string> followed;
        std::optional<std::string> not_followed;
        std::string failure;
        std::vector<std::string> sessions;  // what each session sent between its login and its logoff
    };
    const Case cases[] = {
        {.name = "two extensions synchronised before the dial plan's reload",
         .modules = {"pbx_config"},
         .extensions = {"21", "22"},
         .sip_reload = "ok",
         .confirmed = {"pbx_config"},
         .followed = {"21", "22"},
         .sessions = {synchronising("21") + synchronising("22") + reloading("pbx_config")}},
        {.name = "nothing to reload, one extension to follow",
         .extensions = {"21"},
         .sip_reload = "ok",
         .followed = {"21"},
         .sessions = {synchronising("21")}},
        {.name = "an account without the permission",
         .modules = {"pbx_config"},
         .extensions = {"21", "23", "22"},
         .sip_reload = "ok",
         .confirmed = {"pbx_config", "res_pjsip"},
         .followed = {"21"},
         .not_followed = "asterisk refused to synchronise extension 23: Permission denied",
         .sessions = {synchronising("21") + synchronising("23") + reloading("pbx_config") + reloading("res_pjsip")}},
        {.name = "an endpoint Asterisk cannot find",
         .extensions = {"24"},
         .sip_reload = "ok",
         .confirmed = {"res_pjsip"},
         .not_followed = "asterisk refused to synchronise extension 24: Unable to retrieve endpoint 24 Command "
                         "'pjsip reload qualify endpoint 24' failed.",
         .sessions = {synchronising("24") + reloading("res_pjsip")}},
        {.name = "no answer: the reload goes into a session of its own",
         .extensions = {"25"},
         .sip_reload = "ok",
         .confirmed = {"res_pjsip"},
         .not_followed = "asterisk did not answer the synchronisation of extension 25: no answer within 2 seconds",
         .sessions = {synchronising("25"), reloading("res_pjsip")}},
        {.name = "not an extension number: nothing is sent for it",
         .extensions = {"21", "2\r\nAction: Originate"},
         .sip_reload = "ok",
         .confirmed = {"res_pjsip"},
         .followed = {"21"},
         .not_followed = "2\\r\\nAction: Originate is no extension number",
         .sessions = {synchronising("21") + reloading("res_pjsip")}},
        {.name = "denied, and the reload instead refused",
         .extensions = {"23"},
         .sip_reload = "refuse",
         .not_followed = "asterisk refused to synchronise extension 23: Permission denied",
         .failure = "asterisk refused to reload res_pjsip: Message: No such module.",
         .sessions = {synchronising("23") + reloading("res_pjsip")}},
        {.name = "a module's reload refused after the extension was synchronised",
         .modules = {"app_voicemail"},
         .extensions = {"21"},
         .sip_reload = "ok",
         .followed = {"21"},
         .failure = "asterisk refused to reload app_voicemail: Message: No such module.",
         .sessions = {synchronising("21") + reloading("app_voicemail")}},
        {.name = "no answer, then a module's reload in a session of its own",
         .modules = {"pbx_config"},
         .extensions = {"25"},
         .sip_reload = "ok",
         .confirmed = {"pbx_config", "res_pjsip"},
         .not_followed = "asterisk did not answer the synchronisation of extension 25: no answer within 2 seconds",
         .sessions = {synchronising("25"), reloading("pbx_config") + reloading("res_pjsip")}},
    };
    for (const auto& c : cases) {
        FakeManager peer;
        peer.on("Reload", reload_answers({{"pbx_config", "ok"}, {"app_voicemail", "refuse"}, {"res_pjsip", c.sip_reload}}));
        peer.on("Command", command_answers(verdicts));
        ReloadReport report =
            reload_each(login_of(peer), c.modules, quick, nullptr, {.extensions = c.extensions, .instead = "res_pjsip"});
        EXPECT_EQ(report.confirmed, c.confirmed) << c.name;
        EXPECT_EQ(report.followed, c.followed) << c.name;
        EXPECT_EQ(report.not_followed, c.not_followed) << c.name;
        EXPECT_EQ(report.failure ? report.failure->text() : "", c.failure) << c.name;
        ASSERT_EQ(peer.connection_count(), c.sessions.size()) << c.name;
        for (std::size_t i = 0; i < c.sessions.size(); ++i) {
            EXPECT_EQ(peer.received_text(i), conversation(c.sessions[i]))
                << c.name << ", session " << i;
        }
    }
}

}  // namespace
}  // namespace quolix::manager
