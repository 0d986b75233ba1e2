#include "api/outbound_route_writes.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "api/api_builders.hpp"
#include "api/lookup.hpp"
#include "api/write_handler.hpp"
#include "api/write_keys.hpp"
#include "core/text.hpp"

namespace quolix::api {
namespace {

// The route as the snapshot shows it; else `missing`, or the 503 of routes that could not be read
// after what was said so far.
OrHalt<Route> find_route(const Snapshot& snapshot, std::string_view pattern, const Halt& missing,
                         std::string_view said = {}) {
    return look_up_thing(snapshot, snapshot.outbound, &OutboundRecord::pattern, pattern, route_from_record, missing,
                         said);
}

// The route that outbound.add just stored: its sentence, and the wording of a change stored but
// not live that starts with it, begins with the pattern and a blank. The blank keeps _0X. from
// being taken for a new _0X.1. None found: 422 with the sentence.
OrHalt<Route> find_added_route(const Snapshot& snapshot, const std::string& added) {
    if (std::optional<Halt> unread = unread_halt(snapshot, SnapshotPart::outbound_routes)) {
        return joined_halt(added, *unread);
    }
    for (const OutboundRecord& route : snapshot.outbound) {
        if (starts_with(added, fmt::format("{} ", route.pattern))) return route_from_record(route);
    }
    return Halt{.status = 422, .sentence = added};
}

}  // namespace

ActionArguments route_arguments(const RouteBody& body) {
    ActionArguments arguments;
    name_given(arguments, "route_trunk", body.trunk);
    name_given(arguments, "route_caller", body.caller);
    name_given(arguments, "route_position", body.position);
    // A fallback list in the body replaces the stored one, an empty list included.
    if (body.fallbacks) {
        const std::vector<std::string>& fallbacks = *body.fallbacks;
        arguments["route_fallback_1"] = fallbacks.size() > 0 ? fallbacks[0] : std::string();
        arguments["route_fallback_2"] = fallbacks.size() > 1 ? fallbacks[1] : std::string();
    }
    name_given(arguments, "route_strip", body.strip);
    name_given(arguments, "route_prepend", body.prepend);
    return arguments;
}

Task<web::Response> write_new_route(ApiBackend& backend, const web::Plugin& plugin, const RouteBody& body) {
    ActionArguments arguments = route_arguments(body);
    arguments["route_pattern"] = body.pattern.value_or("");
    arguments["route_shape"] = body.shape.value_or("");
    // The switch goes in with the route, in its transaction.
    name_given(arguments, "route_active", body.active);

    // Held against its removal until it is answered, where the body names the pattern; a route
    // given by its shape alone gets its pattern from decide.
    KeyedHolds::Hold hold;
    if (body.pattern) hold = co_await hold_while_made("outbound.add", *body.pattern);
    LiveFlag live;
    OrHalt<std::string> added = co_await run_api_action(backend, plugin, "outbound.add", arguments, live);
    if (!added) co_return answer_halt(added.halt());

    // A route given by its shape gets its pattern from decide; the sentence names it.
    const OrHalt<Route> route = find_added_route(co_await backend.read_snapshot(reach_of<OutboundRecord>()), added.value());
    if (!route) co_return answer_created_halt(route.halt());
    co_return answer_written(201, live, added.value(), to_json(route.value()));
}

Task<web::Response> write_route(ApiBackend& backend, const web::Plugin& plugin, std::string key,
                                const RouteBody& body) {
    const OrHalt<Route> read = find_route(co_await backend.read_snapshot(reach_of<OutboundRecord>()), key, not_found(kind::route, key));
    if (!read) co_return answer_halt(read.halt());

    // Always run, an empty body included: a route keeps its pattern (a body naming another was
    // refused before), and the body's shape is not read. The switch goes with the rest, in the
    // update's transaction: a route that may not go off keeps its other fields too.
    ActionArguments arguments = route_arguments(body);
    arguments["key"] = key;
    name_given(arguments, "route_active", body.active);
    LiveFlag live;
    OrHalt<std::string> said = co_await run_api_action(backend, plugin, "outbound.update", arguments, live);
    if (!said) co_return answer_halt(said.halt());

    const OrHalt<Route> now =
        find_route(co_await backend.read_snapshot(reach_of<OutboundRecord>()), key, not_found(kind::route, key), said.value());
    if (!now) co_return answer_halt(now.halt());
    co_return answer_written(200, live, said.value(), to_json(now.value()));
}

Task<web::Response> create_route(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_create<RouteBody>(std::move(state), request, write_new_route);
}

Task<web::Response> update_route(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_change<RouteBody>(std::move(state), request, "pattern", &RouteBody::pattern, write_route);
}

}  // namespace quolix::api
