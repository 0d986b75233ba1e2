#pragma once
// The manager account and the one-shot session: log in, send one action, read until its answer,
// log off. Every call blocks its thread (up to the read time limit per read); run it on the
// blocking pool or through ManagerLink.

#include "core/ami_login.hpp"
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace quolix::manager {

// What every manager connection opens with.
using AmiLogin = ::quolix::AmiLogin;

inline constexpr std::string_view default_ami_address = "127.0.0.1:5038";
inline constexpr std::string_view default_ami_username = "quolix";

// The login from QUOLIX_AMI_ADDR, QUOLIX_AMI_USER and QUOLIX_AMI_SECRET, with their defaults.
AmiLogin read_ami_login();

// The time limits of a short session. Production keeps the defaults; tests shorten them.
struct AmiTimes {
    // How long one read may wait for a byte.
    std::chrono::milliseconds read{5000};
    // How long the list sessions wait for a connection (the other sessions use the system's own).
    std::chrono::milliseconds connect{5000};
    // How long a module's reload is waited for at least before it is followed up; a module whose
    // reloads took longer in this office is waited for longer (module_reloads.hpp).
    std::chrono::milliseconds reload{20000};
    // The first pause before a reload refused because another one runs is asked for again; each
    // further pause is twice the one before, up to a second.
    std::chrono::milliseconds reload_retry{100};
};

// The fields of one request in the order sent; the first is "Action" with the action's name.
using AmiHeaders = std::vector<std::pair<std::string, std::string>>;

// What Asterisk answered to one action.
struct AmiAnswer {
    bool success = false;  // the response line said "Success"
    std::string message;   // otherwise: the trimmed "Message:" line, prefix included; may be empty
    bool operator==(const AmiAnswer&) const = default;
};

// One short session for one action. The action id is sent as ActionID and finds the answer;
// `what` names the operation in failure texts. A failure is the session's own (connecting,
// reading, a refused login, no answer); a refusal of the action itself is a success that carries
// Asterisk's message.
Result<AmiAnswer> send_ami_action(const AmiLogin& login, std::string_view action_id, const AmiHeaders& headers,
                                  std::string_view what, const AmiTimes& times = {});

// send_ami_action where a refusal is a failure too: "{what}: {message}".
Status run_ami_action(const AmiLogin& login, std::string_view action_id, const AmiHeaders& headers,
                      std::string_view what, const AmiTimes& times = {});

}  // namespace quolix::manager
