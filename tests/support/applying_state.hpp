#pragma once
// A shared state whose applier is the service's own: the routing is loaded from the test
// database (QUOLIX_DB points at it), written into a folder of the test's own and reloaded through
// a fake manager peer that confirms every reload and every command. For test binaries that link quolix_asterisk.

#include <filesystem>
#include <string>

#include "asterisk/apply_routing.hpp"
#include "support/fake_manager.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_state.hpp"

namespace quolix::testing {

// The twelve files of an apply, in the order they are written.
inline const std::vector<std::string> applied_file_names = {
    "extensions.conf", "pjsip.conf",     "sorcery.conf",  "extconfig.conf", "res_odbc.conf", "odbc.ini",
    "manager.conf",    "voicemail.conf", "features.conf", "logger.conf",    "rtp.conf",      "queues.conf", "pjsip_wizard.conf"};

// What the peer reads in one apply's session: the login, the three reloads in order, the logoff.
inline const std::string applied_session_text =
    "Action: Login\r\nUsername: quolix\r\nSecret: fake-manager-secret\r\nEvents: off\r\n\r\n"
    "Action: Reload\r\nActionID: quolix-reload-pbx_config\r\nModule: pbx_config\r\n\r\n"
    "Action: Reload\r\nActionID: quolix-reload-app_voicemail\r\nModule: app_voicemail\r\n\r\n"
    "Action: Reload\r\nActionID: quolix-reload-res_pjsip\r\nModule: res_pjsip\r\n\r\n"
    "Action: Logoff\r\n\r\n";

// Gives the state the service's own applier, writing into `directory` and reloading through the
// peer, with QUOLIX_DB pointing at the test database for as long as `env` lives.
inline void use_own_applier(TestState& t, const std::filesystem::path& directory, FakeManager& peer, ScopedEnv& env) {
    env.set("QUOLIX_DB", t.database.conninfo())
        .unset("QUOLIX_STANDBY_FOR")
        .unset("QUOLIX_DB_HOST")
        .unset("QUOLIX_DB_PORT")
        .unset("QUOLIX_DB_NAME")
        .unset("QUOLIX_DB_USER")
        .unset("QUOLIX_DB_PASSWORD");
    peer.on("Reload", FakeManager::success());
    peer.on("Command", FakeManager::success("Command output follows"));
    t.state->applier = std::make_shared<asterisk::AsteriskApplier>();
    t.state->asterisk_config = directory.string();
    t.state->ami = {peer.address(), peer.username(), peer.secret()};
    t.state->dialplan_secret = "dial-secret";
}

struct ApplyingState {
    ApplyingState() { use_own_applier(t, directory(), peer, env); }

    // Asterisk's configuration directory; not there until the first apply makes it.
    std::filesystem::path directory() const { return folder.path() / "asterisk"; }

    TestState t;
    TempDir folder;
    FakeManager peer;
    ScopedEnv env;
};

}  // namespace quolix::testing
