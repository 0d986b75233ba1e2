#include "web/router.hpp"

#include <algorithm>
#include <cassert>
#include <set>
#include <stdexcept>

#include "core/quiet_trim.hpp"
#include "core/text.hpp"

namespace quolix::web {
namespace {

// True when every segment of the template takes the segment of the path in its place.
template <class Segments>
bool takes(const Segments& pattern, const std::vector<std::string>& path) {
    if (pattern.size() != path.size()) return false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (pattern[i].is_param ? path[i].empty() : pattern[i].text != path[i]) return false;
    }
    return true;
}

// Compares two templates that take the same path: negative when `a` is more specific (a literal
// segment where `b` has a parameter, at the first place they differ), zero when they have the same
// shape.
template <class Segments>
int compare_specificity(const Segments& a, const Segments& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].is_param != b[i].is_param) return a[i].is_param ? 1 : -1;
    }
    return 0;
}

// The template with its parameters' names left out: "/a/{x}" and "/a/{y}" take the same paths.
template <class Segments>
std::string route_shape(const Segments& segments) {
    std::string shape;
    for (const auto& segment : segments) shape += segment.is_param ? std::string("/{}") : "/" + segment.text;
    return shape;
}

bool method_fits(std::string_view route_method, std::string_view request_method) {
    return route_method == request_method || (request_method == "HEAD" && route_method == "GET");
}

}  // namespace

Response body_too_large() { return Response::text(413, "Failed to buffer the request body: length limit exceeded"); }

RouteGroup& RouteGroup::guard(Guard guard) {
    guards_.push_back(std::move(guard));
    return *this;
}

RouteGroup& RouteGroup::body_limit(std::size_t bytes) {
    body_limit_ = bytes;
    return *this;
}

RouteGroup& RouteGroup::too_large_text(std::string text) { return too_large_answer(Response::text(413, std::move(text))); }

RouteGroup& RouteGroup::too_large_answer(Response answer) {
    return too_large_answer([answer = std::move(answer)](const Request&) { return answer; });
}

RouteGroup& RouteGroup::too_large_answer(TooLarge answer) {
    too_large_ = std::move(answer);
    return *this;
}

RouteGroup& RouteGroup::keeps_seats() {
    keeps_seats_ = true;
    return *this;
}

Response Dispatch::too_large(const Request& request) const {
    return too_large_answer ? too_large_answer(request) : body_too_large();
}

RouteGroup& RouteGroup::route(std::string_view method, std::string_view path_template, Handler handler,
                              BodyLimit limit) {
    assert(starts_with(path_template, "/") && "a route template starts with /");
    Route route{.method = std::string(method), .path_template = std::string(path_template),
                .handler = std::move(handler), .limit = std::move(limit)};
    if (path_template != "/") {
        for (const std::string& piece : split(path_template.substr(1), '/')) {
            const bool is_param = piece.size() > 2 && piece.front() == '{' && piece.back() == '}';
            route.segments.push_back(
                Segment{.text = is_param ? piece.substr(1, piece.size() - 2) : piece, .is_param = is_param});
        }
    }
    routes_.push_back(std::move(route));
    return *this;
}

RouteGroup& RouteGroup::get(std::string_view path_template, Handler handler) {
    return route("GET", path_template, std::move(handler));
}
RouteGroup& RouteGroup::post(std::string_view path_template, Handler handler, BodyLimit limit) {
    return route("POST", path_template, std::move(handler), std::move(limit));
}
RouteGroup& RouteGroup::put(std::string_view path_template, Handler handler, BodyLimit limit) {
    return route("PUT", path_template, std::move(handler), std::move(limit));
}
RouteGroup& RouteGroup::patch(std::string_view path_template, Handler handler, BodyLimit limit) {
    return route("PATCH", path_template, std::move(handler), std::move(limit));
}
RouteGroup& RouteGroup::del(std::string_view path_template, Handler handler) {
    return route("DELETE", path_template, std::move(handler));
}

RouteGroup& Router::group() { return groups_.emplace_back(); }

Router& Router::fallback(Handler handler) {
    fallback_ = std::move(handler);
    return *this;
}

Router& Router::unrouted_under(std::string_view prefix, Unrouted answer) {
    assert(starts_with(prefix, "/") && prefix.size() > 1 && "a prefix is a path of whole segments");
    unrouted_.push_back({.segments = split(prefix.substr(1), '/'), .answer = std::move(answer)});
    return *this;
}

const Unrouted* Router::unrouted_for(const Request& request) const {
    for (const UnroutedPrefix& under : unrouted_) {
        const std::vector<std::string>& path = request.segments();
        if (path.size() >= under.segments.size() &&
            std::equal(under.segments.begin(), under.segments.end(), path.begin()))
            return &under.answer;
    }
    return nullptr;
}

Router& Router::layer(Layer layer) {
    layers_.push_back(std::move(layer));
    return *this;
}

