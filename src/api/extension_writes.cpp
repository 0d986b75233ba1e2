#include "api/extension_writes.hpp"

#include <optional>
#include <utility>

#include "api/api_builders.hpp"
#include "api/lookup.hpp"
#include "api/write_handler.hpp"
#include "api/write_keys.hpp"

namespace quolix::api {
namespace {

// The extension, or the 404 that names the key (or the 503 of extensions that could not be read)
// after the sentences of the actions already run.
OrHalt<Extension> find_extension(const Snapshot& snapshot, std::string_view said_so_far, std::string_view key) {
    OrHalt<const EndpointRecord*> found = find_in(snapshot, snapshot.endpoints, &EndpointRecord::extension, key);
    if (!found) return joined_halt(said_so_far, found.halt());
    if (found.value() == nullptr) return joined_halt(said_so_far, not_found(kind::extension, key));
    return extension_from_record(*found.value());
}

web::Response answer_extension(unsigned status, const LiveFlag& live, const OrHalt<ExtensionWritten>& written) {
    if (!written) return answer_halt(written.halt());
    return answer_written(status, live, written.value().said, to_json(written.value().result));
}

}  // namespace

ActionArguments endpoint_update_arguments(std::string_view key, const ExtensionBody& body) {
    ActionArguments arguments{{"key", std::string(key)}};
    name_given(arguments, "display_name", body.display_name);
    name_given(arguments, "recording", body.recording);
    name_given(arguments, "mail", body.mail);
    name_given(arguments, "endpoint_caller", body.caller);
    name_given(arguments, "endpoint_woken", body.woken);
    return arguments;
}

Task<OrHalt<ExtensionWritten>> apply_extension_body(const ExtensionBody& body, ApiBackend& backend,
                                                     const web::Plugin& plugin, std::string_view key, LiveFlag& live) {
    OrHalt<Extension> current = find_extension(co_await backend.read_snapshot(reach_of<EndpointRecord>()), "", key);
    if (!current) co_return current.halt();

    OrHalt<std::string> said =
        co_await run_api_change(backend, plugin, "endpoint.update", endpoint_update_arguments(key, body), live);
    if (!said) co_return said.halt();

    OrHalt<Extension> now = find_extension(co_await backend.read_snapshot(reach_of<EndpointRecord>()), said.value(), key);
    if (!now) co_return now.halt();
    co_return ExtensionWritten{.said = std::move(said).value(), .result = std::move(now).value()};
}

Task<web::Response> write_new_extension(ApiBackend& backend, const web::Plugin& plugin, ExtensionBody body) {
    LiveFlag live;
    ActionArguments arguments{{"extension", body.extension.value_or("")},
                              {"display_name", body.display_name.value_or("")}};
    // Every setting goes in with the extension, checked in its add, the wake-up switch too: a
    // refused one stores nothing, and the password the add shows is never shown for an extension
    // that was not made.
    name_given(arguments, "recording", body.recording);
    name_given(arguments, "mail", body.mail);
    name_given(arguments, "endpoint_caller", body.caller);
    name_given(arguments, "endpoint_woken", body.woken);
    // Held against its removal until it is read back and answered.
    const KeyedHolds::Hold hold = co_await hold_while_made("endpoint.add", arguments.at("extension"));
    OrHalt<Created> added = co_await run_api_create(backend, plugin, "endpoint.add", arguments, "extension", live);
    if (!added) co_return answer_halt(added.halt());
    const auto& [said, key] = added.value();

    OrHalt<Extension> made = find_extension(co_await backend.read_snapshot(reach_of<EndpointRecord>()), said, key);
    if (!made) co_return answer_created_halt(made.halt());
    co_return answer_written(201, live, said, to_json(made.value()));
}

Task<web::Response> write_extension(ApiBackend& backend, const web::Plugin& plugin, std::string key,
                                    const ExtensionBody& body) {
    LiveFlag live;
    OrHalt<ExtensionWritten> written = co_await apply_extension_body(body, backend, plugin, key, live);
    co_return answer_extension(200, live, written);
}

Task<web::Response> create_extension(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_create<ExtensionBody>(std::move(state), request, write_new_extension);
}

Task<web::Response> update_extension(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_change<ExtensionBody>(std::move(state), request, "extension", &ExtensionBody::extension,
                                                   write_extension);
}

}  // namespace quolix::api
