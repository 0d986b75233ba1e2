#pragma once
// The manager actions for tasks and handlers: each short session runs on the blocking pool and is
// awaited, so no worker thread waits on Asterisk.

#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime.hpp"
#include "manager/ami_actions.hpp"

namespace quolix::manager {

class ManagerLink {
public:
    explicit ManagerLink(AmiLogin login, AmiTimes times = {}) : login_(std::move(login)), times_(times) {}

    const AmiLogin& login() const { return login_; }

    Task<Result<std::vector<std::string>>> list_channels() const;
    Task<Result<std::vector<AmiChannel>>> list_channel_states() const;
    Task<Status> hang_up_channel(std::string channel) const;
    Task<Status> ping() const;
    Task<Result<std::vector<AmiRegistration>>> list_registrations() const;
    // The reloads wait as long as the history says this office's reloads take, and add to it;
    // it must outlive the call. The extensions of `follow` are synchronised after them.
    Task<ReloadReport> reload_each(std::vector<std::string> modules, ReloadHistory* history = nullptr,
                                   EndpointsToFollow follow = {}) const;
    Task<Status> reload_modules(std::vector<std::string> modules, ReloadHistory* history = nullptr) const;
    Task<Status> reload_outbound_registrations(ReloadHistory* history = nullptr) const;
    Task<Status> mute_recording(std::string channel, bool pause) const;
    Task<Result<bool>> stop_recording(std::string channel) const;
    Task<Status> pause_queue_member(std::string queue, std::string interface, bool paused, std::string reason) const;
    Task<Status> originate_call(std::string channel, std::string context, std::string extension,
                                std::string caller_id, std::uint32_t ring_seconds) const;

private:
    AmiLogin login_;
    AmiTimes times_;
};

}  // namespace quolix::manager
