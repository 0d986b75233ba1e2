/*
 * Builds routers from groups of routes and guards, serves them, and checks what real requests get
 * back. A request passes from the parsed target to the route that fits best, then through the
 * guards of that route's group in order, and then to the handler. Layers work on the finished
 * response, including refusals and errors that reached no handler. Routers are set up completely
 * before they are moved into the server; only the merge test keeps its router and has it answer
 * in-process.
 */
#include "web/router.hpp"

#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

#include "served.hpp"

namespace quolix::web {
namespace {

using testing::Client;
using testing::Reply;
using testing::Served;
namespace asio = boost::asio;

// A handler that names its route and the path parameters it was given.
Handler echo_route(std::string name) {
    // The body is a coroutine, and the captured name lives in the lambda object, not in the
    // coroutine's frame. The stored handler must therefore stay alive until the task has finished.
    return [name = std::move(name)](Request& request) -> Task<Response> {
        std::string text = name;
        for (const auto& [key, value] : request.params()) text += " " + key + "=" + value;
        co_return Response::text(200, text);
    };
}

// Matching goes segment by segment on decoded text. "/%61pi/surface" meets the literal "api", and
// "/wake/a%2Fb" fills one parameter with "a/b". A literal beats a parameter in the same place, so
// "/api/surface/live" gets its own route while "/api/surface/7" goes to {id}. An empty segment
// fills no parameter, which is why "/wake/" is a 404.
TEST(Router, TemplatesMatchDecodedSegments) {
    Router router;
    router.group()
        .get("/", echo_route("root"))
        .get("/wake/{extension}", echo_route("wake"))
        .get("/api/surface", echo_route("surface"))
        .get("/api/surface/live", echo_route("live"))
        .get("/api/surface/{id}", echo_route("surface-id"))
        .get("/api/message/{extension}/{id}", echo_route("message"))
        .get("/api/calls.csv", echo_route("csv"))
        .post("/api/apply", echo_route("apply"));
    // This template starts with a parameter and sits in a group of its own, which shows that
    // routes of separate groups are matched together.
    router.group().get("/{area}/settings", echo_route("area-settings"));
    Served served(std::move(router));

    struct Case {
        const char* name;
        std::string method;
        std::string target;
        unsigned status;
        std::string body;
    };
    const Case cases[] = {
        {"root", "GET", "/", 200, "root"},
        {"root with a query", "GET", "/?a=b", 200, "root"},
        {"one parameter", "GET", "/wake/201", 200, "wake extension=201"},
        {"parameter decoded", "GET", "/wake/%32%30%31", 200, "wake extension=201"},
        {"parameter with an encoded slash", "GET", "/wake/a%2Fb", 200, "wake extension=a/b"},
        {"parameter with UTF-8 and a blank", "GET", "/wake/J%C3%BCrgen%20M", 200, "wake extension=J\xC3\xBCrgen M"},
        {"plus stays a plus", "GET", "/wake/a+b", 200, "wake extension=a+b"},
        {"an empty segment is no parameter", "GET", "/wake/", 404, ""},
        {"a missing segment", "GET", "/wake", 404, ""},
        {"one segment too many", "GET", "/wake/201/more", 404, ""},
        {"literal before parameter", "GET", "/api/surface/live", 200, "live"},
        {"parameter beside a literal", "GET", "/api/surface/7", 200, "surface-id id=7"},
        {"shorter literal route", "GET", "/api/surface", 200, "surface"},
        {"encoded literal matches once decoded", "GET", "/%61pi/surface", 200, "surface"},
        {"two parameters", "GET", "/api/message/201/abc%3F", 200, "message extension=201 id=abc?"},
        {"dot inside a literal", "GET", "/api/calls.csv?since=1", 200, "csv"},
        {"parameter first, in another group", "GET", "/lobby/settings", 200, "area-settings area=lobby"},
        {"absolute-form target", "GET", "http://example.com/wake/9?x=1", 200, "wake extension=9"},
        {"letter case of a literal matters", "GET", "/API/surface", 404, ""},
        {"unknown path has an empty body", "GET", "/nothing/here", 404, ""},
        {"path that is not UTF-8", "GET", "/wake/%FF", 400, "Invalid URL: the path is not UTF-8 once decoded"},
    };
    // The cases share one connection, so each reply also has to leave it fit for the next request.
    Client client(served.port());
    for (const Case& c : cases) {
        const Reply reply = client.request(c.method, c.target);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body, c.body) << c.name;
        if (c.status == 404) {
            // An explicit length of zero tells the client where the reply ends; without it, a
            // reply on a kept connection would have no visible end.
            EXPECT_EQ(reply.headers.get("content-length"), "0") << c.name;
        }
        // Stops the test, because the remaining cases could not be sent on a closed connection.
        ASSERT_TRUE(reply.keep_alive) << c.name << ": requests without a body keep the connection";
    }
}

// A known path asked with the wrong method gives 405 with the methods it has in the Allow header,
// here "POST, PUT" for "/api/apply". Method names are compared with letter case, so "get" is
// refused as well.
TEST(Router, MethodsOfAKnownPath) {
    Router router;
    router.group()
        .post("/api/apply", echo_route("apply"))
        .route("PUT", "/api/apply", echo_route("apply-put"))
        .get("/api/calls", echo_route("calls"))
        .route("HEAD", "/own-head", echo_route("own-head"))
        .get("/own-head", echo_route("get-own-head"))
        .get("/api/surface/live", echo_route("live"));
    // The {id} template also fits "/api/surface/live" and would take a POST. The literal path is
    // more specific and has only GET, so the POST gets 405 and does not fall through to this
    // route.
    router.group().post("/api/surface/{id}", echo_route("surface-post"));
    Served served(std::move(router));

    struct Case {
        const char* name;
        std::string method;
        std::string target;
        unsigned status;
        std::string body;
        // nullopt means the reply must have no Allow header at all.
        std::optional<std::string> allow;
    };
    const Case cases[] = {
        {"POST route", "POST", "/api/apply", 200, "apply", std::nullopt},
        {"GET of a POST and PUT path", "GET", "/api/apply", 405, "", "POST, PUT"},
        {"DELETE of a GET path", "DELETE", "/api/calls", 405, "", "GET"},
        {"the most specific path decides the method", "POST", "/api/surface/live", 405, "", "GET"},
        {"method names are exact", "get", "/api/calls", 405, "", "GET"},
    };
    Client client(served.port());
    for (const Case& c : cases) {
        const std::optional<std::string> body = c.method == "POST" ? std::optional<std::string>("") : std::nullopt;
        const Reply reply = client.request(c.method, c.target, {}, body);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body, c.body) << c.name;
        EXPECT_EQ(reply.headers.get("allow"), c.allow) << c.name;
    }

