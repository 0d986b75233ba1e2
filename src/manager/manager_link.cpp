#include "manager/manager_link.hpp"

namespace quolix::manager {

// Every session gets its own copies of the login and the arguments: the blocking pool may run it
// after the awaiting task's frame has moved on.

Task<Result<std::vector<std::string>>> ManagerLink::list_channels() const {
    co_return co_await run_blocking([login = login_, times = times_] { return manager::list_channels(login, times); });
}

Task<Result<std::vector<AmiChannel>>> ManagerLink::list_channel_states() const {
    co_return co_await run_blocking(
        [login = login_, times = times_] { return manager::list_channel_states(login, times); });
}

Task<Status> ManagerLink::hang_up_channel(std::string channel) const {
    co_return co_await run_blocking([login = login_, times = times_, channel = std::move(channel)] {
        return manager::hang_up_channel(login, channel, times);
    });
}

Task<Status> ManagerLink::ping() const {
    co_return co_await run_blocking([login = login_, times = times_] { return manager::ping(login, times); });
}

Task<Result<std::vector<AmiRegistration>>> ManagerLink::list_registrations() const {
    co_return co_await run_blocking(
        [login = login_, times = times_] { return manager::list_registrations(login, times); });
}

Task<ReloadReport> ManagerLink::reload_each(std::vector<std::string> modules, ReloadHistory* history,
                                            EndpointsToFollow follow) const {
    co_return co_await run_blocking(
        [login = login_, times = times_, modules = std::move(modules), history, follow = std::move(follow)] {
            return manager::reload_each(login, modules, times, history, follow);
        });
}

Task<Status> ManagerLink::reload_modules(std::vector<std::string> modules, ReloadHistory* history) const {
    co_return co_await run_blocking([login = login_, times = times_, modules = std::move(modules), history] {
        return manager::reload_modules(login, modules, times, history);
    });
}

Task<Status> ManagerLink::reload_outbound_registrations(ReloadHistory* history) const {
    co_return co_await run_blocking([login = login_, times = times_, history] {
        return manager::reload_outbound_registrations(login, times, history);
    });
}

Task<Status> ManagerLink::mute_recording(std::string channel, bool pause) const {
    co_return co_await run_blocking([login = login_, times = times_, channel = std::move(channel), pause] {
        return manager::mute_recording(login, channel, pause, times);
    });
}

Task<Result<bool>> ManagerLink::stop_recording(std::string channel) const {
    co_return co_await run_blocking([login = login_, times = times_, channel = std::move(channel)] {
        return manager::stop_recording(login, channel, times);
    });
}

Task<Status> ManagerLink::pause_queue_member(std::string queue, std::string interface, bool paused,
                                             std::string reason) const {
    co_return co_await run_blocking([login = login_, times = times_, queue = std::move(queue),
                                     interface = std::move(interface), paused, reason = std::move(reason)] {
        return manager::pause_queue_member(login, queue, interface, paused, reason, times);
    });
}

Task<Status> ManagerLink::originate_call(std::string channel, std::string context, std::string extension,
                                         std::string caller_id, std::uint32_t ring_seconds) const {
    co_return co_await run_blocking([login = login_, times = times_, channel = std::move(channel),
                                     context = std::move(context), extension = std::move(extension),
                                     caller_id = std::move(caller_id), ring_seconds] {
        return manager::originate_call(login, channel, context, extension, caller_id, ring_seconds, times);
    });
}

}  // namespace quolix::manager