Router& Router::merge(Router other) {
    assert(!other.fallback_ && other.layers_.empty() && "a merged router brings only routes");
    // Two routes of one method and shape would leave one of them never answering: refuse the
    // merge while the router is built, before anything listens.
    std::set<std::pair<std::string, std::string>> bound;
    for (const RouteGroup& group : groups_)
        for (const RouteGroup::Route& route : group.routes_) bound.emplace(route.method, route_shape(route.segments));
    for (const RouteGroup& group : other.groups_) {
        for (const RouteGroup::Route& route : group.routes_) {
            if (bound.contains({route.method, route_shape(route.segments)})) {
                throw std::logic_error(route.method + " " + route.path_template + " is routed twice");
            }
        }
    }
    for (RouteGroup& group : other.groups_) groups_.push_back(std::move(group));
    for (UnroutedPrefix& under : other.unrouted_) unrouted_.push_back(std::move(under));
    return *this;
}

Router::Match Router::match(const Request& request) const {
    // The most specific template that takes the path decides; among the routes of that template,
    // the method picks the one, and no other template is tried.
    Match found;
    for (const RouteGroup& group : groups_) {
        for (const RouteGroup::Route& route : group.routes_) {
            if (!takes(route.segments, request.segments())) continue;
            if (!found.best || compare_specificity(route.segments, found.best->segments) < 0) found.best = &route;
        }
    }
    if (!found.best) return found;
    for (const RouteGroup& group : groups_) {
        for (const RouteGroup::Route& route : group.routes_) {
            if (!takes(route.segments, request.segments()) ||
                compare_specificity(route.segments, found.best->segments) != 0)
                continue;
            if (std::find(found.allowed.begin(), found.allowed.end(), route.method) == found.allowed.end())
                found.allowed.push_back(route.method);
            // An explicit HEAD route goes before the GET route that would also answer HEAD.
            if (method_fits(route.method, request.method()) && (!found.route || route.method == request.method())) {
                found.group = &group;
                found.route = &route;
            }
        }
    }
    return found;
}

bool Router::keeps_seats(const Request& request) const {
    const Match found = match(request);
    return found.group && found.group->keeps_seats_;
}

Task<Dispatch> Router::dispatch(Request& request) const {
    // Every request takes memory and frees it: its memory stays for the next one while requests
    // come, and goes back once they stop.
    note_memory_work();
    Match found = match(request);
    const Unrouted* unrouted = unrouted_for(request);
    if (!found.best) {
        if (unrouted) co_return Dispatch{.answer = (*unrouted)(request, 404, "")};
        if (fallback_) co_return Dispatch{.handler = &fallback_};
        co_return Dispatch{.answer = Response::empty(404)};
    }

    const RouteGroup* chosen_group = found.group;
    const RouteGroup::Route* chosen = found.route;
    if (!chosen) {
        std::string allow;
        for (const std::string& method : found.allowed) allow += (allow.empty() ? "" : ", ") + method;
        Response refused = unrouted ? (*unrouted)(request, 405, allow) : Response::empty(405);
        refused.headers.set("allow", allow);
        co_return Dispatch{.answer = std::move(refused)};
    }

    NameValues params;
    for (std::size_t i = 0; i < chosen->segments.size(); ++i) {
        if (chosen->segments[i].is_param) params.emplace_back(chosen->segments[i].text, request.segments()[i]);
    }
    request.set_params(std::move(params));

    for (const Guard& guard : chosen_group->guards_) {
        std::optional<Response> refusal = co_await guard(request);
        if (refusal) co_return Dispatch{.answer = std::move(refusal)};
    }

    std::size_t limit = default_body_limit;
    if (chosen_group->body_limit_) {
        limit = *chosen_group->body_limit_;
        if (chosen->limit) limit = std::min(limit, chosen->limit(request));
    } else if (chosen->limit) {
        limit = chosen->limit(request);
    }
    co_return Dispatch{.handler = &chosen->handler,
                       .body_limit = limit,
                       .too_large_answer = chosen_group->too_large_,
                       .guarded = !chosen_group->guards_.empty()};
}

void Router::finish(Response& response) const {
    for (const Layer& layer : layers_) layer(response);
}

Task<Response> Router::answer(Request& request) const {
    Dispatch dispatched = co_await dispatch(request);
    Response response;
    if (dispatched.answer) {
        response = std::move(*dispatched.answer);
    } else if (request.body().size() > dispatched.body_limit) {
        response = dispatched.too_large(request);
    } else {
        response = co_await (*dispatched.handler)(request);
    }
    finish(response);
    co_return response;
}

std::vector<std::pair<std::string, std::string>> Router::routes() const {
    std::vector<std::pair<std::string, std::string>> listed;
    for (const RouteGroup& group : groups_)
        for (const RouteGroup::Route& route : group.routes_) listed.emplace_back(route.method, route.path_template);
    return listed;
}

}  // namespace quolix::web
