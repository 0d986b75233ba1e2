/*
 * Asks Asterisk's manager interface for lists and has it carry out single actions on channels,
 * recordings, queues and calls. The listings share run_list, which opens a connection of its own
 * for each call, sends login, request and logoff in one go, and hands each item block to the
 * caller's callback until the end event arrives. A ListKind tells it which events are items and
 * which one ends the list. The single actions only build their headers and leave the session to
 * run_ami_action or send_ami_action, giving a label and the text for a failure. Nothing is kept
 * here between calls.
 */
#include "manager/ami_actions.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>

#include <fmt/format.h>

#include "core/text.hpp"
#include "manager/ami_blocks.hpp"
#include "manager/refused_login.hpp"

namespace quolix::manager {
namespace {

// Events are switched off so that the session carries the answers to its own actions and not the
// running event stream. The empty line at the end closes the action block.
constexpr std::string_view login_template = "Action: Login\r\nUsername: {}\r\nSecret: {}\r\nEvents: off\r\n\r\n";
constexpr std::string_view logoff_text = "Action: Logoff\r\n\r\n";

// The trimmed text after `prefix` on the first line of the block that begins with it.
std::string field_after(const AmiBlock& block, std::string_view prefix) {
    // A missing line and an empty value both give an empty string, so callers can't tell them
    // apart. "Event: CoreShowChannel" with the prefix "Event:" gives "CoreShowChannel".
    auto line = first_line_with_prefix(block, prefix);
    return line ? std::string(trim(line->substr(prefix.size()))) : std::string();
}

// What one list session asks for and how it reads its items.
struct ListKind {
    std::string_view request;  // the action block, with its ActionID
    std::size_t line_limit;
    std::function<bool(std::string_view event)> is_end;
    std::function<bool(std::string_view event)> is_item;
    std::string_view unfinished;  // the failure when the list never ends
};

// Runs one list session, handing every item block to `take`.
Status run_list(const AmiLogin& login, const AmiTimes& times, const ListKind& kind,
                const std::function<void(const AmiBlock&)>& take) {
    auto addresses = resolve_address(login.address);
    if (!addresses) return Error::io(fmt::format("{}: {}", login.address, addresses.error().text()));
    if (addresses->empty()) return Error::sentence(fmt::format("{} is not an address", login.address));
    // Only the first resolved address is tried, although connect_any takes a list.
    auto socket = AmiSocket::connect_any({addresses->front()}, times.connect);
    if (!socket) return Error::io(fmt::format("connecting to {}: {}", login.address, socket.error().text()));
    if (auto set = socket->set_read_timeout(times.read); !set) return set.error();

    // The three actions go out in one write, without waiting for the login's answer, so a refused
    // login only shows up among the blocks read below. The logoff must stay last, as it ends the
    // session.
    std::string request = fmt::format(fmt::runtime(login_template), login.username, login.secret);
    request += kind.request;
    request += logoff_text;
    if (auto written = socket->write_all(request); !written) return written.error();

    std::optional<Error> refusal;
    bool complete = false;
    AmiLineReader reader(*socket);
    // The callback returns true to stop reading and false to go on. A block that matches no test,
    // such as the login's own success response, is passed over.
    auto stopped = read_blocks(reader, kind.line_limit, [&](const AmiBlock& block) {
        std::string event = field_after(block, "Event:");
        if (block_contains(block, "Authentication failed")) {
            refusal = Error::sentence(refused_login_sentence(login));
            return true;
        }
        // The end has to be tested before the items: for registrations an event named
        // "OutboundRegistrationDetailComplete" fits both tests, and would otherwise be taken as an
        // item while the list never finished.
        if (kind.is_end(event)) {
            complete = true;
            return true;
        }
        if (kind.is_item(event)) {
            take(block);
            return false;
        }
        if (first_line_with_prefix(block, "Response: Error") || first_line_with_prefix(block, "Response: Fail")) {
            refusal = Error::sentence(fmt::format("asterisk refused to list them: {}", field_after(block, "Message:")));
            return true;
        }
        return false;
    });
    // A read error comes first, then a refusal. Reading that stops with neither a refusal nor the
    // end event is a failure too, so a list cut short is never passed off as whole, even though
    // its items have already gone to take.
    if (!stopped) return stopped.error();
    if (refusal) return *refusal;
    if (complete) return Ok{};
    return Error::sentence(std::string(kind.unfinished));
}

// The list of the channels Asterisk carries, asked for by `request`.
ListKind channel_list(std::string_view request) {
    // The request is held as a view, so its text must outlive the ListKind; both callers pass
    // literals. The item name is compared whole because the end event begins with the same
    // letters.
    return {
        .request = request,
        .line_limit = channel_list_line_limit,
        .is_end = [](std::string_view event) { return event == "CoreShowChannelsComplete"; },
        .is_item = [](std::string_view event) { return event == "CoreShowChannel"; },
        .unfinished = "asterisk did not finish listing the channels",
    };
}

}  // namespace

// Gives calls rather than channels: the channels of one call share a Linkedid, and each id is kept
// once, in the order first seen. Channels with the ids 10.1, 10.1 and 10.2 give 10.1 and 10.2.
Result<std::vector<std::string>> list_channels(const AmiLogin& login, const AmiTimes& times) {
    const ListKind kind = channel_list("Action: CoreShowChannels\r\nActionID: quolix-channels\r\n\r\n");
    std::vector<std::string> calls;
    auto listed = run_list(login, times, kind, [&](const AmiBlock& block) {
        std::string linked = field_after(block, "Linkedid:");
        if (!linked.empty() && std::find(calls.begin(), calls.end(), linked) == calls.end()) calls.push_back(linked);
    });
    if (!listed) return listed.error();
    return calls;
}

Result<std::vector<AmiChannel>> list_channel_states(const AmiLogin& login, const AmiTimes& times) {
    const ListKind kind = channel_list("Action: CoreShowChannels\r\nActionID: quolix-channel-states\r\n\r\n");
    std::vector<AmiChannel> channels;
    auto listed = run_list(login, times, kind, [&](const AmiBlock& block) {
        std::string name = field_after(block, "Channel:");
        if (name.empty()) return;
        const std::string state = field_after(block, "ChannelState:");
        int number = -1;  // a state that is no number is none of the known ones
        // from_chars leaves number untouched when it can't convert, so an empty or missing state
        // stays -1, while "6" becomes 6.
        std::from_chars(state.data(), state.data() + state.size(), number);
        channels.push_back({.name = std::move(name), .state = number});
    });
    if (!listed) return listed.error();
    return channels;
}

Status hang_up_channel(const AmiLogin& login, const std::string& channel, const AmiTimes& times) {
    const AmiHeaders headers = {{"Action", "Hangup"}, {"Channel", channel}};
    return run_ami_action(login, "quolix-hangup", headers, "asterisk did not hang up " + channel, times);
}

Status ping(const AmiLogin& login, const AmiTimes& times) {
    return run_ami_action(login, "quolix-ping", {{"Action", "Ping"}}, "asterisk did not answer a ping", times);
}

Result<std::vector<AmiRegistration>> list_registrations(const AmiLogin& login, const AmiTimes& times) {
    const ListKind kind{
        .request = "Action: PJSIPShowRegistrationsOutbound\r\nActionID: quolix-registrations\r\n\r\n",
        .line_limit = registration_list_line_limit,
        .is_end = [](std::string_view event) { return ends_with(event, "Complete"); },
        .is_item = [](std::string_view event) { return starts_with(event, "OutboundRegistrationDetail"); },
        .unfinished = "asterisk did not finish listing the registrations",
    };
    std::vector<AmiRegistration> registrations;
    auto listed = run_list(login, times, kind, [&](const AmiBlock& block) {
        std::string name = field_after(block, "ObjectName:");
        if (name.empty()) return;
        // Only the exact word "Registered" counts; any other status, or none, gives false.
        registrations.push_back({.name = std::move(name), .registered = field_after(block, "Status:") == "Registered"});
    });
    if (!listed) return listed.error();
    return registrations;
}

Status mute_recording(const AmiLogin& login, const std::string& channel, bool pause, const AmiTimes& times) {
    // State "1" mutes and "0" unmutes, in both directions of the audio. MixMonitor itself keeps
    // running meanwhile, so the same recording goes on after a pause.
    const AmiHeaders headers = {
        {"Action", "MixMonitorMute"}, {"Channel", channel}, {"Direction", "both"}, {"State", pause ? "1" : "0"}};
    return run_ami_action(login, "quolix-mute", headers, "asterisk did not pause the recording", times);
}

Result<bool> stop_recording(const AmiLogin& login, const std::string& channel, const AmiTimes& times) {
    const AmiHeaders headers = {{"Action", "StopMixMonitor"}, {"Channel", channel}};
    // Uses send_ami_action to see the answer itself: a refusal by Asterisk comes back as false,
    // and an error is returned only when no answer was obtained.
    auto answer = send_ami_action(login, "quolix-stop-recording", headers, "asterisk did not stop the recording", times);
    if (!answer) return answer.error();
    return answer->success;
}

Status pause_queue_member(const AmiLogin& login, const std::string& queue, const std::string& interface, bool paused,
                          const std::string& reason, const AmiTimes& times) {
    // Naming the queue limits the change to that one; QueuePause without a queue acts on all the
    // queues the member belongs to.
    AmiHeaders headers = {
        {"Action", "QueuePause"}, {"Queue", queue}, {"Interface", interface}, {"Paused", paused ? "true" : "false"}};
    // Without a reason Asterisk empties the one an earlier pause left.
    if (!reason.empty()) headers.emplace_back("Reason", reason);
    return run_ami_action(login, "quolix-queue-pause", headers, "asterisk did not pause the agent", times);
}

Status originate_call(const AmiLogin& login, const std::string& channel, const std::string& context,
                      const std::string& extension, const std::string& caller_id, std::uint32_t ring_seconds,
                      const AmiTimes& times) {
    // Timeout is in milliseconds, so 30 seconds become 30000; widening to 64 bits before
    // multiplying keeps a large value from wrapping. With Async set, Asterisk answers once it has
    // queued the call, so success doesn't mean that anyone picked up.
    const AmiHeaders headers = {
        {"Action", "Originate"},
        {"Channel", channel},
        {"Context", context},
        {"Exten", extension},
        {"Priority", "1"},
        {"CallerID", caller_id},
        {"Timeout", std::to_string(static_cast<std::uint64_t>(ring_seconds) * 1000)},
        {"Async", "true"},
    };
    return run_ami_action(login, "quolix-originate", headers, "asterisk refused the call", times);
}

}  // namespace quolix::manager
