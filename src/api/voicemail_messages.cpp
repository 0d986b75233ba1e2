#include "api/voicemail_messages.hpp"

#include <fmt/format.h>

#include "api/action_bridge.hpp"
#include "api/bodies.hpp"
#include "api/call_reads.hpp"
#include "api/json_body.hpp"
#include "web/audio_downloads.hpp"

namespace quolix::api {
namespace {

// The one text that names a message to the actions: mailbox, one slash, id.
std::string message_key(std::string_view extension, std::string_view id) { return fmt::format("{}/{}", extension, id); }

// Looks the message up, then runs the action; the answer is its sentence alone.
Task<web::Response> run_message_action(AppState& state, const web::Request& request, std::string_view action,
                                       ActionArguments arguments) {
    const std::string& extension = request.param("extension");
    const std::string& id = request.param("id");
    // The snapshot is let go of before the action runs; a message that went in between is the
    // action's to answer.
    if (std::optional<Halt> missing = find_message(co_await read_snapshot(state, {.folders = FolderReach::every()}), extension, id)) {
        co_return answer_halt(*missing);
    }
    arguments.emplace("message", message_key(extension, id));
    OrHalt<std::string> said = co_await answer_api_action(state, request_plugin(request), action, arguments);
    if (!said) co_return answer_halt(said.halt());
    co_return answer_said(said.value());
}

}  // namespace

std::optional<Halt> find_message(const Snapshot& snapshot, std::string_view extension, std::string_view id) {
    for (const MessageRecord& message : snapshot.messages) {
        if (message.extension == extension && message.id == id) return std::nullopt;
    }
    return not_found(message_kind(extension), id);
}

Task<web::Response> message_wav(std::shared_ptr<AppState> state, web::Request& request) {
    co_return answer_audio(
        co_await web::read_message_wav(*state, request, request.param("extension"), request.param("id")));
}

Task<web::Response> delete_message(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await run_message_action(*state, request, "message.drop", {});
}

Task<web::Response> forward_message(std::shared_ptr<AppState> state, web::Request& request) {
    OrHalt<ForwardBody> body = read_json_body<ForwardBody>(request);
    if (!body) co_return answer_halt(body.halt());
    co_return co_await run_message_action(*state, request, "message.forward", {{"forward_to", body.value().to}});
}

}  // namespace quolix::api
