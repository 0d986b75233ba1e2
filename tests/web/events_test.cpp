#include <future>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include "served.hpp"
#include "web/response.hpp"

namespace quolix::web {
namespace {

using testing::Client;
using testing::Reply;
using testing::Served;
namespace asio = boost::asio;

TEST(Events, FramingOfOneEvent) {
    struct Case {
        const char* name;
        std::string_view event;
        std::string_view data;
        std::string want;
    };
    const Case cases[] = {
        {"data only", "", "changed", "data: changed\n\n"},
        {"named event", "tick", "1", "event: tick\ndata: 1\n\n"},
        {"empty data", "", "", "data: \n\n"},
        {"each line its own data line", "", "a\nb", "data: a\ndata: b\n\n"},
        {"CR LF and CR end lines too", "", "a\r\nb\rc", "data: a\ndata: b\ndata: c\n\n"},
        {"a final line end gives an empty line", "", "a\n", "data: a\ndata: \n\n"},
        {"JSON stays as it is", "surface", R"({"x": [1, 2]})", "event: surface\ndata: {\"x\": [1, 2]}\n\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(event_text(c.event, c.data), c.want) << c.name;
}

TEST(Events, ClientReceivesTheEventsAndTheEnd) {
    Router router;
    router.layer([](Response& response) { response.headers.add("x-layer", "yes"); });
    router.group().get("/live", [](Request&) -> Task<Response> {
        co_return Response::events([](EventSink& sink) -> Task<void> {
            co_await sink.send("first");
            co_await sink.send("tick", "second\nline");
        });
    });
    Served served(std::move(router));

    Client client(served.port());
    client.send(Client::request_text("GET", "/live", {}, std::nullopt));
    const Reply head = client.receive_head();
    EXPECT_EQ(head.status, 200u);
    EXPECT_EQ(head.headers.get("content-type"), "text/event-stream");
    EXPECT_EQ(head.headers.get("cache-control"), "no-cache");
    EXPECT_EQ(head.headers.get("transfer-encoding"), "chunked");
    EXPECT_EQ(head.headers.get("x-layer"), "yes");
    EXPECT_EQ(client.receive_stream_until("line\n\n"), "data: first\n\nevent: tick\ndata: second\ndata: line\n\n");
    EXPECT_TRUE(client.receive_stream_end()) << "the stream ends with the handler";
    EXPECT_TRUE(client.closed_by_server());
}

// Sets the promise when the stream's function is left, however it is left.
struct SignalOnExit {
    std::promise<void>& ended;
    ~SignalOnExit() { ended.set_value(); }
};

TEST(Events, AClientThatLeavesEndsTheStream) {
    enum class Kind { waiting, sending };
    struct Case {
        const char* name;
        Kind kind;
    };
    const Case cases[] = {
        {"a stream waiting for its next event notices at once", Kind::waiting},
        {"a stream sending without pause gets false from send", Kind::sending},
    };
    for (const Case& c : cases) {
        std::promise<void> ended;
        std::atomic<bool> send_said_gone = false;
        Router router;
        router.group().get("/ping", testing::answer_text("pong"));
        router.group().get("/live", [&](Request&) -> Task<Response> {
            co_return Response::events([&, kind = c.kind](EventSink& sink) -> Task<void> {
                SignalOnExit signal{ended};
                if (!co_await sink.send("hello")) co_return;
                if (kind == Kind::waiting) {
                    const auto executor = co_await asio::this_coro::executor;
                    asio::steady_timer forever(executor, std::chrono::hours(1));
                    co_await forever.async_wait(asio::use_awaitable);
                } else {
                    while (co_await sink.send("more")) {
                    }
                    send_said_gone = true;  // left by a false, not by an exception
                }
            });
        });
        Served served(std::move(router));

        {
            Client client(served.port());
            client.send(Client::request_text("GET", "/live", {}, std::nullopt));
            EXPECT_EQ(client.receive_head().status, 200u) << c.name;
            client.receive_stream_until("data: hello\n\n");
            client.close();
        }
        EXPECT_EQ(ended.get_future().wait_for(testing::client_patience), std::future_status::ready) << c.name;
        if (c.kind == Kind::sending) {
            EXPECT_TRUE(send_said_gone) << c.name;
        }

        Client next(served.port());
        EXPECT_EQ(next.request("GET", "/ping").body, "pong") << c.name;
    }
}

}  // namespace
}  // namespace quolix::web
