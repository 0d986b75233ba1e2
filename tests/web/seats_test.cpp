// The places of a listener shared among its clients, on a real socket: clients come from other
// loopback addresses than the server's own 127.0.0.1, which stands for this machine (the dial
// plan's calls). Each guard against a few clients holding every place is shown beside the
// everyday use that must still pass: an office behind one address, a browser opening connections.

#include "web/seats.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/core.hpp>
#include <gtest/gtest.h>

#include "support/http_client.hpp"
#include "support/temp_dir.hpp"
#include "web/connection.hpp"
#include "web/file_body.hpp"

#include "served.hpp"

namespace quolix::web {
namespace {

using namespace std::chrono_literals;
using quolix::testing::RawConnection;
using testing::Client;
using testing::Served;
namespace asio = boost::asio;
namespace beast = boost::beast;

constexpr const char* one_client = "127.0.0.2";
constexpr const char* colleague = "127.0.0.3";
constexpr const char* trusted_proxy = "127.0.0.9";
constexpr std::size_t seats = 16;
constexpr std::size_t spare = 2;

// A stream of events that says "hello" and then goes on until its client leaves: a connection that
// is being answered all the while.
Task<Response> endless_stream(Request&) {
    co_return Response::events([](EventSink& sink) -> Task<void> {
        co_await sink.send("hello");
        asio::steady_timer forever(co_await asio::this_coro::executor, std::chrono::hours(1));
        co_await forever.async_wait(asio::use_awaitable);
    });
}

// /ok and /live for everybody, /login taking a body, /big answering a file larger than a socket
// holds, and /wake on a route that keeps seats, as the dial plan's do.
Router seat_routes(const std::filesystem::path& big = {}) {
    Router router;
    router.group()
        .get("/ok", testing::answer_text("ok"))
        .get("/live", endless_stream)
        .post("/login", testing::answer_text("signed in"))
        .get("/big", [big](Request&) -> Task<Response> {
            const int fd = ::open(big.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) co_return Response::text(404, "no file");
            co_return Response::from_file(200, "application/octet-stream",
                                          FileBody{.fd = Descriptor(fd), .size = std::filesystem::file_size(big)});
        });
    router.group().keeps_seats().get("/wake", testing::answer_text("woken"));
    return router;
}

SeatRules rules(std::size_t places = seats, std::size_t spare_places = spare, std::size_t kept = 2) {
    return SeatRules{.seats = places, .spare = spare_places, .kept = kept, .believes_forwarded = [](std::string_view peer) {
                         return peer == trusted_proxy;
                     }};
}

Served serve_with_seats(SeatRules seat_rules = rules(), ConnectionTimes times = {}) {
    return Served(seat_routes(), times, std::move(seat_rules));
}

// An event stream opened from `from`, its first event read: a connection being answered.
std::unique_ptr<Client> open_stream(std::uint16_t port, const char* from, std::vector<std::string> lines = {}) {
    auto client = std::make_unique<Client>(port, from);
    client->send(Client::request_text("GET", "/live", lines, std::nullopt));
    const testing::Reply head = client->receive_head();
    EXPECT_EQ(head.status, 200u) << from;
    if (head.status == 200) EXPECT_EQ(client->receive_stream_until("hello"), "data: hello\n\n");
    return client;
}

// What the server did with connections waiting on it: how many it closed, and how many of the
// others it began to answer (their request was judged: a reply, or "100 Continue", began).
struct ClosedAndAnswered {
    std::size_t closed = 0;
    std::size_t answered = 0;
};

// Watches the connections until `enough` holds for what the server did with them, or ten seconds
// have passed; gives what it did by then. What they receive is read and dropped: the end of a
// connection shut with an answer still unsent comes only after that answer. The closed ones are
// dropped, so that only the open ones are left.
template <class Enough>
ClosedAndAnswered watch_connections(std::vector<std::unique_ptr<RawConnection>>& connections, Enough enough) {
    enum class Seen { nothing, answered, closed };
    std::vector<Seen> seen(connections.size(), Seen::nothing);
    ClosedAndAnswered outcome;
    for (const auto give_up = std::chrono::steady_clock::now() + 10s;
         !enough(outcome) && std::chrono::steady_clock::now() < give_up;) {
        std::vector<pollfd> watched;
        for (std::size_t i = 0; i < connections.size(); ++i) {
            watched.push_back({seen[i] == Seen::closed ? -1 : connections[i]->fd(), POLLIN | POLLRDHUP, 0});
        }
        if (::poll(watched.data(), watched.size(), 100) <= 0) continue;
        for (std::size_t i = 0; i < watched.size(); ++i) {
            const short events = watched[i].revents;
            if (events == 0) continue;
            bool ended = (events & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
            if (!ended && (events & POLLIN)) {
                char buffer[4096];
                const ssize_t read = ::recv(watched[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (read < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
                ended = read <= 0;
                if (!ended && seen[i] == Seen::nothing) {
                    seen[i] = Seen::answered;
                    ++outcome.answered;
                }
            }
            if (!ended) continue;
            if (seen[i] == Seen::answered) --outcome.answered;
            seen[i] = Seen::closed;
            ++outcome.closed;
        }
    }
    std::vector<std::unique_ptr<RawConnection>> open;
    for (std::size_t i = 0; i < connections.size(); ++i) {
        if (seen[i] != Seen::closed) open.push_back(std::move(connections[i]));
    }
    connections = std::move(open);
    return outcome;
}

// Waits until the server has closed `count` of the connections, or ten seconds have passed; gives
// how many it closed.
std::size_t wait_until_closed(std::vector<std::unique_ptr<RawConnection>>& connections, std::size_t count) {
    return watch_connections(connections, [count](const ClosedAndAnswered& outcome) { return outcome.closed >= count; }).closed;
}

// A few addresses, and many, open more connections than the listener keeps, each left waiting on
// its client in one of the ways a connection can, and a few more clients take the spare places:
// every place is taken. A colleague's kept-alive connection stays served and a fresh one of hers
// finds a place: the connections that make room are the largest holders' waiting ones.
TEST(Seats, AddressesHoldingEveryPlaceInEveryWaitingStateKeepNobodyOut) {
    // A file answer goes to the socket by sendfile, which raises SIGPIPE on a connection shut to
    // make room; the service ignores it (prepare_process), and so does this test.
    std::signal(SIGPIPE, SIG_IGN);
    quolix::testing::TempDir dir;
    const std::filesystem::path big = dir.write("big.bin", "");
    std::filesystem::resize_file(big, 64 * 1'048'576);  // sparse: it takes no room on disk
    const struct {
        const char* name;
        std::string opening;  // what each of the crowd's connections sends
        bool judged;          // the opening is a whole request's header, which the server answers
    } states[] = {
        {"sending nothing", "", false},
        {"a header that never ends", "GET /ok HTTP/1.1\r\nhost: t\r\nx-slow: ", false},
        // Its "100 Continue" shows that the request was judged and its body is awaited.
        {"a body that never comes",
         "POST /login HTTP/1.1\r\nhost: t\r\ncontent-length: 200\r\nexpect: 100-continue\r\n\r\n", true},
        {"kept alive after one request", "GET /ok HTTP/1.1\r\nhost: t\r\n\r\n", true},
        {"an answer never read", "GET /big HTTP/1.1\r\nhost: t\r\n\r\n", true},
    };
    const struct {
        const char* name;
        std::size_t addresses;
        std::size_t each;
    } crowds[] = {{"four addresses", 4, 40}, {"thirty-two addresses", 32, 5}};
    constexpr std::size_t places = 128;
    constexpr std::size_t spare_places = 8;
    ConnectionTimes times;
    times.open_body = times.body;  // the body's short time is not what makes room here
    for (const auto& state : states) {
        for (const auto& crowd : crowds) {
            const std::string name = std::string(crowd.name) + ", " + state.name;
            Served served(seat_routes(big), times, rules(places, spare_places));
            Client kept(served.port(), colleague);
            EXPECT_EQ(kept.request("GET", "/ok").body, "ok") << name;

            std::vector<std::unique_ptr<RawConnection>> opened;
            for (std::size_t i = 0; i < crowd.each; ++i) {
                for (std::size_t address = 0; address < crowd.addresses; ++address) {
                    opened.push_back(std::make_unique<RawConnection>(served.port(), "127.0.1." + std::to_string(address + 1)));
                    ASSERT_TRUE(opened.back()->connected() && opened.back()->send(state.opening)) << name;
                }
            }
            // The connections beyond the places go. While those shut for them are still ending, a
            // connection of the crowd may find no place; from then on each address keeps to its fair
            // part, and a request of one beyond it makes room from its own: more may go, but each
            // address keeps its fair part. What went is counted once the server has judged every
            // request of the crowd, after which none of the crowd goes unless somebody needs room.
            const std::size_t crowd_size = opened.size();
            const std::size_t beyond = crowd_size - (places - 1);
            const std::size_t fair_parts = crowd.addresses * (places / (crowd.addresses + 1));
            const ClosedAndAnswered outcome = watch_connections(opened, [&](const ClosedAndAnswered& seen) {
                return seen.closed >= beyond && (!state.judged || seen.closed + seen.answered == crowd_size);
            });
            ASSERT_GE(outcome.closed, beyond) << name << ": the crowd holds no more than the places";
            if (state.judged) EXPECT_EQ(outcome.closed + outcome.answered, crowd_size) << name << ": every request judged";
            EXPECT_LE(outcome.closed, crowd_size - fair_parts) << name << ": each address keeps its fair part";

            // Newcomers take the places the crowd gave up beyond those it had to, and the spare ones.
            std::vector<std::unique_ptr<RawConnection>> newcomers;
            for (std::size_t i = 0; i < spare_places + (outcome.closed - beyond); ++i) {
                newcomers.push_back(std::make_unique<RawConnection>(served.port(), "127.0.2." + std::to_string(i + 1)));
                ASSERT_TRUE(newcomers.back()->connected() && newcomers.back()->send(state.opening)) << name;
            }

            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(kept.request("GET", "/ok").body, "ok") << name << ": the colleague's kept-alive connection";
            }
            Client fresh(served.port(), colleague);
            EXPECT_EQ(fresh.request("GET", "/ok").body, "ok") << name << ": a fresh connection of the colleague";
            EXPECT_GE(wait_until_closed(opened, 1), 1u) << name << ": a waiting connection of the crowd made room for it";
            EXPECT_EQ(kept.request("GET", "/ok").body, "ok") << name << ": and still the kept-alive one";
        }
    }
}

// Forty browsers behind one address, six connections each as browsers open them, ask again and
// again at once: the office alone uses every place, and every request is answered.
TEST(Seats, AnOfficeBehindOneAddressUsesTheWholeListener) {
    Served served = serve_with_seats(rules(default_max_connections, default_max_connections / 8, 32));
    constexpr int browsers = 40;
    constexpr int connections_each = 6;
    constexpr int rounds = 20;
    std::atomic<int> answered{0};
    std::vector<std::thread> office;
    for (int b = 0; b < browsers; ++b) {
        office.emplace_back([&] {
            std::vector<std::unique_ptr<Client>> connections;
            for (int c = 0; c < connections_each; ++c) connections.push_back(std::make_unique<Client>(served.port(), one_client));
            for (int round = 0; round < rounds; ++round) {
                for (auto& connection : connections) {
                    if (connection->request("GET", "/ok").body == "ok") ++answered;
                }
            }
        });
    }
    for (std::thread& browser : office) browser.join();
    EXPECT_EQ(answered.load(), browsers * connections_each * rounds);
}

// The places themselves, without a server: a seat taken and not yet given back stands for a
// connection whose reading has not begun, or one that was shut and has not yet ended.
TEST(Seats, AConnectionNotYetReadMakesRoomAndShutOnesNeverTurnAColleagueAway) {
    auto places = std::make_shared<Seats>(SeatRules{.seats = seats, .spare = spare, .kept = 0});
    std::vector<int> sockets;
    const auto socket = [&] {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        sockets.insert(sockets.end(), {pair[0], pair[1]});
        return pair[0];
    };
    // A burst from one address, none of it read yet: alone, it takes every place, never a spare
    // one; each connection beyond shuts the address's oldest, whose seat is held until its
    // connection has ended.
    std::vector<Seats::Seat> burst;
    for (std::size_t i = 0; i < 2 * seats; ++i) {
        std::optional<Seats::Seat> seat = places->take(socket(), one_client, false);
        if (seat) burst.push_back(std::move(*seat));
    }
    EXPECT_EQ(places->held_by(one_client), seats);
    EXPECT_GT(burst.size(), seats) << "a connection not yet read was treated as being answered";
    // While the shut ones are still ending, another client finds a place, and so does the
    // address that shut them once its own have gone.
    std::optional<Seats::Seat> colleague_seat = places->take(socket(), colleague, false);
    EXPECT_TRUE(colleague_seat) << "one address's shut connections turned another away";
    burst.clear();
    EXPECT_EQ(places->held_by(one_client), 0u);
    EXPECT_TRUE(places->take(socket(), one_client, false));
    for (int fd : sockets) ::close(fd);
}

// Whether bytes wait to be read on the socket, within `timeout_ms`.
bool readable_within(int fd, int timeout_ms) {
    pollfd watched{fd, POLLIN, 0};
    return ::poll(&watched, 1, timeout_ms) == 1;
}

// A live stream waits on its client only while its client leaves an event untaken: once its client
// has the event, the stream waits for the next one and is not shut for another, also while the
// server has not yet got round to the write's completion (which a loaded machine puts off); an
// event larger than the socket takes leaves it waiting on its client, and it makes room. The
// server's loop is stepped by hand, one handler at a time.
TEST(Seats, AStreamWaitsOnItsClientOnlyWhileItsEventIsLeftUntaken) {
    const struct {
        const char* name;
        std::size_t event_size;
        bool makes_room;
    } cases[] = {{"an event the client has", 5, false}, {"an event larger than the socket takes", 1 << 20, true}};
    for (const auto& c : cases) {
        asio::io_context context;
        asio::ip::tcp::acceptor acceptor(context, {asio::ip::make_address("127.0.0.1"), 0});
        asio::ip::tcp::socket client(context);
        client.open(asio::ip::tcp::v4());
        client.set_option(asio::socket_base::receive_buffer_size(4096));
        client.connect(acceptor.local_endpoint());
        asio::ip::tcp::socket accepted = acceptor.accept();
        accepted.set_option(asio::socket_base::send_buffer_size(4096));
        int others[3][2];
        for (auto& pair : others) ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);

        // Every place is taken, each by a connection being answered: the client holds two, beyond
        // its fair part, the stream among them; another client holds the third.
        auto places = std::make_shared<Seats>(SeatRules{.seats = 3, .spare = 0, .kept = 0});
        std::optional<Seats::Seat> stream_seat = places->take(accepted.native_handle(), one_client, false);
        std::optional<Seats::Seat> own_seat = places->take(others[0][0], one_client, false);
        std::optional<Seats::Seat> other_seat = places->take(others[1][0], "127.0.0.4", false);
        ASSERT_TRUE(stream_seat && own_seat && other_seat) << c.name;
        for (Seats::Seat* seat : {&*stream_seat, &*own_seat, &*other_seat}) seat->busy();
        beast::tcp_stream stream(std::move(accepted));
        const ConnectionTimes times;
        connection_detail::ChunkedEventSink<beast::tcp_stream> sink(stream, times, &*stream_seat);
        const std::string event(c.event_size, 'e');
        asio::co_spawn(context, [&]() -> Task<void> { co_await sink.send(event); }, asio::detached);
        while (!readable_within(client.native_handle(), 0)) {
            if (context.poll_one() == 0) {
                ASSERT_TRUE(readable_within(client.native_handle(), 10'000)) << c.name;
                break;
            }
        }

        // A colleague comes while every place is taken.
        const std::optional<Seats::Seat> colleague_seat = places->take(others[2][0], colleague, false);
        EXPECT_EQ(colleague_seat.has_value(), c.makes_room) << c.name;
        EXPECT_EQ(places->held_by(one_client), c.makes_room ? 1u : 2u) << c.name;

        // The client leaves, and the stream's write ends with it.
        client.close();
        context.run();
        for (auto& pair : others) {
            ::close(pair[0]);
            ::close(pair[1]);
        }
    }
}

// When every place and the spare ones are taken, the connection that makes room is one that waits,
// of the client that holds the most.
TEST(Seats, WaitingConnectionsOfTheLargestHolderMakeRoomWhenAllPlacesAreTaken) {
    Served served = serve_with_seats();
    Client kept(served.port(), colleague);
    EXPECT_EQ(kept.request("GET", "/ok").body, "ok");
    const std::unique_ptr<Client> stream = open_stream(served.port(), colleague);

    // Five addresses with five connections each: more than every place.
    std::vector<std::unique_ptr<RawConnection>> crowd;
    for (int address = 10; address < 15; ++address) {
        for (int i = 0; i < 5; ++i) {
            crowd.push_back(std::make_unique<RawConnection>(served.port(), "127.0.0." + std::to_string(address)));
            ASSERT_TRUE(crowd.back()->connected());
        }
    }
    const std::size_t beyond = crowd.size() - (seats + spare - 2);
    EXPECT_EQ(wait_until_closed(crowd, beyond), beyond);

    EXPECT_EQ(kept.request("GET", "/ok").body, "ok") << "the colleague's waiting connection was not the one to go";
    Client fresh(served.port(), colleague);
    EXPECT_EQ(fresh.request("GET", "/ok").body, "ok");
}

// A client that opens one connection after another, as a browser does, is served on each: when
// every place is its own, its connection that waited longest makes room.
TEST(Seats, AClientOpeningMoreConnectionsThanThePlacesIsServedOnEach) {
    Served served = serve_with_seats();
    std::vector<std::unique_ptr<Client>> opened;
    for (std::size_t i = 0; i < 3 * seats; ++i) {
        opened.push_back(std::make_unique<Client>(served.port(), colleague));
        EXPECT_EQ(opened.back()->request("GET", "/ok").body, "ok") << i;
    }
    EXPECT_EQ(opened.back()->request("GET", "/ok").body, "ok");
}

// Connections that are being answered are never shut for another: a client holding every place
// with them has its next connection closed at once, while one who comes finds a spare place; when
// the spare ones are taken too, only this machine's own calls on the routes that keep seats still
// find one.
TEST(Seats, AnsweredConnectionsStayAndTheDialPlanAlwaysFindsAPlace) {
    Served served = serve_with_seats();
    std::vector<std::unique_ptr<Client>> streams;
    for (std::size_t i = 0; i < seats; ++i) streams.push_back(open_stream(served.port(), one_client));
    Client beyond(served.port(), one_client);
    EXPECT_TRUE(beyond.closed_by_server()) << "a connection past every place is closed";

    // Those who come find the spare places, and take them with streams.
    streams.push_back(open_stream(served.port(), "127.0.0.21"));
    streams.push_back(open_stream(served.port(), "127.0.0.22"));
    Client shut_out(served.port(), colleague);
    EXPECT_TRUE(shut_out.closed_by_server()) << "no place for another client";

    // From this machine: the dial plan's route is served on a kept place, and the connection ends
    // with its answer; another route is told to come back.
    for (int call = 0; call < 3; ++call) {
        Client dial_plan(served.port());
        const testing::Reply woken = dial_plan.request("GET", "/wake");
        EXPECT_EQ(woken.status, 200u) << call;
        EXPECT_EQ(woken.body, "woken") << call;
        EXPECT_FALSE(woken.keep_alive) << call;
    }
    Client not_the_dial_plan(served.port());
    const testing::Reply refused = not_the_dial_plan.request("GET", "/ok");
    EXPECT_EQ(refused.status, 503u);
    EXPECT_EQ(refused.headers.get("retry-after"), std::to_string(seat_retry_seconds));
    EXPECT_TRUE(not_the_dial_plan.closed_by_server());

    // One stream ends, and its place serves another client again.
    streams.front()->close();
    bool served_again = false;
    for (const auto give_up = std::chrono::steady_clock::now() + 10s;
         !served_again && std::chrono::steady_clock::now() < give_up;) {
        served_again = quolix::testing::http_request(served.port(), "GET", "/ok", {}, "", colleague).status == 200;
    }
    EXPECT_TRUE(served_again);
}

// While others need room, a client beyond its fair part keeps to it: a request of its own makes
// room by shutting one of its waiting connections, and is answered 503 when none of them waits.
// The places that went serve others.
TEST(Seats, UnderPressureAClientBeyondItsFairPartMakesRoomFromItsOwn) {
    Served served = serve_with_seats();
    // The address holds every place: streams being answered, and two kept-alive connections.
    Client first_idle(served.port(), one_client);
    Client second_idle(served.port(), one_client);
    EXPECT_EQ(first_idle.request("GET", "/ok").body, "ok");
    EXPECT_EQ(second_idle.request("GET", "/ok").body, "ok");
    std::vector<std::unique_ptr<Client>> streams;
    for (std::size_t i = 2; i < seats; ++i) streams.push_back(open_stream(served.port(), one_client));
    // Two others come while it holds them all, and take the spare places with streams.
    streams.push_back(open_stream(served.port(), "127.0.0.21"));
    streams.push_back(open_stream(served.port(), "127.0.0.22"));

    EXPECT_EQ(first_idle.request("GET", "/ok").body, "ok") << "its other waiting connection made room";
    EXPECT_TRUE(second_idle.closed_by_server()) << "the one that made room";
    const testing::Reply refused = first_idle.request("GET", "/ok");
    EXPECT_EQ(refused.status, 503u) << "none of its own waits any more";
    EXPECT_EQ(refused.headers.get("retry-after"), std::to_string(seat_retry_seconds));
    EXPECT_TRUE(first_idle.closed_by_server());
    bool served_another = false;
    for (const auto give_up = std::chrono::steady_clock::now() + 10s;
         !served_another && std::chrono::steady_clock::now() < give_up;) {
        served_another = quolix::testing::http_request(served.port(), "GET", "/ok", {}, "", colleague).status == 200;
    }
    EXPECT_TRUE(served_another) << "the places that went serve another";
}

// Behind a trusted proxy, a share is the forwarded client's: the proxy's one address holds the
// connections of many clients, and the address the proxy wrote last counts, not one the client
// wrote before it. A peer that is not a trusted proxy is its own client whatever it forwards.
TEST(Seats, ASharePassesThroughATrustedProxyToTheClientItForwards) {
    Served served = serve_with_seats();
    const std::vector<std::string> for_first = {"x-forwarded-for: 10.0.0.1"};
    std::vector<std::unique_ptr<Client>> streams;
    for (std::size_t i = 0; i < seats; ++i) streams.push_back(open_stream(served.port(), trusted_proxy, for_first));

    // The first client holds every place; a spare place is for another, not for it, and a line of
    // its own before the proxy's does not make it another.
    Client disguised(served.port(), trusted_proxy);
    const testing::Reply refused =
        disguised.request("GET", "/ok", {"x-forwarded-for: 10.9.9.9", "x-forwarded-for: 10.0.0.1"});
    EXPECT_EQ(refused.status, 503u) << "the forwarded client holds every place";
    EXPECT_EQ(refused.headers.get("retry-after"), std::to_string(seat_retry_seconds));

    Client other(served.port(), trusted_proxy);
    EXPECT_EQ(other.request("GET", "/ok", {"x-forwarded-for: 10.0.0.2"}).body, "ok") << "another client behind the proxy";

    // A peer that is no trusted proxy names other clients in vain: it holds its own places.
    Client named_in_vain(served.port(), one_client);
    EXPECT_EQ(named_in_vain.request("GET", "/ok", {"x-forwarded-for: 10.0.0.3"}).body, "ok");
}

}  // namespace
}  // namespace quolix::web
