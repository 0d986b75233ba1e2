#pragma once
// What the benchmarks that press a served door share: one keep-alive HTTP/1.1 client connection
// on loopback sending the same request again and again until a deadline.

#include <atomic>
#include <chrono>
#include <cstdint>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace quolix::bench {

// Sends `request` on one connection to 127.0.0.1:`port` until `deadline`; gives how many answers
// were 200 and counts the others in `failed`. Answers are read whatever their size.
template <class Body>
std::int64_t ask_until(std::uint16_t port, const boost::beast::http::request<Body>& request,
                       std::chrono::steady_clock::time_point deadline, std::atomic<std::int64_t>& failed) {
    namespace http = boost::beast::http;
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket(context);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    // Room for 64 KiB: beast reads as much as the buffer has room for, and a buffer left to grow
    // on its own reads 512 bytes at a time, so that the client, not the door, would be measured.
    boost::beast::flat_buffer buffer;
    buffer.reserve(64 * 1024);
    std::int64_t answered = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        http::write(socket, request);
        http::response_parser<http::string_body> parser;
        parser.body_limit(boost::none);
        http::read(socket, buffer, parser);
        if (parser.get().result_int() == 200) ++answered;
        else ++failed;
    }
    return answered;
}

}  // namespace quolix::bench
