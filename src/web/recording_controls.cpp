#include "web/recording_controls.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/text.hpp"
#include "manager/manager_link.hpp"

namespace quolix::web {
namespace {

constexpr std::string_view no_channel = "no channel named";

std::string trimmed_query(const Request& request, std::string_view name) {
    return std::string(trim(request.query(name).value_or("")));
}

}  // namespace

bool toggle_recording_pause(PausedRecordings& paused, const std::string& key, MonotonicTime now) {
    std::erase_if(paused, [now](const auto& entry) { return now - entry.second >= recording_pause_memory; });
    if (paused.erase(key) > 0) return false;
    paused.emplace(key, now);
    return true;
}

std::vector<std::string> query_channels(const Request& request) {
    std::vector<std::string> channels;
    for (std::string_view name : {"channel", "peer"}) {
        std::string channel = trimmed_query(request, name);
        if (!channel.empty()) channels.push_back(std::move(channel));
    }
    return channels;
}

Handler request_recording(std::shared_ptr<AppState> state) {
    return [state](Request& request) -> Task<Response> {
        const std::vector<std::string> channels = query_channels(request);
        if (channels.empty()) co_return Response::text(200, std::string(no_channel));

        const manager::ManagerLink link(state->ami);
        std::size_t stopped = 0;
        for (const std::string& channel : channels) {
            auto answer = co_await link.stop_recording(channel);
            if (!answer) {
                // Recordings stopped on earlier channels stay stopped; the pause switch stays as it is.
                print_err(fmt::format("recording could not be asked about on {}: {}", channel, answer.error().text()));
                co_return Response::text(200, "no");
            }
            if (*answer) {
                print_out(fmt::format("recording stopped on {}", channel));
                ++stopped;
            }
        }

        // A recording just stopped or about to start is not a paused one: the next pause press
        // must pause it.
        if (const std::string call = trimmed_query(request, "call"); !call.empty()) {
            state->recording_pauses.update([&call](PausedRecordings& paused) { paused.erase(call); });
        }
        if (stopped > 0) co_return Response::text(200, "stopped");
        // The dial plan starts the recording on this answer: it is one somebody asked for.
        if (const std::string call = trimmed_query(request, "call"); !call.empty()) {
            state->recordings_asked.update([&call](std::map<std::string, MonotonicTime>& asked) {
                const MonotonicTime now = std::chrono::steady_clock::now();
                std::erase_if(asked, [now](const auto& entry) { return now - entry.second >= recording_pause_memory; });
                asked[call] = now;
            });
        }
        print_out(fmt::format("recording asked for on {}", channels.front()));
        co_return Response::text(200, "start");
    };
}

Handler pause_recording(std::shared_ptr<AppState> state, MonotonicClock now) {
    return [state, now](Request& request) -> Task<Response> {
        const std::vector<std::string> channels = query_channels(request);
        if (channels.empty()) co_return Response::text(200, std::string(no_channel));

        std::string key = trimmed_query(request, "call");
        if (key.empty()) key = channels.front();
        // The lock is held for the change of the map alone, never while Asterisk is asked.
        const bool pause = state->recording_pauses.update(
            [&](PausedRecordings& paused) { return toggle_recording_pause(paused, key, now()); });
        const std::string_view done_word = pause ? "paused" : "resumed";

        const manager::ManagerLink link(state->ami);
        std::size_t done = 0;
        for (const std::string& channel : channels) {
            auto muted = co_await link.mute_recording(channel, pause);
            if (!muted) {
                print_out(fmt::format("recording nothing to pause on {}: {}", channel, muted.error().text()));
                continue;
            }
            print_out(fmt::format("recording {} on {}", done_word, channel));
            ++done;
        }
        if (done > 0) co_return Response::text(200, std::string(done_word));

        // Nothing was muted on either leg: take the switch back, so the map is as it was.
        state->recording_pauses.update(
            [&](PausedRecordings& paused) { return toggle_recording_pause(paused, key, now()); });
        co_return Response::text(200, "nothing recording");
    };
}

}  // namespace quolix::web
