#include "serving/router_assembly.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "api/api_router.hpp"
#include "core/env.hpp"
#include "core/language.hpp"
#include "core/log.hpp"
#include "web/agent_pause.hpp"
#include "web/app_events.hpp"
#include "web/apply_route.hpp"
#include "web/audio_downloads.hpp"
#include "web/call_list.hpp"
#include "web/callback_requests.hpp"
#include "web/caller_lookup.hpp"
#include "web/endpoint_list.hpp"
#include "web/guards.hpp"
#include "web/line_lookup.hpp"
#include "web/live_stream.hpp"
#include "web/phone_setup.hpp"
#include "web/plugin_doors.hpp"
#include "web/recording_controls.hpp"
#include "web/same_origin.hpp"
#include "web/sign_in.hpp"
#include "web/sign_out.hpp"
#include "web/static_files.hpp"
#include "web/surface_routes.hpp"
#include "web/wake_routes.hpp"

namespace quolix {
namespace {

void add_dialplan_group(web::Router& router, const std::shared_ptr<AppState>& state) {
    auto& group = router.group();
    // The dial plan must reach the service also when every other place is taken.
    group.keeps_seats();
    group.guard(web::dialplan_secret_guard(state));
    group.get("/wake/{extension}", web::wake_phone(state));
    group.get("/message-wake/{extension}", web::wake_phone_for_message(state));
    group.get("/lookup", web::look_up_caller(state));
    group.get("/callback", web::take_callback_request(state));
    group.get("/recording/pause", web::pause_recording(state));
    group.get("/recording/request", web::request_recording(state));
    group.get("/agent/{extension}", web::toggle_agent_pause(state));
}

void add_web_interface_group(web::Router& router, const std::shared_ptr<AppState>& state) {
    auto& guarded = router.group();
    guarded.guard(web::session_guard(state));
    guarded.guard(web::same_origin_guard(state));
    guarded.get("/api/endpoints", web::list_endpoint_states(state));
    guarded.get("/api/calls", web::list_calls(state));
    guarded.post("/api/logout", web::sign_out(state));
    guarded.post("/api/apply", web::apply_routing_now(state));
    guarded.get("/api/surface", web::get_surface(state));
    guarded.get("/api/surface/live", web::live_stream(state));
    guarded.get("/api/recording/{call_id}", web::get_recording_audio(state));
    guarded.get("/api/message/{extension}/{id}", web::get_message_audio(state));
    guarded.get("/api/calls.csv", web::download_calls_csv(state));
    // Pressing from a screen has its own content-type check and a body limit by the person's
    // rights, so it is a group of its own behind the same session guard.
    web::add_screen_action_route(router, state);

    // Open routes of the same interface: signing in and fetching a phone's setup need no session.
    auto& open = router.group();
    open.post("/api/login", web::sign_in(state));
    open.get("/api/setup/{id}", web::download_phone_setup(state));
}

void add_phone_app_group(web::Router& router, const std::shared_ptr<AppState>& state) {
    router.group().post("/ruvato/event", web::receive_app_event(state));
}

void add_integration_group(web::Router& router, const std::shared_ptr<AppState>& state) {
    auto& group = router.group();
    group.guard(web::integration_secret_guard(state));
    group.get("/api/line/{extension}", web::get_line_setup(state));
}

void add_plugin_group(web::Router& router, const std::shared_ptr<AppState>& state) {
    auto& group = router.group();
    group.body_limit(plugin_body_limit);
    group.guard(web::plugin_token_guard(state));
    group.get("/api/plugin/state", web::read_plugin_state(state));
    group.post("/api/plugin/action", web::press_plugin_action(state));
    group.post("/api/plugin/hooks", web::register_plugin_hooks(state),
               [](const web::Request&) { return web::hooks_body_limit; });
}

// Text for an HTML page: the characters HTML gives a meaning written as entities.
std::string html_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// What "/" answers on a machine that serves no web interface: where the interface's files go
// (named in the environment file this service reads), and where the API is described, rather than
// an empty "not found".
constexpr std::string_view no_interface_page =
    "<!doctype html>\n"
    "<html lang=\"en\"><head><meta charset=\"utf-8\"><title>quolix</title></head><body>\n"
    "<h1>quolix is running</h1>\n"
    "<p>No web interface is served here. quolix composes the screens itself; the web interface is the browser "
    "program that shows them, shipped apart from this program as a folder of static files (an "
    "<code>index.html</code> and what it loads). Put that folder on this machine, name it in "
    "<code>QUOLIX_UI_DIR</code> in the environment file (<code>{env_file}</code>), and restart the "
    "service: this address then opens the sign-in.</p>\n"
    "<p>Without it, sign in with <code>POST /api/login</code> and the JSON body "
    "<code>{\"username\": \"…\", \"password\": \"…\"}</code> (an administrator is made with "
    "<code>quolix user add NAME --admin</code>, or by <code>quolix install</code>); the answer sets the session "
    "cookie, with which <code>GET /api/surface</code> gives the Overview screen (Remote Flutter Widgets text in "
    "JSON) and <code>POST /api/surface/action</code> presses on it.</p>\n"
    "<p>The HTTP API for other programs answers under <code>/api/v1</code>; its description is at "
    "<a href=\"/api/docs\">/api/docs</a>.</p>\n"
    "</body></html>\n";

void add_no_interface_page(web::Router& router) {
    const std::string file = env_file_path();
    std::string page =
        fill(no_interface_page, {{"env_file", html_text(file.empty() ? std::string(default_env_file) : file)}});
    router.group().get("/", [page = std::move(page)](web::Request&) -> Task<web::Response> {
        co_return web::Response::bytes(200, "text/html; charset=utf-8", page);
    });
}

// The static web interface from QUOLIX_UI_DIR, with "no-cache" on every answer of the router.
void add_static_interface(web::Router& router) {
    const std::string dir = read_env("QUOLIX_UI_DIR").value_or("");
    if (dir.empty()) {
        add_no_interface_page(router);
        return;
    }
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) {
        print_err(fmt::format("no interface at {}: the API still works, there is just nothing to look at", dir));
        add_no_interface_page(router);
        return;
    }
    print_err(fmt::format("serving the interface from {}", dir));
    router.fallback(web::serve_directory(dir));
    router.layer(web::no_cache_layer);
}

}  // namespace

web::Router assemble_router(std::shared_ptr<AppState> state) {
    web::Router router;
    add_dialplan_group(router, state);
    add_web_interface_group(router, state);
    add_phone_app_group(router, state);
    add_integration_group(router, state);
    add_plugin_group(router, state);
    // Before the static fallback, so no /api/v1 path falls through to the interface.
    router.merge(api::build_api_router(state));
    add_static_interface(router);
    return router;
}

}  // namespace quolix
