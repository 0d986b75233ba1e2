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
#include "api/json_body.hpp"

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

// A change of the thing named by the path parameter: `write(backend, plugin, key, body)`.
template <class Body, class Write>
Task<web::Response> serve_change(std::shared_ptr<AppState> state, web::Request& request, std::string_view parameter,
                                 Write write) {
    const web::Plugin& plugin = request_plugin(request);
    std::string key = request.param(parameter);
    OrHalt<Body> body = read_json_body<Body>(request);
    if (!body) co_return answer_halt(body.halt());
    StateBackend backend(*state);
    co_return co_await write(backend, plugin, std::move(key), std::move(body).value());
}

}  // namespace quolix::api
