#pragma once
// A Router served on 127.0.0.1 with a port the system picks, on worker threads of its own, and a
// small HTTP client that talks to it over a real socket. Every client wait has a time limit, so a
// server that never answers fails the test instead of hanging it.

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include "support/io_threads.hpp"
#include "web/router.hpp"
#include "web/server.hpp"

namespace quolix::web::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// How long the client waits for anything before the test fails.
inline constexpr std::chrono::seconds client_patience{10};

// Serves a router until the end of the test.
class Served {
public:
    explicit Served(Router router, ConnectionTimes times = {}, SeatRules seats = {}) {
        Result<HttpServer> bound = HttpServer::bind(threads_.executor(), "127.0.0.1:0", times, std::move(seats));
        if (!bound) throw std::runtime_error("bind failed: " + bound.error().text());
        server_.emplace(std::move(bound).value());
        port_ = server_->local_port();
        auto shared = std::make_shared<const Router>(std::move(router));
        asio::co_spawn(threads_.executor(), server_->serve(std::move(shared)), asio::detached);
    }
    Served(const Served&) = delete;
    Served& operator=(const Served&) = delete;

    std::uint16_t port() const { return port_; }

private:
    // First, so that it goes last: the serving coroutine runs on it until the end.
    quolix::testing::IoThreads threads_;
    std::optional<HttpServer> server_;
    std::uint16_t port_ = 0;
};

struct Reply {
    unsigned status = 0;
    HeaderList headers;
    std::string body;
    bool keep_alive = false;
};

// One client connection, from 127.0.0.1 (the server's own address: a caller on its machine) or
// from another loopback address (another client).
class Client {
public:
    explicit Client(std::uint16_t port, std::string_view from = "127.0.0.1") : stream_(context_) {
        const asio::ip::address source = asio::ip::make_address(from);
        if (source != asio::ip::make_address("127.0.0.1")) {
            stream_.socket().open(asio::ip::tcp::v4());
            stream_.socket().bind({source, 0});
        }
        run([this, port]() -> Task<> {
            stream_.expires_after(client_patience);
            const asio::ip::tcp::endpoint server(asio::ip::make_address("127.0.0.1"), port);
            co_await stream_.async_connect(server, asio::use_awaitable);
        });
    }

    // Writes raw bytes.
    void send(std::string bytes) {
        run([this, &bytes]() -> Task<> {
            stream_.expires_after(client_patience);
            co_await asio::async_write(stream_, asio::buffer(bytes), asio::use_awaitable);
        });
    }

    // Writes raw bytes in pieces of the given sizes, in turn, over and over; each piece is its own
    // write, so the server sees reads that end anywhere.
    void send_in_pieces(std::string_view bytes, const std::vector<std::size_t>& sizes) {
        std::size_t at = 0;
        for (std::size_t i = 0; at < bytes.size(); ++i) {
            const std::size_t size = std::min(sizes[i % sizes.size()], bytes.size() - at);
            send(std::string(bytes.substr(at, size)));
            at += size;
        }
    }

    // Reads one whole response; `to_head` says it answers a HEAD request and so has no body.
    Reply receive(bool to_head = false) {
        http::response_parser<http::string_body> parser;
        parser.body_limit(boost::none);
        parser.skip(to_head);
        run([this, &parser]() -> Task<> {
            stream_.expires_after(client_patience);
            co_await http::async_read(stream_, buffer_, parser, asio::use_awaitable);
        });
        return reply_of(parser.get());
    }

    // Sends a request made of these parts (a content-length is added for a body) and reads the answer.
    Reply request(std::string_view method, std::string_view target, std::vector<std::string> header_lines = {},
                  std::optional<std::string> body = std::nullopt) {
        send(request_text(method, target, header_lines, body));
        return receive(method == "HEAD");
    }

    static std::string request_text(std::string_view method, std::string_view target,
                                    const std::vector<std::string>& header_lines, const std::optional<std::string>& body) {
        std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nhost: test\r\n";
        for (const std::string& line : header_lines) text += line + "\r\n";
        if (body) text += "content-length: " + std::to_string(body->size()) + "\r\n";
        text += "\r\n";
        if (body) text += *body;
        return text;
    }

    // Reads the header of a streamed response; the body follows with receive_stream_until.
    Reply receive_head() {
        streaming_.emplace();
        streaming_->body_limit(boost::none);
        run([this]() -> Task<> {
            stream_.expires_after(client_patience);
            co_await http::async_read_header(stream_, buffer_, *streaming_, asio::use_awaitable);
        });
        return reply_of(streaming_->get());
    }

    // Reads the streamed body until it holds `needle`; gives the body so far.
    std::string receive_stream_until(std::string_view needle) {
        run([this, needle]() -> Task<> {
            while (streaming_->get().body().find(needle) == std::string::npos) {
                stream_.expires_after(client_patience);
                co_await http::async_read_some(stream_, buffer_, *streaming_, asio::use_awaitable);
            }
        });
        return streaming_->get().body();
    }

    // Reads the rest of the streamed body to its end; true when the body ended properly.
    bool receive_stream_end() {
        bool ended = false;
        run([this, &ended]() -> Task<> {
            while (!streaming_->is_done()) {
                stream_.expires_after(client_patience);
                auto [error, read] = co_await http::async_read_some(stream_, buffer_, *streaming_,
                                                                    asio::as_tuple(asio::use_awaitable));
                if (error) co_return;
            }
            ended = true;
        });
        return ended;
    }

    // True when the server closes the connection before sending anything more.
    bool closed_by_server() {
        bool closed = false;
        run([this, &closed]() -> Task<> {
            char byte;
            stream_.expires_after(client_patience);
            auto [error, read] =
                co_await stream_.async_read_some(asio::buffer(&byte, 1), asio::as_tuple(asio::use_awaitable));
            closed = error == asio::error::eof || error == asio::error::connection_reset;
        });
        return closed;
    }

    // Closes the connection at once, without a word.
    void close() {
        boost::system::error_code ignored;
        stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
    }

private:
    template <class Body>
    static Reply reply_of(const http::response<Body>& message) {
        Reply reply{.status = message.result_int(), .keep_alive = message.keep_alive()};
        for (const auto& field : message) reply.headers.add(std::string(field.name_string()), std::string(field.value()));
        if constexpr (std::is_same_v<Body, http::string_body>) reply.body = message.body();
        return reply;
    }

    // Runs one client step to its end; its failure fails the test.
    template <class F>
    void run(F step) {
        std::future<void> done = asio::co_spawn(context_, step(), asio::use_future);
        context_.restart();
        context_.run();
        done.get();
    }

    asio::io_context context_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::response_parser<http::string_body>> streaming_;
};

// A handler that answers with a fixed text.
inline Handler answer_text(std::string text) {
    return [text = std::move(text)](Request&) -> Task<Response> { co_return Response::text(200, text); };
}

}  // namespace quolix::web::testing
