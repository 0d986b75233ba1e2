#pragma once
// Reloading Asterisk's modules over the manager. Asterisk answers a Reload only once the module is
// done, which takes seconds for the SIP module of a large office and longer on a busy machine, and
// it refuses a Reload while another one runs ("A reload is in progress"). So a session waits for
// each module as long as that module's reloads have taken here, asks again once a reload that is
// running has ended, and follows a reload it heard nothing of in time up in a session of its own
// before it says anything: a module counts as reloaded exactly when Asterisk confirmed a reload
// of it that was asked for after the caller's files were written.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "manager/ami_session.hpp"

namespace quolix::manager {

// The module whose reload re-registers the trunks with their providers.
inline constexpr std::string_view outbound_registration_module = "res_pjsip_outbound_registration";

// How long the reloads of each module took in this office lately, so that a reload is waited for
// as long as a reload here takes. Shared by the sessions of one service; safe from any thread.
class ReloadHistory {
public:
    // A module's reload is waited for this many times its longest recent reload, when that is
    // longer than the least wait the caller gives.
    static constexpr int wait_factor = 4;
    // The reloads of a module that are remembered.
    static constexpr std::size_t remembered = 8;

    // How long a reload of `module` is waited for before it is followed up.
    std::chrono::milliseconds wait_for(std::string_view module, std::chrono::milliseconds at_least) const;
    // The longest wait of any module: how long a reload that is in progress may keep another one
    // waiting, whichever module it is.
    std::chrono::milliseconds longest_wait(std::chrono::milliseconds at_least) const;
    // Asterisk confirmed a reload of `module` this long after it was asked for.
    void took(std::string_view module, std::chrono::milliseconds duration);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<std::chrono::milliseconds>, std::less<>> recent_;
};

// The one command line quolix sends over the manager's Command action, which lets its account
// run any CLI command: Asterisk's SIP module follows the state of an endpoint added since it last
// loaded once the endpoint's qualify options are synchronised, without a reload of the module.
// This is the only place that builds a command, and it builds only this shape, from an extension
// number checked as one (ASCII digits, no longer than a dial-plan extension), never from any
// other text: none for anything else.
std::optional<std::string> qualify_endpoint_command(std::string_view extension);

// Extensions the SIP module is to follow, each synchronised on its own with
// qualify_endpoint_command; when one cannot be (an account without the "command" write
// permission is answered "Permission denied"), the module `instead` is reloaded after the others,
// which follows them all.
struct EndpointsToFollow {
    std::vector<std::string> extensions;
    std::string instead;
};

// What a run of reloads came to: the modules Asterisk confirmed, in order, the extensions it
// synchronised, why an extension could not be (and `instead` was reloaded for it), and why the
// first of the modules was not reloaded (none when every module was).
struct ReloadReport {
    std::vector<std::string> confirmed;
    std::vector<std::string> followed;
    std::optional<std::string> not_followed;
    std::optional<Error> failure;
};

// Synchronises the extensions of `follow` one by one, then reloads the modules in order (and
// `follow.instead` last when an extension could not be synchronised), each only after the one
// before it was confirmed; stops at the first that cannot be. One session for all of it, unless
// an answer does not come in time. Without a history every module is waited for `times.reload`,
// and so is each synchronisation. Nothing to reload and nothing to follow opens no session.
// Blocking.
ReloadReport reload_each(const AmiLogin& login, const std::vector<std::string>& modules, const AmiTimes& times = {},
                         ReloadHistory* history = nullptr, const EndpointsToFollow& follow = {});

// reload_each as one outcome: nothing once every module was confirmed, else the failure.
Status reload_modules(const AmiLogin& login, const std::vector<std::string>& modules, const AmiTimes& times = {},
                      ReloadHistory* history = nullptr);

// Reloads the trunk registrations alone.
Status reload_outbound_registrations(const AmiLogin& login, const AmiTimes& times = {}, ReloadHistory* history = nullptr);

}  // namespace quolix::manager