    // HEAD is answered by the GET route, with its length and without its body; a HEAD route of
    // its own goes first. The GET after each proves no body bytes were left on the connection.
    const Reply head = client.request("HEAD", "/api/calls");
    EXPECT_EQ(head.status, 200u);
    // "calls" has five letters, so the length is that of the body a GET would bring.
    EXPECT_EQ(head.headers.get("content-length"), "5");
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(client.request("GET", "/api/calls").body, "calls");
    // The GET route's "get-own-head" would give 12, so 8 shows which of the two routes answered.
    EXPECT_EQ(client.request("HEAD", "/own-head").headers.get("content-length"), "8") << "the length of \"own-head\"";
    EXPECT_EQ(client.request("GET", "/own-head").body, "get-own-head");
}

// Passed from the first guard to the handler as an attachment, found there by its type.
struct Who {
    std::string name;
};

// A guard that returns nullopt lets the request go on, and one that returns a response ends it
// there. The list of names shows how far each request came: a wrong key leaves only "key", and
// "?deny=1" with the right key leaves "key" and "deny".
TEST(Router, GuardsRunInOrderBeforeTheHandler) {
    std::mutex mutex;
    std::vector<std::string> ran;
    // Called from guards and handlers while the server runs, and the list is read by the test,
    // hence the lock.
    auto note = [&](std::string what) {
        std::lock_guard lock(mutex);
        ran.push_back(std::move(what));
    };

    Router router;
    router.group()
        .guard([&](Request& request) -> Task<std::optional<Response>> {
            note("key");
            if (request.header("x-key") != "right") co_return Response::text(401, "sign in first");
            // Attached before the request is let through, so the handler can rely on it once this
            // guard has passed.
            request.attach(Who{.name = "ann"});
            co_return std::nullopt;
        })
        .guard([&](Request& request) -> Task<std::optional<Response>> {
            note("deny");
            if (request.query("deny")) co_return Response::empty(403);
            co_return std::nullopt;
        })
        .get("/private/{item}", [&](Request& request) -> Task<Response> {
            note("handler");
            const Who* who = request.attached<Who>();
            co_return Response::text(200, (who ? who->name : "nobody") + " " + request.param("item"));
        });
    // A group without guards: none of the checks above run, so nothing is attached and the answer
    // is "clean".
    router.group().get("/open", [&](Request& request) -> Task<Response> {
        note("open");
        co_return Response::text(200, request.attached<Who>() ? "attached" : "clean");
    });
    // Declared after the mutex and the list, so the server is destroyed first and its handlers
    // cannot outlast what they refer to.
    Served served(std::move(router));

    struct Case {
        const char* name;
        std::string target;
        std::vector<std::string> header_lines;
        unsigned status;
        std::string body;
        std::vector<std::string> ran;
    };
    // Guards belong to the matched route, not to the spelling of the path. "/%70rivate/x" decodes
    // to the guarded route and is refused, while "/private" lacks the item, matches no route and
    // runs no guard.
    const Case cases[] = {
        {"no key: refused by the first guard", "/private/x", {}, 401, "sign in first", {"key"}},
        {"wrong key", "/private/x", {"x-key: wrong"}, 401, "sign in first", {"key"}},
        {"the right key passes both guards", "/private/x", {"X-Key: right"}, 200, "ann x", {"key", "deny", "handler"}},
        {"the second guard refuses", "/private/x?deny=1", {"x-key: right"}, 403, "", {"key", "deny"}},
        {"an encoded path to a guarded route is guarded", "/%70rivate/x", {}, 401, "sign in first", {"key"}},
        {"a route of another group has no guard", "/open", {}, 200, "clean", {"open"}},
        {"no route: no guard runs", "/private", {}, 404, "", {}},
    };
    Client client(served.port());
    for (const Case& c : cases) {
        {
            // Held for the clearing only. If the lock lasted into the request, the guards would
            // wait for it while the test waited for their reply.
            std::lock_guard lock(mutex);
            ran.clear();
        }
        const Reply reply = client.request("GET", c.target, c.header_lines);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body, c.body) << c.name;
        std::lock_guard lock(mutex);
        EXPECT_EQ(ran, c.ran) << c.name;
    }
}

