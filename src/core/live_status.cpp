#include "core/live_status.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "core/text.hpp"

namespace quolix {
namespace {

// A signed decimal number with an optional "+" or "-" and digits only; nothing when the text is
// anything else or out of range.
std::optional<std::int64_t> read_count(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    constexpr auto max = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    unsigned long long magnitude = 0;
    if (text.empty() || text.front() == '+') return std::nullopt;
    if (!parse_unsigned(text, negative ? max + 1 : max, magnitude)) return std::nullopt;
    if (negative) return magnitude == max + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

// A device status: an unsigned number up to 255 with an optional "+"; anything else is 0.
std::uint8_t read_status(std::string_view text) {
    unsigned long long value = 0;
    if (!parse_unsigned(text, 255, value)) return device_status::unknown;
    return static_cast<std::uint8_t>(value);
}

// The member a message names: "membername", else "name", else the endpoint of "interface".
std::optional<std::string> member_name(const AmiMessage& message) {
    if (const auto& name = get_ami_field(message, "membername"); !name.empty()) return name;
    if (const auto& name = get_ami_field(message, "name"); !name.empty()) return name;
    return channel_endpoint(get_ami_field(message, "interface"));
}

bool set_waiting(LiveStatus& live, const std::string& queue, const std::string& count_text) {
    auto count = read_count(count_text);
    if (!count) return false;
    live.waiting[queue] = *count;
    return true;
}

}  // namespace

bool counts_as_present(const QueueMemberState& member) {
    switch (member.status) {
    case device_status::unknown:
    case device_status::not_in_use:
        return !member.paused;
    case device_status::in_use:
    case device_status::busy:
    case device_status::ringing:
    case device_status::ringing_in_use:
    case device_status::on_hold:
        return true;
    default:
        return false;
    }
}

bool update_live_status(LiveStatus& live, const AmiMessage& message) {
    const std::string& queue = get_ami_field(message, "queue");
    if (queue.empty()) return false;
    const std::string& event = get_ami_event(message);

    if (event == "QueueParams") return set_waiting(live, queue, get_ami_field(message, "calls"));
    if (event == "QueueCallerJoin" || event == "QueueCallerLeave") {
        return set_waiting(live, queue, get_ami_field(message, "count"));
    }
    if (event == "QueueMember" || event == "QueueMemberAdded" || event == "QueueMemberStatus") {
        auto member = member_name(message);
        if (!member) return false;
        auto& state = live.members[{queue, *member}];
        state.status = read_status(get_ami_field(message, "status"));
        state.paused = get_ami_field(message, "paused") == "1";
        return true;
    }
    if (event == "QueueMemberPause") {
        auto member = member_name(message);
        if (!member) return false;
        live.members[{queue, *member}].paused = get_ami_field(message, "paused") == "1";
        return true;
    }
    if (event == "QueueMemberRemoved") {
        return live.members.erase({queue, member_name(message).value_or("")}) > 0;
    }
    return false;
}

QueueMemberState lookup_live_member(const LiveStatus& live, const std::string& queue, const std::string& member) {
    auto found = live.members.find({queue, member});
    return found == live.members.end() ? QueueMemberState{} : found->second;
}

std::int64_t lookup_live_waiting(const LiveStatus& live, const std::string& queue) {
    auto found = live.waiting.find(queue);
    return found == live.waiting.end() ? 0 : found->second;
}

void set_live_pause(LiveStatus& live, const std::string& queue, const std::string& member, bool paused) {
    live.members[{queue, member}].paused = paused;
}

std::vector<QueueWaiting> collect_queue_states(const LiveStatus& live) {
    std::vector<QueueWaiting> unattended;
    for (const auto& [queue, count] : live.waiting) {
        if (count <= 0) continue;
        bool someone_there = false;
        for (auto it = live.members.lower_bound({queue, ""}); it != live.members.end() && it->first.first == queue; ++it) {
            if (counts_as_present(it->second)) {
                someone_there = true;
                break;
            }
        }
        if (!someone_there) unattended.push_back({queue, count});
    }
    return unattended;
}

std::vector<QueueWaiting> sort_live_entries(const LiveStatus& live) {
    auto entries = collect_queue_states(live);
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace quolix
