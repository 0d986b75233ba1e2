#pragma once
// The short manager sessions the server runs outside the event reader: listing channels and
// trunk registrations, reloading modules (module_reloads.hpp), pausing and stopping recordings,
// pausing queue members, placing a call. Each opens its own connection and blocks its thread;
// ManagerLink runs them on the blocking pool.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "manager/ami_session.hpp"
#include "manager/module_reloads.hpp"

namespace quolix::manager {

// Lines a list session reads at most, blank lines included.
inline constexpr std::size_t channel_list_line_limit = 20000;
inline constexpr std::size_t registration_list_line_limit = 2000;

// One outbound registration of a trunk.
struct AmiRegistration {
    std::string name;         // the registration's name, which is the trunk's
    bool registered = false;  // Asterisk's status is exactly "Registered"
    bool operator==(const AmiRegistration&) const = default;
};

// One channel as Asterisk lists it: its name (PJSIP/201-0000002a) and its state's number
// (0 down, 4 ring: a phone calling, 5 ringing: a phone being rung, 6 up, …).
struct AmiChannel {
    std::string name;
    int state = 0;
    bool operator==(const AmiChannel&) const = default;
};

// The channels Asterisk carries now, in its order.
Result<std::vector<AmiChannel>> list_channel_states(const AmiLogin& login, const AmiTimes& times = {});

// Hangs up one channel, named as Asterisk lists it.
Status hang_up_channel(const AmiLogin& login, const std::string& channel, const AmiTimes& times = {});

// Whether Asterisk answers: one short session that logs in and pings.
Status ping(const AmiLogin& login, const AmiTimes& times = {});

// The distinct linked ids (call ids) of the channels Asterisk carries now, in order of first
// appearance.
Result<std::vector<std::string>> list_channels(const AmiLogin& login, const AmiTimes& times = {});

// The trunks' outbound registrations as Asterisk lists them, not de-duplicated.
Result<std::vector<AmiRegistration>> list_registrations(const AmiLogin& login, const AmiTimes& times = {});

// Pauses (true) or resumes (false) the recording of a channel.
Status mute_recording(const AmiLogin& login, const std::string& channel, bool pause, const AmiTimes& times = {});

// Stops the recording of a channel: true when Asterisk confirmed, false when it refused.
Result<bool> stop_recording(const AmiLogin& login, const std::string& channel, const AmiTimes& times = {});

// Pauses (true) or resumes (false) a member of one queue, with the reason Asterisk shows beside a
// pause (none when empty). The interface is the member's, such as PJSIP/21.
Status pause_queue_member(const AmiLogin& login, const std::string& queue, const std::string& interface, bool paused,
                          const std::string& reason, const AmiTimes& times = {});

// Asks Asterisk to place a call, without waiting for anybody to answer it.
Status originate_call(const AmiLogin& login, const std::string& channel, const std::string& context,
                      const std::string& extension, const std::string& caller_id, std::uint32_t ring_seconds,
                      const AmiTimes& times = {});

}  // namespace quolix::manager
