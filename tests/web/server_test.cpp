/*
 * Starts HTTP servers on loopback and checks from the client's end of the socket how they answer,
 * refuse, time out and close connections. Except for the bind test at the end, a test fills a
 * Router, moves it into a Served, which serves it on threads of its own, and then drives it
 * through Client objects whose calls block until their step is done. State that handlers capture
 * by reference is declared before the Served, so that it outlives the server, and is atomic
 * because the test thread uses it too. What the server does on its own threads is either seen
 * through a reply or a close, or polled for until a deadline. The timing tests set the limit under
 * test to a second and push the competing limits to an hour, far past the client's ten seconds, so
 * that a close can come from one limit alone.
 */
#include "web/server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/connection_lanes.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"

#include "support/http_client.hpp"

#include "served.hpp"

namespace quolix::web {
namespace {

using testing::Client;
using testing::Reply;
using testing::Served;
namespace asio = boost::asio;

// A handler that answers with the size of the body it was given.
Task<Response> body_size(Request& request) { co_return Response::text(200, std::to_string(request.body().size())); }

// The body in chunked transfer coding, in chunks of `chunk` bytes, each with `extension` after
// its size.
std::string chunked(const std::string& body, std::size_t chunk, const std::string& extension = "") {
    std::string text;
    // The size line is in hexadecimal: a body of 594 bytes in chunks of 300 becomes "12c" and
    // "126", then the closing "0". The extension goes on the data chunks and not on that last one.
    // An empty body skips the loop and gives the closing chunk alone.
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        const std::string piece = body.substr(at, chunk);
        char size[32];
        std::snprintf(size, sizeof size, "%zx", piece.size());
        text += size + extension + "\r\n" + piece + "\r\n";
    }
    return text + "0\r\n\r\n";
}

// An empty mark that a guard attaches to a request; the route's limit function finds it by its
// type, so its presence is all that counts.
struct Admin {};

TEST(HttpServer, KeepAliveServesRequestsOneAfterAnother) {
    Router router;
    router.group()
        .get("/peer", [](Request& request) -> Task<Response> {
            // The peer port tells connections apart: a client that had to reconnect would normally
            // get another port, and the two bodies compared below would differ.
            co_return Response::text(200, request.peer_address() + " " + std::to_string(request.peer_port()));
        })
        .post("/size", body_size);
    Served served(std::move(router));

    Client client(served.port());
    const Reply first = client.request("GET", "/peer");
    const Reply second = client.request("POST", "/size", {}, std::string("hello"));
    const Reply third = client.request("GET", "/peer");
    EXPECT_EQ(first.status, 200u);
    EXPECT_TRUE(starts_with(first.body, "127.0.0.1 "));
    EXPECT_EQ(second.body, "5");
    EXPECT_EQ(third.body, first.body) << "the same connection, so the same peer port";
    EXPECT_TRUE(third.keep_alive);

    // Two requests written at once are answered in order.
    Client pipelined(served.port());
    // Both requests leave in one write, so the server may read the second along with the first and
    // must keep those bytes. The client has the same duty: its buffer lives as long as the
    // connection, so what it reads past the first answer is there for the second receive().
    pipelined.send(Client::request_text("POST", "/size", {}, std::string("abc")) +
                   Client::request_text("POST", "/size", {}, std::string("abcdefgh")));
    EXPECT_EQ(pipelined.receive().body, "3");
    EXPECT_EQ(pipelined.receive().body, "8");

    struct Case {
        const char* name;
        std::string request;
    };
    // The two ways a connection ends after one answer: the client asks for it, or speaks HTTP/1.0,
    // where closing is the default. The answer must say so as well as the socket, hence the checks
    // of both keep_alive and the close.
    const Case closing[] = {
        {"connection: close", "GET /peer HTTP/1.1\r\nhost: t\r\nconnection: close\r\n\r\n"},
        {"HTTP/1.0 without keep-alive", "GET /peer HTTP/1.0\r\n\r\n"},
    };
    for (const Case& c : closing) {
        Client client(served.port());
        client.send(c.request);
        const Reply reply = client.receive();
        EXPECT_EQ(reply.status, 200u) << c.name;
        EXPECT_FALSE(reply.keep_alive) << c.name;
        EXPECT_TRUE(client.closed_by_server()) << c.name;
    }
}

TEST(HttpServer, BodyLimitsOfGroupRouteAndDefault) {
    Router router;
    // The smaller of the two limits holds. With 1000 on the group, a route that says 5000 still
    // refuses 1001 bytes, while a route that says 500 refuses 501.
    router.group()
        .body_limit(1000)
        .post("/group", body_size)
        .post("/group-over-route", body_size, [](const Request&) { return std::size_t{5000}; })
        .post("/route-under-group", body_size, [](const Request&) { return std::size_t{500}; });
    router.group()
        .guard([](Request& request) -> Task<std::optional<Response>> {
            // Any value of the header marks the request, and nullopt lets it go on to the route.
            // The limit function below looks for the mark, so guards have to run before the limit
            // is chosen; in the other order the 3000-byte case would get 413.
            if (request.header("x-admin")) request.attach(Admin{});
            co_return std::nullopt;
        })
        .post("/by-person", body_size, [](const Request& request) {
            return request.attached<Admin>() ? std::size_t{3000} : std::size_t{1000};
        });
    router.group().post("/default", body_size);
    Served served(std::move(router));

    enum class Framing { length, chunks, chunks_with_extensions };
    struct Case {
        const char* name;
        std::string target;
        std::vector<std::string> header_lines;
        std::size_t size;
        Framing framing;
        unsigned status;
    };
    // The cases come in pairs, at the limit and one byte past it, so an off-by-one in either
    // direction fails. With extensions, 594 bytes travel as chunks of 300 and 294, and 594 + 2 *
    // 203 is exactly 1000; 595 bytes make 1001.
    const Case cases[] = {
        {"group limit reached", "/group", {}, 1000, Framing::length, 200},
        {"group limit passed", "/group", {}, 1001, Framing::length, 413},
        {"group limit reached in chunks", "/group", {}, 1000, Framing::chunks, 200},
        {"group limit passed in chunks", "/group", {}, 1001, Framing::chunks, 413},
        // Each chunk's extension of 203 bytes counts as the body does.
        {"chunk extensions reach the limit", "/group", {}, 594, Framing::chunks_with_extensions, 200},
        {"chunk extensions pass the limit", "/group", {}, 595, Framing::chunks_with_extensions, 413},
        {"empty body", "/group", {}, 0, Framing::length, 200},
        {"the group limit goes before the route's", "/group-over-route", {}, 1001, Framing::length, 413},
        {"a route may lower its group's limit", "/route-under-group", {}, 500, Framing::length, 200},
        {"a route's lower limit passed", "/route-under-group", {}, 501, Framing::length, 413},
        {"route limit for a person", "/by-person", {}, 1001, Framing::length, 413},
        {"route limit for an administrator", "/by-person", {"x-admin: yes"}, 3000, Framing::length, 200},
        {"route limit for an administrator passed", "/by-person", {"x-admin: yes"}, 3001, Framing::chunks, 413},
        {"default limit reached", "/default", {}, default_body_limit, Framing::length, 200},
        {"default limit passed", "/default", {}, default_body_limit + 1, Framing::length, 413},
    };
    for (const Case& c : cases) {
        const std::string body(c.size, 'b');
        // A connection for each case, since a refused body ends the one it came on.
        Client client(served.port());
        if (c.framing == Framing::length) {
            client.send(Client::request_text("POST", c.target, c.header_lines, body));
        } else {
            std::vector<std::string> lines = c.header_lines;
            lines.push_back("transfer-encoding: chunked");
            // Three bytes of ";x=" and 200 of filler make the 203 that the table counts on;
            // another length here, or another chunk size below, changes which body sizes sit at
            // the limit.
            const std::string extension = c.framing == Framing::chunks ? "" : ";x=" + std::string(200, 'e');
            client.send(Client::request_text("POST", c.target, lines, std::nullopt) + chunked(body, 300, extension));
        }
        const Reply reply = client.receive();
        EXPECT_EQ(reply.status, c.status) << c.name;
        if (c.status == 200) {
            EXPECT_EQ(reply.body, std::to_string(c.size)) << c.name;
            EXPECT_TRUE(reply.keep_alive) << c.name;
        } else {
            EXPECT_EQ(reply.body, "Failed to buffer the request body: length limit exceeded") << c.name;
            EXPECT_FALSE(reply.keep_alive) << c.name;
            // Part of a refused body may still be on its way, and on a connection kept open those
            // bytes would be read as the start of the next request.
            EXPECT_TRUE(client.closed_by_server()) << c.name;
        }
    }
}

TEST(HttpServer, BodiesArriveWhateverTheirPieces) {
    Router router;
    router.group().post("/echo", [](Request& request) -> Task<Response> { co_return Response::text(200, request.body()); });
    Served served(std::move(router));

    std::string body;
    for (int i = 0; i < 200; ++i) body += "line " + std::to_string(i) + "\r\n";
    const std::string by_length = Client::request_text("POST", "/echo", {}, body);
    const std::string by_chunks =
        Client::request_text("POST", "/echo", {"transfer-encoding: chunked"}, std::nullopt) + chunked(body, 7);
    for (const std::string* text : {&by_length, &by_chunks}) {
        // Single bytes split every size line and line end, the uneven sizes move the cuts around
        // from one round to the next, and 64 puts several small chunks into one write.
        for (const std::vector<std::size_t>& pieces : std::vector<std::vector<std::size_t>>{{1}, {3, 1, 4, 1, 5, 9}, {64}}) {
            Client client(served.port());
            client.send_in_pieces(*text, pieces);
            const Reply reply = client.receive();
            EXPECT_EQ(reply.status, 200u);
            EXPECT_EQ(reply.body, body);
        }
    }
}

TEST(HttpServer, ExpectContinueGetsTheGoAheadOnlyWithinTheLimit) {
    Router router;
    router.group().body_limit(10).post("/small", body_size);
    Served served(std::move(router));

    Client client(served.port());
    // The header goes alone, as a client that waits for the go-ahead sends it. The 100 is a
    // response without a body, so receive() stops right after it and the next receive() gets the
    // final answer.
    client.send("POST /small HTTP/1.1\r\nhost: t\r\ncontent-length: 4\r\nexpect: 100-continue\r\n\r\n");
    EXPECT_EQ(client.receive().status, 100u);
    client.send("abcd");
    const Reply reply = client.receive();
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, "4");