// Guards see the request line and headers before the body is read, so a refusal costs no upload.
// The cookie is missing here, and the handler must not run at all.
TEST(Router, GuardRefusesBeforeALargeBodyIsRead) {
    std::atomic<int> handled = 0;
    Router router;
    // The limit of 100,000,000 bytes is above the 50,000,000 announced, so the refusal comes from
    // the guard and not from the size.
    router.group()
        .guard([](Request& request) -> Task<std::optional<Response>> {
            if (!request.cookie("quolix_session")) co_return Response::text(401, "sign in first");
            co_return std::nullopt;
        })
        .body_limit(100'000'000)
        .post("/upload", [&](Request&) -> Task<Response> {
            ++handled;
            co_return Response::empty(200);
        });
    Served served(std::move(router));

    // The header promises 50 MB, and none of it is ever sent: the answer cannot wait for it.
    Client client(served.port());
    // Only 11 bytes of the body follow the headers, so a server that waited for the rest would
    // hang here.
    client.send("POST /upload HTTP/1.1\r\nhost: test\r\ncontent-length: 50000000\r\n\r\nfirst bytes");
    const Reply reply = client.receive();
    EXPECT_EQ(reply.status, 401u);
    EXPECT_EQ(reply.body, "sign in first");
    EXPECT_FALSE(reply.keep_alive) << "the unread body ends the connection";
    // The connection cannot be used again: bytes of the unread body would be taken for the start
    // of the next request.
    EXPECT_TRUE(client.closed_by_server());
    EXPECT_EQ(handled, 0);

    // The same with "expect: 100-continue": refused without the go-ahead.
    Client expecting(served.port());
    // With this header a client may hold its body back until the server says 100. Here the final
    // status comes instead, so the body need not be sent.
    expecting.send("POST /upload HTTP/1.1\r\nhost: test\r\ncontent-length: 50000000\r\nexpect: 100-continue\r\n\r\n");
    EXPECT_EQ(expecting.receive().status, 401u);
    EXPECT_EQ(handled, 0);
}

