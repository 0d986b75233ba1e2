// The places of a listener shared among its clients, on a real socket: clients come from other
// loopback addresses than the server's own 127.0.0.1, which stands for this machine (the dial
// plan's calls). Each guard against one client holding many connections is shown beside the
// everyday use that must still pass.

#include "web/seats.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include "support/http_client.hpp"

#include "served.hpp"

namespace quolix::web {
namespace {

using namespace std::chrono_literals;
using quolix::testing::RawConnection;
using testing::Client;
using testing::Served;
namespace asio = boost::asio;

constexpr const char* one_client = "127.0.0.2";
constexpr const char* colleague = "127.0.0.3";
constexpr const char* trusted_proxy = "127.0.0.9";
constexpr std::size_t seats = 16;
constexpr std::size_t share = 4;

// A stream of events that says "hello" and then goes on until its client leaves: a connection that
// is being answered all the while.
Task<Response> endless_stream(Request&) {
    co_return Response::events([](EventSink& sink) -> Task<void> {
        co_await sink.send("hello");
        asio::steady_timer forever(co_await asio::this_coro::executor, std::chrono::hours(1));
        co_await forever.async_wait(asio::use_awaitable);
    });
}

// /ok and /live for everybody, and /wake on a route that keeps seats, as the dial plan's do.
Served serve_with_seats(std::size_t kept = 2) {
    Router router;
    router.group().get("/ok", testing::answer_text("ok")).get("/live", endless_stream);
    router.group().keeps_seats().get("/wake", testing::answer_text("woken"));
    return Served(std::move(router), {},
                  SeatRules{.seats = seats, .share = share, .kept = kept, .believes_forwarded = [](std::string_view peer) {
                                return peer == trusted_proxy;
                            }});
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

// Waits until the server has closed `count` of the connections, or ten seconds have passed; gives
// how many it closed. What the others received meanwhile is read and dropped.
std::size_t wait_until_closed(std::vector<std::unique_ptr<RawConnection>>& connections, std::size_t count) {
    std::vector<bool> closed(connections.size(), false);
    std::size_t closed_count = 0;
    for (const auto give_up = std::chrono::steady_clock::now() + 10s;
         closed_count < count && std::chrono::steady_clock::now() < give_up;) {
        std::vector<pollfd> watched;
        for (const auto& connection : connections) watched.push_back({connection->fd(), POLLIN, 0});
        if (::poll(watched.data(), watched.size(), 100) <= 0) continue;
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if (closed[i] || !(watched[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            if (::recv(watched[i].fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0) {
                closed[i] = true;
                ++closed_count;
            }
        }
    }
    // The closed ones are dropped, so that only the open ones are left.
    std::vector<std::unique_ptr<RawConnection>> open;
    for (std::size_t i = 0; i < connections.size(); ++i) {
        if (!closed[i]) open.push_back(std::move(connections[i]));
    }
    connections = std::move(open);
    return closed_count;
}

// Whether a connection still answers a request (and then closes, as the request asks).
bool still_answers(RawConnection& connection) {
    if (!connection.send("GET /ok HTTP/1.1\r\nhost: t\r\nconnection: close\r\n\r\n")) return false;
    return connection.closed_within(10s) && connection.received().find("\r\n\r\nok") != std::string::npos;
}

TEST(Seats, OneAddressHoldsItsShareWhileAColleagueIsServed) {
    const struct {
        const char* name;
        std::string opening;  // what each of the address's connections sends first
    } cases[] = {
        {"connections that send nothing", ""},
        {"headers that never end", "GET /ok HTTP/1.1\r\nhost: t\r\nx-slow: "},
        {"kept-alive connections that asked once", "GET /ok HTTP/1.1\r\nhost: t\r\n\r\n"},
    };
    for (const auto& c : cases) {
        Served served = serve_with_seats();
        Client kept(served.port(), colleague);
        EXPECT_EQ(kept.request("GET", "/ok").body, "ok") << c.name;

        std::vector<std::unique_ptr<RawConnection>> crowd;
        for (std::size_t i = 0; i < 5 * share; ++i) {
            crowd.push_back(std::make_unique<RawConnection>(served.port(), one_client));
            ASSERT_TRUE(crowd.back()->connected() && crowd.back()->send(c.opening)) << c.name;
        }
        EXPECT_EQ(wait_until_closed(crowd, 4 * share), 4 * share) << c.name << ": the address holds its share";
        ASSERT_EQ(crowd.size(), share);
        if (c.opening.empty() || c.opening.ends_with("\r\n\r\n")) {
            for (auto& connection : crowd) EXPECT_TRUE(still_answers(*connection)) << c.name << ": its share is served";
        }

        Client fresh(served.port(), colleague);
        EXPECT_EQ(fresh.request("GET", "/ok").body, "ok") << c.name << ": a fresh connection of another client";
        EXPECT_EQ(kept.request("GET", "/ok").body, "ok") << c.name << ": a kept-alive connection of another client";
    }
}

// The places themselves, without a server: a seat taken and not yet given back stands for a
// connection whose reading has not begun, or one that was shut and has not yet ended.
TEST(Seats, AConnectionNotYetReadMakesRoomAndShutOnesNeverTurnAColleagueAway) {
    auto places = std::make_shared<Seats>(SeatRules{.seats = seats, .share = share, .kept = 0});
    std::vector<int> sockets;
    const auto socket = [&] {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        sockets.insert(sockets.end(), {pair[0], pair[1]});
        return pair[0];
    };
    // A burst from one address, none of it read yet: each connection past the share makes room
    // by shutting the address's oldest, whose seat is held until its connection has ended.
    std::vector<Seats::Seat> burst;
    for (std::size_t i = 0; i < 4 * share; ++i) {
        std::optional<Seats::Seat> seat = places->take(socket(), one_client, false);
        if (seat) burst.push_back(std::move(*seat));
    }
    EXPECT_EQ(places->held_by(one_client), share);
    EXPECT_GT(burst.size(), share) << "a connection not yet read was treated as being answered";
    // While the shut ones are still ending, another client finds a free place, and so does the
    // address that shut them once its own have gone.
    std::optional<Seats::Seat> colleague_seat = places->take(socket(), colleague, false);
    EXPECT_TRUE(colleague_seat) << "one address's shut connections turned another away";
    burst.clear();
    EXPECT_EQ(places->held_by(one_client), 0u);
    EXPECT_TRUE(places->take(socket(), one_client, false));
    for (int fd : sockets) ::close(fd);
}

// When every place is taken and each client holds no more than its share, the connection that
// makes room is one that waits, of the client that holds the most.
TEST(Seats, WaitingConnectionsOfTheLargestHolderMakeRoomWhenAllPlacesAreTaken) {
    Served served = serve_with_seats();
    Client kept(served.port(), colleague);
    EXPECT_EQ(kept.request("GET", "/ok").body, "ok");
    const std::unique_ptr<Client> stream = open_stream(served.port(), colleague);

    // Five addresses with their whole share each: more than every place.
    std::vector<std::unique_ptr<RawConnection>> crowd;
    for (int address = 10; address < 15; ++address) {
        for (std::size_t i = 0; i < share; ++i) {
            crowd.push_back(std::make_unique<RawConnection>(served.port(), "127.0.0." + std::to_string(address)));
            ASSERT_TRUE(crowd.back()->connected());
        }
    }
    EXPECT_EQ(wait_until_closed(crowd, 5 * share - (seats - 2)), 5 * share - (seats - 2));

    EXPECT_EQ(kept.request("GET", "/ok").body, "ok") << "the colleague's waiting connection was not the one to go";
    Client fresh(served.port(), colleague);
    EXPECT_EQ(fresh.request("GET", "/ok").body, "ok");
}

// A client that opens one connection after another, as a browser does, is served on each: when it
// is at its share, its own connection that waited longest makes room.
TEST(Seats, AClientOpeningMoreConnectionsThanItsShareIsServedOnEach) {
    Served served = serve_with_seats();
    std::vector<std::unique_ptr<Client>> opened;
    for (std::size_t i = 0; i < 3 * share; ++i) {
        opened.push_back(std::make_unique<Client>(served.port(), colleague));
        EXPECT_EQ(opened.back()->request("GET", "/ok").body, "ok") << i;
    }
    EXPECT_EQ(opened.back()->request("GET", "/ok").body, "ok");
}

// Connections that are being answered are never shut for another: a client at its share of them
// has its next connection closed at once, and when they take every place, only this machine's own
// calls on the routes that keep seats still find one.
TEST(Seats, AnsweredConnectionsStayAndTheDialPlanAlwaysFindsAPlace) {
    Served served = serve_with_seats();
    std::vector<std::unique_ptr<Client>> streams;
    for (std::size_t i = 0; i < share; ++i) streams.push_back(open_stream(served.port(), one_client));
    Client beyond(served.port(), one_client);
    EXPECT_TRUE(beyond.closed_by_server()) << "a connection past the share is closed";
    Client fresh(served.port(), colleague);
    EXPECT_EQ(fresh.request("GET", "/ok").body, "ok") << "another client is served";

    // Every place taken by streams of four addresses.
    for (int address = 21; address < 24; ++address) {
        for (std::size_t i = 0; i < share; ++i) {
            streams.push_back(open_stream(served.port(), ("127.0.0." + std::to_string(address)).c_str()));
        }
    }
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
    streams.back()->close();
    bool served_again = false;
    for (const auto give_up = std::chrono::steady_clock::now() + 10s;
         !served_again && std::chrono::steady_clock::now() < give_up;) {
        served_again = quolix::testing::http_request(served.port(), "GET", "/ok", {}, "", colleague).status == 200;
    }
    EXPECT_TRUE(served_again);
}

// Behind a trusted proxy, a share is the forwarded client's: the proxy's one address holds the
// connections of many clients. A peer that is not a trusted proxy is its own client whatever it
// forwards.
TEST(Seats, ASharePassesThroughATrustedProxyToTheClientItForwards) {
    Served served = serve_with_seats();
    const std::vector<std::string> for_first = {"x-forwarded-for: 10.0.0.1"};
    std::vector<std::unique_ptr<Client>> streams;
    for (std::size_t i = 0; i < share; ++i) streams.push_back(open_stream(served.port(), trusted_proxy, for_first));

    Client one_more(served.port(), trusted_proxy);
    const testing::Reply refused = one_more.request("GET", "/live", for_first);
    EXPECT_EQ(refused.status, 503u) << "the forwarded client is at its share";
    EXPECT_EQ(refused.headers.get("retry-after"), std::to_string(seat_retry_seconds));

    for (int client = 2; client < 4; ++client) {
        Client other(served.port(), trusted_proxy);
        const std::string forwarded = "x-forwarded-for: 10.0.0." + std::to_string(client);
        EXPECT_EQ(other.request("GET", "/ok", {forwarded}).body, "ok") << "another client behind the same proxy";
    }

    // An IPv6 client is its /64: walking its own addresses gives it no more.
    for (std::size_t i = 0; i < share; ++i) {
        streams.push_back(
            open_stream(served.port(), trusted_proxy, {"x-forwarded-for: 2001:db8:1:2::" + std::to_string(i + 1)}));
    }
    Client walking(served.port(), trusted_proxy);
    EXPECT_EQ(walking.request("GET", "/live", {"x-forwarded-for: 2001:db8:1:2::99"}).status, 503u);
    Client next_network(served.port(), trusted_proxy);
    EXPECT_EQ(next_network.request("GET", "/ok", {"x-forwarded-for: 2001:db8:1:3::1"}).body, "ok");

    // A peer that is no trusted proxy names other clients in vain.
    for (std::size_t i = 0; i < share; ++i) {
        streams.push_back(
            open_stream(served.port(), one_client, {"x-forwarded-for: 10.0.1." + std::to_string(i)}));
    }
    Client beyond(served.port(), one_client);
    EXPECT_TRUE(beyond.closed_by_server()) << "its own share holds";
}

}  // namespace
}  // namespace quolix::web
