#pragma once
// What the manager tests share about talking to the fake peer: the logins, the sentences a
// refused login gives, a whole session's text, and outcomes as one text for tables of cases.

#include <string>
#include <vector>

#include "core/result.hpp"
#include "manager/ami_session.hpp"
#include "support/fake_manager.hpp"

namespace quolix::manager {

using testing::FakeManager;

inline AmiLogin login_of(const FakeManager& peer) { return {peer.address(), peer.username(), peer.secret()}; }
inline AmiLogin wrong_secret(const FakeManager& peer) { return {peer.address(), peer.username(), "wrong"}; }

// `text` with "{refused}" standing for what a refused login is told: Asterisk answered at the
// peer's address, and the secret and the restart are named.
inline std::string with_refusal(std::string text, const FakeManager& peer) {
    const std::string told = "Asterisk answered at " + peer.address() +
                             " and refused the manager login of quolix: the secret it holds for quolix is not "
                             "QUOLIX_AMI_SECRET. Asterisk reads manager.conf, which quolix writes with that secret, "
                             "when it starts: restart Asterisk (systemctl restart asterisk)";
    if (auto at = text.find("{refused}"); at != std::string::npos) text.replace(at, 9, told);
    return text;
}

inline std::string closed_address() {
    FakeManager gone;
    return gone.address();
}

inline const std::vector<std::string> three_modules = {"pbx_config", "app_voicemail", "app_queue"};

// The whole conversation of one session around its action blocks.
inline std::string conversation(const std::string& actions) {
    return "Action: Login\r\nUsername: quolix\r\nSecret: fake-manager-secret\r\nEvents: off\r\n\r\n" + actions +
           "Action: Logoff\r\n\r\n";
}

// An outcome as one text, so that actions of different result types share a table.
inline std::string outcome(const Status& status) { return status ? "done" : "failed: " + status.error().text(); }
inline std::string outcome(const Result<bool>& result) {
    if (!result) return "failed: " + result.error().text();
    return *result ? "confirmed" : "refused";
}

}  // namespace quolix::manager
