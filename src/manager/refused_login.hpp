#pragma once
// What the service says when Asterisk answers the manager connection and refuses the login, and
// whether the event reader's last login was refused so: the watch tells it apart from an Asterisk
// that does not answer at all.

#include <atomic>
#include <memory>
#include <string>

#include "core/ami_login.hpp"

namespace quolix::manager {

// Asterisk holds another secret for the user than QUOLIX_AMI_SECRET, most often because the
// manager.conf written with the new secret has not been read since: Asterisk reads it when it
// starts. Names neither secret.
inline std::string refused_login_sentence(const AmiLogin& login) {
    return "Asterisk answered at " + login.address + " and refused the manager login of " + login.username +
           ": the secret it holds for " + login.username +
           " is not QUOLIX_AMI_SECRET. Asterisk reads manager.conf, which quolix writes with that secret, when it "
           "starts: restart Asterisk (systemctl restart asterisk)";
}

// True while the service's event reader is answered and refused by Asterisk; the one event reader
// of the service sets it, the watch's findings read it.
inline const std::shared_ptr<std::atomic<bool>>& event_login_refused() {
    static const auto refused = std::make_shared<std::atomic<bool>>(false);
    return refused;
}

}  // namespace quolix::manager