    Client over(served.port());
    // One byte over the limit of 10, and the body is never sent: the 413 has to come from the
    // announced length alone, with no 100 before it.
    over.send("POST /small HTTP/1.1\r\nhost: t\r\ncontent-length: 11\r\nexpect: 100-continue\r\n\r\n");
    EXPECT_EQ(over.receive().status, 413u);
}

TEST(HttpServer, BrokenRequestsEndOnlyTheirConnection) {
    std::atomic<int> calls = 0;
    Router router;
    router.group()
        .get("/fail", [&](Request&) -> Task<Response> {
            ++calls;
            throw std::runtime_error("handler broke");
            // Never reached, but it makes the lambda a coroutine. Without it the exception would
            // leave the call itself, before there was a Task to await, and the test would cover a
            // different path.
            co_return Response::empty(200);
        })
        .get("/huge", [](Request&) -> Task<Response> { co_return Response::text(200, std::string(32 << 20, 'h')); })
        .get("/ok", testing::answer_text("ok"))
        .post("/size", body_size);
    Served served(std::move(router));

    struct Case {
        const char* name;
        std::string request;
        unsigned status;
    };
    // The header limit is 64 KiB, or 65,536 bytes, so the 70,000 of one line pass it. The bad
    // length is sent to a path that has no POST route and still expects 400: the header is refused
    // before the route matters.
    const Case cases[] = {
        {"not HTTP", "HELLO THERE\r\n\r\n", 400},
        {"a header line without a colon", "GET /ok HTTP/1.1\r\nhost t\r\n\r\n", 400},
        {"a length that is no number", "POST /ok HTTP/1.1\r\ncontent-length: ten\r\n\r\n", 400},
        {"a header over its limit", "GET /ok HTTP/1.1\r\nx-big: " + std::string(70'000, 'x') + "\r\n\r\n", 431},
        {"a broken chunk", "POST /size HTTP/1.1\r\nhost: t\r\ntransfer-encoding: chunked\r\n\r\nzz\r\n", 400},
        {"a handler that throws", "GET /fail HTTP/1.1\r\nhost: t\r\n\r\n", 500},
    };
    for (const Case& c : cases) {
        Client client(served.port());
        client.send(c.request);
        EXPECT_EQ(client.receive().status, c.status) << c.name;
        EXPECT_TRUE(client.closed_by_server()) << c.name;
    }
    // The throwing handler ran once for its one request, so the failure was answered and not tried
    // again.
    EXPECT_EQ(calls, 1);

    // Clients that leave before the answer is written, or while it is.
    for (int i = 0; i < 3; ++i) {
        // The answer is 32 << 20, or 33,554,432, bytes, far more than socket buffers usually hold,
        // so the server is likely to meet the closed connection in the middle of its write.
        // Nothing is read here; the check is that a later client is still served.
        Client leaving(served.port());
        leaving.send("GET /huge HTTP/1.1\r\nhost: t\r\n\r\n");
        leaving.close();
    }
    Client halfway(served.port());
    halfway.send("POST /ok HTTP/1.1\r\nhost: t\r\ncontent-length: 100\r\n\r\nonly part of it");
    halfway.close();

    Client after(served.port());
    EXPECT_EQ(after.request("GET", "/ok").body, "ok") << "the server still serves";
}

// The 64 KiB of a header are the request line and every header line together, however they are
// split into lines and however the bytes arrive.
TEST(HttpServer, TheHeaderLimitHoldsForTheWholeHeader) {
    Router router;
    router.group().get("/ok", testing::answer_text("ok"));
    Served served(std::move(router));

    // `count` header lines of 12 bytes each ("x-NNNNN: v" and its line end).
    const auto short_lines = [](int count) {
        std::string lines;
        // The number is padded to five digits, which keeps every line at 12 bytes for any count up
        // to 100,000, so sizes can be worked out from the count.
        for (int i = 0; i < count; ++i) lines += fmt::format("x-{:05}: v\r\n", i);
        return lines;
    };
    const std::string long_target = "/ok?" + std::string(40'000, 'q');
    struct Case {
        const char* name;
        std::string request;
        unsigned status;
    };
    // 7,000 lines make 84,000 bytes and 5,000 make 60,000, on either side of 65,536, though no
    // single line is long. In the second case the request line and the header line are about
    // 40,000 bytes each: either would fit alone, and only their sum is too much.
    const Case cases[] = {
        {"7,000 short lines", "GET /ok HTTP/1.1\r\nhost: t\r\n" + short_lines(7'000) + "\r\n", 431},
        {"a long request line and a long header line", "GET " + long_target + " HTTP/1.1\r\nx-big: " +
                                                            std::string(40'000, 'x') + "\r\n\r\n",
         431},
        {"5,000 short lines fit", "GET /ok HTTP/1.1\r\nhost: t\r\n" + short_lines(5'000) + "\r\n", 200},
    };
    for (const Case& c : cases) {
        Client client(served.port());
        client.send(c.request);
        EXPECT_EQ(client.receive().status, c.status) << c.name;
    }
    // What fits also fits when it arrives a few bytes at a time.
    Client dripping(served.port());
    // This takes the third case by its place in the table, so that entry has to stay the one that
    // fits. The three sizes add up to 1008, which spreads the 60,029 bytes over about 180 writes.
    dripping.send_in_pieces(cases[2].request, {1, 7, 1000});
    EXPECT_EQ(dripping.receive().status, 200u);
}

TEST(HttpServer, ABodyHasOneDeadlineThatOnlyArrivingBytesMoveOn) {
    Router router;
    router.group().post("/size", body_size);
    ConnectionTimes times;
    times.read = std::chrono::hours(1);  // far beyond the client's patience: it must not be what ends the body
    // A second of its own: a body sent with its header is in long before, however busy the machine.
    times.body = std::chrono::seconds(1);
    times.body_bytes_per_second = 5;  // every byte that arrives gives 200 ms more
    Served served(std::move(router), times);

    Client whole(served.port());
    EXPECT_EQ(whole.request("POST", "/size", {}, std::string(5'000, 'b')).body, "5000") << "a body sent at once";

    // Forty bytes of a hundred give the body eight seconds more than its own second: the rest,
    // sent two seconds later, is still taken.
    Client paused(served.port());
    paused.send("POST /size HTTP/1.1\r\nhost: t\r\ncontent-length: 100\r\n\r\n" + std::string(40, 'b'));
    std::this_thread::sleep_for(std::chrono::seconds(2));  // past the body's own time, well within what the bytes gave
    paused.send(std::string(60, 'b'));
    EXPECT_EQ(paused.receive().body, "100") << "the bytes that arrived moved the deadline on";

    // Ten bytes of a hundred, then nothing: the body's time (a second, and two seconds for the ten
    // bytes) ends the connection, not the read's hour.
    Client stalled(served.port());
    stalled.send("POST /size HTTP/1.1\r\nhost: t\r\ncontent-length: 100\r\n\r\n" + std::string(10, 'b'));
    // The deadline falls about three seconds after the start, inside the client's ten. A time-out
    // of the client's own is neither an end of stream nor a reset, so closed_by_server() then
    // gives false and the test fails.
    EXPECT_TRUE(stalled.closed_by_server()) << "closed by the body's deadline, not left open for a read's time";

    Client after(served.port());
    EXPECT_EQ(after.request("POST", "/size", {}, std::string(3, 'b')).body, "3") << "the server still serves";
}

// A body on a door that asks nobody who sends it (signing in) has a short time: a request whose
// body never comes holds its connection no longer. Behind a guard the body has the whole time,
// and a body sent with its header is taken at once on either door.
TEST(HttpServer, ABodyOnADoorThatAsksNobodyHasAShortTime) {
    Router router;
    router.group().post("/open", body_size);
    router.group()
        .guard([](Request& request) -> Task<std::optional<Response>> {
            // A request without the header compares unequal as well and gets the 401. A guard that
            // gives a response ends the request there; nullopt passes it on.
            if (request.header("x-who") == std::optional<std::string>("colleague")) co_return std::nullopt;
            co_return Response::empty(401);
        })
        .post("/guarded", body_size);
    ConnectionTimes times;
    // With both of these at an hour, a close within the client's patience can come only from the
    // open door's second.
    times.read = std::chrono::hours(1);
    times.body = std::chrono::hours(1);
    times.open_body = std::chrono::seconds(1);
    Served served(std::move(router), times);

    Client signing_in(served.port());
    EXPECT_EQ(signing_in.request("POST", "/open", {}, std::string(200, 'b')).body, "200") << "a body sent at once";

    Client never(served.port(), "127.0.0.2");
    never.send("POST /open HTTP/1.1\r\nhost: t\r\ncontent-length: 200\r\n\r\n");
    Client guarded(served.port(), "127.0.0.3");
    guarded.send("POST /guarded HTTP/1.1\r\nhost: t\r\nx-who: colleague\r\ncontent-length: 200\r\n\r\n");
    // This wait also times the next step: it returns once the open door's second is over, so the
    // guarded body that follows is sent later than an open door would have allowed.
    EXPECT_TRUE(never.closed_by_server()) << "closed by the open door's short time, not left for the body's hour";
    guarded.send(std::string(200, 'b'));
    EXPECT_EQ(guarded.receive().body, "200") << "the guarded door's body, sent after the open door's time had passed";
}

TEST(HttpServer, ConnectionsPastTheCapAreClosedAtOnceWhileTheOthersAreServed) {
    std::atomic<int> started{0};
    std::atomic<bool> released{false};
    Router router;
    router.group().get("/ok", testing::answer_text("ok")).get("/held", [&](Request&) -> Task<Response> {
        // Answers once the test lets it: a connection being answered until then.
        ++started;
        // Waiting on a timer gives the thread back between looks at the flag. A blocking sleep
        // would hold one of the server's threads for each held request and could keep it from
        // accepting or closing the others.
        asio::steady_timer later(co_await asio::this_coro::executor);
        while (!released) {
            later.expires_after(std::chrono::milliseconds(10));
            co_await later.async_wait(asio::use_awaitable);
        }
        co_return Response::text(200, "held");
    });
    // With no spare places the cap is exactly three, and a connection beyond it gets no reply at
    // all.
    Served served(std::move(router), {}, {.seats = 3, .spare = 0});

    // Three connections being answered take every place.
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < 3; ++i) {
        // A Client holds an io_context, which can't be moved, so the vector keeps pointers.
        held.push_back(std::make_unique<Client>(served.port(), "127.0.0.2"));
        held.back()->send(Client::request_text("GET", "/held", {}, std::nullopt));
    }
    // send() returns once the bytes are handed to the system, which says nothing about the server
    // having taken the request. The count shows that all three are inside the handler; without
    // this wait a later client could take one of the places.
    for (const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         started < 3 && std::chrono::steady_clock::now() < give_up;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(started, 3);
    for (int i = 0; i < 2; ++i) {
        Client beyond(served.port(), "127.0.0.3");
        EXPECT_TRUE(beyond.closed_by_server()) << "a fourth connection is closed without an answer";
    }
    released = true;
    for (auto& client : held) EXPECT_EQ(client->receive().body, "held") << "the three are still served";
    // Answered, they wait for their next requests: one of them makes room for the one who found
    // none, once the server has seen them wait.
    bool served_next = false;
    for (const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !served_next && std::chrono::steady_clock::now() < give_up;) {
        // Each try is a fresh connection, as the server may not yet have noticed that the held
        // ones are idle. The first 200 ends the loop.
        served_next = quolix::testing::http_request(served.port(), "GET", "/ok", {}, "", "127.0.0.3").status == 200;
    }
    EXPECT_TRUE(served_next);
}

// A connection that begins a request header and sends nothing more, as a client dripping its
// header a byte at a time would.
class DrippingHeader {
public:
    explicit DrippingHeader(std::uint16_t port) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0)
            throw std::runtime_error("connect failed");
        // The header stops inside a line, without the empty line that ends it, so the server can
        // neither answer nor refuse it as malformed and has to keep waiting.
        const std::string begun = "GET /ok HTTP/1.1\r\nhost: t\r\nx-slow: ";
        // The server may already have closed this connection to make room. MSG_NOSIGNAL turns the
        // broken pipe into an error return, where a signal would end the whole test program.
        if (::send(socket_, begun.data(), begun.size(), MSG_NOSIGNAL) < 0) throw std::runtime_error("send failed");
    }
    DrippingHeader(const DrippingHeader&) = delete;
    DrippingHeader& operator=(const DrippingHeader&) = delete;
    // The object owns its descriptor, and copying is ruled out above so that it is closed once.
    ~DrippingHeader() { ::close(socket_); }

private:
    int socket_;
};

TEST(HttpServer, DrippingHeadersFromOneAddressDoNotShutOutAFreshRequest) {
    const struct {
        const char* what;
        std::size_t max_connections;
        int kept_alive;
        int dripping;
    } cases[] = {
        {"more dripping connections than the server keeps", default_max_connections, 0, 520},
        {"every place taken, most by kept-alive connections", 8, 6, 2},
    };
    for (const auto& c : cases) {
        Router router;
        router.group().get("/ok", testing::answer_text("ok"));
        Served served(std::move(router), {}, {.seats = c.max_connections});
        std::vector<std::unique_ptr<Client>> kept;
        for (int i = 0; i < c.kept_alive; ++i) {
            kept.push_back(std::make_unique<Client>(served.port()));
            // A first request is answered on each connection, so that it then waits between
            // requests, which is a different state from one whose header has begun and not ended.
            EXPECT_EQ(kept.back()->request("GET", "/ok").body, "ok") << c.what;
        }
        std::vector<std::unique_ptr<DrippingHeader>> dripping;
        for (int i = 0; i < c.dripping; ++i) dripping.push_back(std::make_unique<DrippingHeader>(served.port()));

        // A fresh request is served: at once, or, while the connections shut to make room for it
        // are still ending (a busy machine ends them slowly), once it asks again as it was told.
        std::string answered;
        for (const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             answered != "ok" && std::chrono::steady_clock::now() < give_up;) {
            Client fresh(served.port());
            const testing::Reply reply = fresh.request("GET", "/ok");
            answered = reply.body;
            if (answered == "ok") break;
            // While room is being made, a 503 with a retry-after is the one other answer allowed;
            // a different status fails the test even if a later try succeeds.
            EXPECT_EQ(reply.status, 503u) << c.what << ": " << reply.body;
            EXPECT_TRUE(reply.headers.get("retry-after").has_value()) << c.what;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        EXPECT_EQ(answered, "ok") << c.what;
        // The kept connections answer once more on the same sockets, which shows that room was
        // made at the cost of the dripping ones.
        for (auto& client : kept) EXPECT_EQ(client->request("GET", "/ok").body, "ok") << c.what << ": kept alive";
    }
}

TEST(HttpServer, OnLanesEachConnectionIsServedOnOneThreadOfItsOwn) {
    asio::thread_pool shared(1);
    ConnectionLanes lanes(2, shared.get_executor());
    set_connection_lanes(&lanes);
    // The lanes are reached through a global pointer to a local object. This guard is built after
    // the lanes and before the Served, so it clears the pointer after the server is gone and
    // before the lanes are, also when an ASSERT leaves the test early.
    struct Forget {
        ~Forget() { set_connection_lanes(nullptr); }
    } forget;
    Router router;
    // The thread the handler began on and the one it ended on, after a hand-over to the blocking pool.
    router.group().get("/thread", [](Request&) -> Task<Response> {
        std::ostringstream began;
        began << std::this_thread::get_id();
        // The empty job is there for the trip alone: the coroutine is suspended while another pool
        // runs it, and the second thread id shows where it was resumed.
        co_await run_blocking([] {});
        std::ostringstream ended;
        ended << std::this_thread::get_id();
        co_return Response::text(200, began.str() + " " + ended.str());
    });
    Served served(std::move(router));

    Client first(served.port());
    // Opened while the first connection is still there, so the two have to share out the two
    // lanes.
    Client second(served.port());
    const Reply a = first.request("GET", "/thread");
    const Reply b = second.request("GET", "/thread");
    const Reply again = first.request("GET", "/thread");
    ASSERT_EQ(a.status, 200u);
    ASSERT_EQ(b.status, 200u);
    const auto threads_of = [](const Reply& reply) {
        const std::size_t space = reply.body.find(' ');
        return std::pair(reply.body.substr(0, space), reply.body.substr(space + 1));
    };
    const auto [a_began, a_ended] = threads_of(a);
    const auto [b_began, b_ended] = threads_of(b);
    EXPECT_EQ(a_began, a_ended) << "back on its lane after the hand-over";
    EXPECT_EQ(b_began, b_ended);
    EXPECT_NE(a_began, b_began) << "two connections, two lanes";
    EXPECT_EQ(threads_of(again).first, a_began) << "a connection stays on its lane";
}

TEST(HttpServer, BindFailuresNameTheirCause) {
    asio::io_context context;
    // Kept to the end of the test, since the port counts as taken only while this server holds it.
    // The context is never run: binding is done by the time bind() returns.
    Result<HttpServer> first = HttpServer::bind(context.get_executor(), "127.0.0.1:0");
    ASSERT_TRUE(first) << first.error().text();
    const std::string taken = "127.0.0.1:" + std::to_string(first->local_port());

    struct Case {
        const char* name;
        std::string address;
        std::optional<std::string> error;  // nothing: any text
    };
    // The port 65536 is one past the largest that 16 bits hold, and has to be refused rather than
    // wrap round to 0, which would mean any free port. The text for an unresolved name comes from
    // the system's resolver and may vary, so it only has to be there.
    const Case cases[] = {
        {"address in use", taken, "Address already in use"},
        {"a name that does not resolve", "no-such-host.invalid:8080", std::nullopt},
        {"no port", "127.0.0.1", "invalid socket address"},
        {"a port that is no number", "127.0.0.1:http", "invalid socket address"},
        {"a port out of range", "127.0.0.1:65536", "invalid socket address"},
    };
    for (const Case& c : cases) {
        Result<HttpServer> bound = HttpServer::bind(context.get_executor(), c.address);
        ASSERT_FALSE(bound) << c.name;
        EXPECT_FALSE(bound.error().text().empty()) << c.name;
        if (c.error) {
            EXPECT_EQ(bound.error().text(), *c.error) << c.name;
        }
    }

    const char* working[] = {"localhost:0", "[::1]:0", "0.0.0.0:0"};
    for (const char* address : working) {
        Result<HttpServer> bound = HttpServer::bind(context.get_executor(), address);
        if (!bound && std::string(address) == "[::1]:0") continue;  // a machine without IPv6 on loopback
        ASSERT_TRUE(bound) << address << ": " << bound.error().text();
        // Port 0 asks the system to choose, and local_port() has to give the chosen port, not the
        // 0 that was asked for.
        EXPECT_NE(bound->local_port(), 0);
    }
}

}  // namespace
}  // namespace quolix::web
