#pragma once
// Routes of a method and a path template, registered in groups that share guards and a body
// limit; a fallback for paths no route takes; layers applied to every response.
//
// A template is a path whose segments are literal or a name in braces ("/api/message/{extension}/{id}");
// a brace segment matches exactly one non-empty decoded segment. A literal segment wins over a
// brace segment in the same place, so "/api/surface/live" is taken before "/api/surface/{id}".

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.hpp"
#include "web/request.hpp"
#include "web/response.hpp"

namespace quolix::web {

// What a request body may hold when neither its group nor its route says otherwise.
inline constexpr std::size_t default_body_limit = 2'097'152;

using Handler = std::function<Task<Response>(Request&)>;
// Runs before the handler, seeing the header, query and cookies but not the body: an answer stops
// the request there; nothing lets it through. A guard may attach what it found to the request.
using Guard = std::function<Task<std::optional<Response>>(Request&)>;
// The body limit of a route as a function of the request after its guards ran.
using BodyLimit = std::function<std::size_t(const Request&)>;
// Changes every response the router gives, routes and fallback alike.
using Layer = std::function<void(Response&)>;
// The answer to a body over its limit, as a function of the request's header.
using TooLarge = std::function<Response(const Request&)>;
// The answer of a door with a shape of its own to a request that misses its routes: status 404
// for a path no route takes (`allowed` empty), 405 for a method the path does not take (`allowed`
// the methods it does take, as the "allow" header lists them, which the router sets).
using Unrouted = std::function<Response(const Request& request, unsigned status, std::string_view allowed)>;

// The answer when a body is over its limit: 413 with the text the JSON and form readers share.
Response body_too_large();

class RouteGroup {
public:
    // Adds a guard; guards run in the order they were added, for every route of the group.
    RouteGroup& guard(Guard guard);
    // The body limit of every route of the group; a route's own limit may only lower it.
    RouteGroup& body_limit(std::size_t bytes);
    // The plain text of the group's 413, given for a body over its limit and for one that cannot
    // be read to its end. Without it, the shared text of body_too_large(), and a body that breaks
    // off in a way the HTTP reader names is answered 400.
    RouteGroup& too_large_text(std::string text);
    // The group's whole answer to a body over its limit or one that cannot be read to its end,
    // for doors that answer every failure in a shape of their own.
    RouteGroup& too_large_answer(Response answer);
    // The same, chosen by the request's header: for a door that takes bodies of more than one
    // kind and refuses each in its own words.
    RouteGroup& too_large_answer(TooLarge answer);
    // The group's routes may be served on the places a listener keeps for this machine's own
    // calls (Seats): the dial plan's, which must find a place when every other is taken.
    RouteGroup& keeps_seats();

    // Adds a route. `limit`, when given, decides the route's body limit per request.
    RouteGroup& route(std::string_view method, std::string_view path_template, Handler handler, BodyLimit limit = {});
    RouteGroup& get(std::string_view path_template, Handler handler);
    RouteGroup& post(std::string_view path_template, Handler handler, BodyLimit limit = {});
    RouteGroup& put(std::string_view path_template, Handler handler, BodyLimit limit = {});
    RouteGroup& patch(std::string_view path_template, Handler handler, BodyLimit limit = {});
    RouteGroup& del(std::string_view path_template, Handler handler);

private:
    friend class Router;

    struct Segment {
        std::string text;  // the literal, or the parameter's name
        bool is_param = false;
    };
    struct Route {
        std::string method;
        std::string path_template;
        std::vector<Segment> segments;
        Handler handler;
        BodyLimit limit;
    };

    std::vector<Guard> guards_;
    bool keeps_seats_ = false;
    std::optional<std::size_t> body_limit_;
    TooLarge too_large_;
    std::vector<Route> routes_;
};

// What the router decided for a request whose header has been read.
struct Dispatch {
    // The request is answered without its body: no route (404 or the fallback's answer needs no
    // reading), a method the path does not take (405), or a guard's refusal.
    std::optional<Response> answer;
    // Otherwise: read the body within `body_limit` bytes, then run this handler.
    const Handler* handler = nullptr;
    std::size_t body_limit = default_body_limit;
    // The route group's own answer to a body over its limit, when it has one.
    TooLarge too_large_answer;
    // Whether the request passed guards of its route, each of which asks who sends it (a
    // session, a token, a secret): a body on a door that asks nobody gets a shorter time.
    bool guarded = false;

    // The answer to this request's body over the limit.
    Response too_large(const Request& request) const;
};

class Router {
public:
    Router() = default;
    Router(Router&&) = default;
    Router& operator=(Router&&) = default;

    // A new group of routes; the reference stays valid while the router lives.
    RouteGroup& group();
    // Answers every request that no route's path takes. Without one, such requests answer 404
    // with an empty body.
    Router& fallback(Handler handler);
    // Applies `layer` to every response the router gives.
    Router& layer(Layer layer);
    // Answers the requests under the path `prefix` (whole segments, "/api/v1" takes "/api/v1/x"
    // and not "/api/v10") that miss every route, in place of the empty 404 or 405 and the fallback.
    Router& unrouted_under(std::string_view prefix, Unrouted answer);
    // Takes over the groups and the unrouted answers of `other`, which must have no fallback and
    // no layers of its own.
    // Throws std::logic_error when `other` routes a method and path this router already routes.
    Router& merge(Router other);

    // Matches the request (setting its path parameters), runs the guards of the route that
    // matched, and decides the body limit. HEAD is answered by a GET route. The layers are not
    // applied yet: `finish` does that to whatever is finally sent.
    Task<Dispatch> dispatch(Request& request) const;
    // Whether the route that takes the request's method and path is in a group that keeps seats.
    bool keeps_seats(const Request& request) const;
    // Applies the layers to a response about to be sent.
    void finish(Response& response) const;
    // Answers a request whose body is already read, as the server would: dispatch, the body
    // limit, the handler, the layers.
    Task<Response> answer(Request& request) const;

    // Every route's method and template, in the order they were added.
    std::vector<std::pair<std::string, std::string>> routes() const;

private:
    // The route that answers a request's method and path, with its group, and the methods the
    // most specific template that takes the path has; no route when none fits.
    struct Match {
        const RouteGroup::Route* best = nullptr;  // a route of that template, whatever its method
        const RouteGroup* group = nullptr;
        const RouteGroup::Route* route = nullptr;
        std::vector<std::string> allowed;
    };
    Match match(const Request& request) const;

    struct UnroutedPrefix {
        std::vector<std::string> segments;
        Unrouted answer;
    };
    // The unrouted answer for the request's path, or none.
    const Unrouted* unrouted_for(const Request& request) const;

    std::deque<RouteGroup> groups_;
    std::vector<UnroutedPrefix> unrouted_;
    Handler fallback_;
    std::vector<Layer> layers_;
};

}  // namespace quolix::web