// Layers are applied to what routes, guards and the fallback return, and also to the router's own
// 404, 405 and 400.
TEST(Router, LayersReachEveryResponse) {
    auto no_cache = [](Response& response) { response.headers.set("cache-control", "no-cache"); };
    // Adds a line where the other layer sets one, so a second run would show as a second value.
    // The value is the status at that moment, which shows that the layer ran once the status was
    // settled.
    auto mark = [](Response& response) { response.headers.add("x-layer", std::to_string(response.status)); };
    auto guarded = [](Request& request) -> Task<std::optional<Response>> {
        if (!request.query("ok")) co_return Response::text(401, "no");
        co_return std::nullopt;
    };

    Router plain;
    plain.group().guard(guarded).get("/route", echo_route("route")).post("/post-only", echo_route("post"));
    plain.layer(no_cache).layer(mark);

    Router with_fallback;
    with_fallback.group().get("/route", echo_route("route"));
    // Takes the requests whose path fits no route, whatever their method, so "DELETE /route/x" is
    // answered here with 200 and not with 404.
    with_fallback.fallback(echo_route("fallback"));
    with_fallback.layer(no_cache).layer(mark);

    Served served_plain(std::move(plain));
    Served served_fallback(std::move(with_fallback));

    struct Case {
        const char* name;
        // A reference, so the two servers have to outlive the table.
        const Served& served;
        std::string method;
        std::string target;
        unsigned status;
        std::string body;
    };
    const Case cases[] = {
        {"route", served_plain, "GET", "/route?ok=1", 200, "route"},
        {"guard refusal", served_plain, "GET", "/route", 401, "no"},
        {"wrong method", served_plain, "GET", "/post-only", 405, ""},
        {"no route and no fallback", served_plain, "GET", "/elsewhere", 404, ""},
        {"bad target", served_plain, "GET", "/%FF", 400, "Invalid URL: the path is not UTF-8 once decoded"},
        {"route beside a fallback", served_fallback, "GET", "/route", 200, "route"},
        {"fallback", served_fallback, "GET", "/elsewhere", 200, "fallback"},
        {"fallback takes any method", served_fallback, "DELETE", "/route/x", 200, "fallback"},
    };
    for (const Case& c : cases) {
        // A new client each time, as the cases go to two servers on different ports.
        Client client(c.served.port());
        const Reply reply = client.request(c.method, c.target);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body, c.body) << c.name;
        EXPECT_EQ(reply.headers.get("cache-control"), "no-cache") << c.name;
        EXPECT_EQ(reply.headers.get_all("x-layer"), std::vector<std::string>{std::to_string(c.status)})
            << c.name << ": each layer once, in order, after the status is known";
    }
}

// Merging moves the routes over with the guards of their group. The guard refuses whatever reaches
// it, so a 401 proves that it came along, and "/lookup" shows that it did not spread to the other
// group.
TEST(Router, MergedRoutersKeepTheirGroupsAndGuards) {
    Router api;
    api.group()
        .guard([](Request&) -> Task<std::optional<Response>> { co_return Response::empty(401); })
        .get("/api/v1/things", echo_route("things"));
    Router router;
    router.group().get("/lookup", echo_route("lookup"));
    router.merge(std::move(api));
    // Merged routes are listed after the ones already there.
    EXPECT_EQ(router.routes(), (std::vector<std::pair<std::string, std::string>>{{"GET", "/lookup"},
                                                                               {"GET", "/api/v1/things"}}));

    // Answered in-process, the way the server answers.
    const auto answer = [&router](std::string target) {
        Result<Request> request = Request::make("GET", std::move(target));
        // Records a failure but does not stop, since ASSERT macros cannot be used in a lambda that
        // returns a value.
        EXPECT_TRUE(request);
        asio::io_context context;
        // Only queues the coroutine; it is run by context.run() on this same thread, which returns
        // when the work is done. Calling get() before that would wait forever. The request is
        // passed by reference and lives until the lambda returns, after the coroutine has ended.
        std::future<Response> future = asio::co_spawn(context, router.answer(*request), asio::use_future);
        context.run();
        return future.get();
    };
    EXPECT_EQ(answer("/lookup").body, "lookup");
    EXPECT_EQ(answer("/api/v1/things").status, 401u);
    // The shared prefix does not matter: without a matching route the guard is not asked, and the
    // answer is 404, not 401.
    EXPECT_EQ(answer("/api/v1/other").status, 404u);
}

}  // namespace
}  // namespace quolix::web
