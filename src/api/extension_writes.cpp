#include "api/extension_writes.hpp"

#include <optional>
#include <utility>

#include "api/api_builders.hpp"
#include "api/lookup.hpp"
#include "api/write_handler.hpp"

namespace quolix::api {
namespace {

std::optional<Extension> find_extension(const Snapshot& snapshot, std::string_view key) {
    const EndpointRecord* found = find_record(snapshot.endpoints, &EndpointRecord::extension, key);
    if (found == nullptr) return std::nullopt;
    return extension_from_record(*found);
}

// The not-found sentence after the sentences of the actions already run.
Halt not_found_after(std::string_view said_so_far, std::string_view key) {
    Halt halt = not_found(kind::extension, key);
    halt.sentence = join_sentences(said_so_far, halt.sentence);
    return halt;
}

web::Response answer_extension(unsigned status, const LiveFlag& live, const OrHalt<ExtensionWritten>& written) {
    if (!written) return answer_halt(written.halt());
    return answer_written(status, live, written.value().said, to_json(written.value().result));
}

}  // namespace

ActionArguments endpoint_update_arguments(std::string_view key, const ExtensionBody& body, const Extension& current) {
    return {
        {"key", std::string(key)},
        {"display_name", body.display_name.value_or(current.display_name)},
        {"recording", body.recording.value_or(current.recording)},
        {"mail", body.mail.value_or(current.mail)},
        {"endpoint_caller", body.caller.value_or(current.caller)},
    };
}

Task<OrHalt<ExtensionWritten>> apply_extension_body(std::string said_so_far, const ExtensionBody& body,
                                                     ApiBackend& backend, const web::Plugin& plugin,
                                                     std::string_view key, LiveFlag& live) {
    std::optional<Extension> current = find_extension(co_await backend.read_snapshot(), key);
    if (!current) co_return not_found_after(said_so_far, key);

    if (body.display_name || body.recording || body.mail || body.caller) {
        OrHalt<std::string> updated = co_await run_api_action(backend, plugin, "endpoint.update",
                                                              endpoint_update_arguments(key, body, *current), live);
        if (!updated) co_return Halt{.status = 422, .sentence = join_sentences(said_so_far, updated.halt().sentence)};
        said_so_far = join_sentences(said_so_far, updated.value());
    }
    // wake.toggle turns the setting over, so it runs only when another state is wanted.
    OrHalt<std::string> toggled =
        co_await set_active(backend, plugin, "wake.toggle", "extension", key, body.woken, current->woken, live);
    if (!toggled) co_return Halt{.status = 422, .sentence = join_sentences(said_so_far, toggled.halt().sentence)};
    said_so_far = join_sentences(said_so_far, toggled.value());

    std::optional<Extension> now = find_extension(co_await backend.read_snapshot(), key);
    if (!now) co_return not_found_after(said_so_far, key);
    co_return ExtensionWritten{.said = std::move(said_so_far), .result = std::move(*now)};
}

Task<web::Response> write_new_extension(ApiBackend& backend, const web::Plugin& plugin, ExtensionBody body) {
    const std::string key = body.extension.value_or("");
    LiveFlag live;
    const ActionArguments arguments{{"extension", key}, {"display_name", body.display_name.value_or("")}};
    OrHalt<std::string> added = co_await run_api_action(backend, plugin, "endpoint.add", arguments, live);
    if (!added) co_return answer_halt(added.halt());

    // The name went with endpoint.add; the rest of the body follows on the new extension, and
    // every later sentence comes after the one that shows its password.
    body.display_name.reset();
    OrHalt<ExtensionWritten> written =
        co_await apply_extension_body(std::move(added).value(), body, backend, plugin, key, live);
    co_return answer_extension(201, live, written);
}

Task<web::Response> write_extension(ApiBackend& backend, const web::Plugin& plugin, std::string key,
                                    const ExtensionBody& body) {
    LiveFlag live;
    OrHalt<ExtensionWritten> written = co_await apply_extension_body(std::string(), body, backend, plugin, key, live);
    co_return answer_extension(200, live, written);
}

Task<web::Response> create_extension(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_create<ExtensionBody>(std::move(state), request, write_new_extension);
}

Task<web::Response> update_extension(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_change<ExtensionBody>(std::move(state), request, "extension", write_extension);
}

}  // namespace quolix::api
