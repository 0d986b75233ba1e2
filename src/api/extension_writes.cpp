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
    return arguments;
}

Task<OrHalt<ExtensionWritten>> apply_extension_body(std::string said_so_far, const ExtensionBody& body,
                                                     ApiBackend& backend, const web::Plugin& plugin,
                                                     std::string_view key, LiveFlag& live) {
    // A create comes here with the sentence of its add: the fields that follow are part of making
    // the extension, not a change of it.
    const bool creating = !said_so_far.empty();
    OrHalt<Extension> current = find_extension(co_await backend.read_snapshot(reach_of<EndpointRecord>()), said_so_far, key);
    if (!current) co_return current.halt();

    if (std::optional<ActionArguments> update = naming_a_field(endpoint_update_arguments(key, body))) {
        const bool live_before = live.live;
        OrHalt<std::string> updated = co_await run_api_action(backend, plugin, "endpoint.update", *update, live);
        if (!updated) {
            co_return Halt{.status = updated.halt().status,
                           .sentence = join_sentences(said_so_far, updated.halt().sentence)};
        }
        // "Extension 201 is changed." would answer a create as a change; its sentence is kept where
        // it says that the change did not reach the phones.
        if (!creating || live.live != live_before) said_so_far = join_sentences(said_so_far, updated.value());
    }
    // wake.toggle turns the setting over, so it runs only when another state is wanted.
    OrHalt<std::string> toggled =
        co_await set_active(backend, plugin, "wake.toggle", "extension", key, body.woken, current.value().woken, live);
    if (!toggled) {
        co_return Halt{.status = toggled.halt().status,
                       .sentence = join_sentences(said_so_far, toggled.halt().sentence)};
    }
    said_so_far = join_sentences(said_so_far, toggled.value());

    OrHalt<Extension> now = find_extension(co_await backend.read_snapshot(reach_of<EndpointRecord>()), said_so_far, key);
    if (!now) co_return now.halt();
    co_return ExtensionWritten{.said = std::move(said_so_far), .result = std::move(now).value()};
}

Task<web::Response> write_new_extension(ApiBackend& backend, const web::Plugin& plugin, ExtensionBody body) {
    LiveFlag live;
    ActionArguments arguments{{"extension", body.extension.value_or("")},
                              {"display_name", body.display_name.value_or("")}};
    // Every setting goes in with the extension, checked in its add: a refused one stores nothing,
    // and the password the add shows is never shown for an extension that was not made.
    name_given(arguments, "recording", body.recording);
    name_given(arguments, "mail", body.mail);
    name_given(arguments, "endpoint_caller", body.caller);
    // Held against its removal until it is read back and answered.
    const KeyedHolds::Hold hold = co_await hold_while_made("endpoint.add", arguments.at("extension"));
    OrHalt<Created> added = co_await run_api_create(backend, plugin, "endpoint.add", arguments, "extension", live);
    if (!added) co_return answer_halt(added.halt());
    auto [said, key] = std::move(added).value();

    // Only the wake-up switch follows on the new extension, and its sentence comes after the one
    // that shows the password.
    body.display_name.reset();
    body.recording.reset();
    body.mail.reset();
    body.caller.reset();
    OrHalt<ExtensionWritten> written =
        co_await apply_extension_body(std::move(said), body, backend, plugin, key, live);
    if (!written) co_return answer_created_halt(written.halt());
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
    co_return co_await serve_change<ExtensionBody>(std::move(state), request, "extension", &ExtensionBody::extension,
                                                   write_extension);
}

}  // namespace quolix::api
