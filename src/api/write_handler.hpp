#pragma once
// The front of every write handler that takes a JSON body: the plugin the scope guard attached,
// the key in the path (for a change), the body read within its limits (a body that cannot be
// taken is answered 400 and nothing runs), then the write itself over the serving process's
// backend. The write is a plain coroutine of the backend, so tests run it over a scripted one.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "api/action_bridge.hpp"
#include "api/bodies.hpp"
#include "api/json_body.hpp"
#include "api/write_keys.hpp"

namespace quolix::api {

// A create: `write(backend, plugin, body)`.
template <class Body, class Write>
Task<web::Response> serve_create(std::shared_ptr<AppState> state, web::Request& request, Write write) {
    const web::Plugin& plugin = request_plugin(request);
    OrHalt<Body> body = read_json_body<Body>(request);
    if (!body) co_return answer_halt(body.halt());
    StateBackend backend(*state);
    co_return co_await write(backend, plugin, std::move(body).value());
}

// A change of the thing named by the path parameter: `write(backend, plugin, key, body)`. The body
// field of the same name as the parameter (`key_field`) may say the key again, and nothing else:
// a change keeps the key its path names. `as_stored` turns the path's key into the key as stored
// where the two differ (the catch-all number's "any").
template <class Body, class Write>
Task<web::Response> serve_change(std::shared_ptr<AppState> state, web::Request& request, std::string_view parameter,
                                 OptionalText Body::*key_field, Write write,
                                 std::string (*as_stored)(std::string_view) = nullptr) {
    const web::Plugin& plugin = request_plugin(request);
    std::string key = request.param(parameter);
    OrHalt<Body> body = read_json_body<Body>(request);
    if (!body) co_return answer_halt(body.halt());
    const std::string stored_key = as_stored ? as_stored(key) : key;
    if (std::optional<Halt> other = refuse_other_key(key, stored_key, body.value().*key_field, parameter)) {
        co_return answer_halt(*other);
    }
    StateBackend backend(*state);
    co_return co_await write(backend, plugin, std::move(key), std::move(body).value());
}

}  // namespace quolix::api
