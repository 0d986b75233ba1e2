#pragma once
// What the benchmarks that press a served door share: one keep-alive HTTP/1.1 client connection
// on loopback sending the same request again and again until a deadline.

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace quolix::bench {

// The pages the system first handed the calling thread so far (its minor faults).
inline std::int64_t thread_minor_faults() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The same for the whole process, every thread of it.
inline std::int64_t process_minor_faults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The screens' action that opens `area`, as the web interface sends it for the person signed in
// by `session`, on a kept-alive connection.
inline boost::beast::http::request<boost::beast::http::string_body> screen_open_request(const std::string& area,
                                                                                       const std::string& session) {
    namespace http = boost::beast::http;
    http::request<http::string_body> request{http::verb::post, "/api/surface/action", 11};
    request.set(http::field::host, "bench");
    request.set(http::field::origin, "http://bench");
    request.set(http::field::content_type, "application/json");
    request.set(http::field::cookie, "quolix_session=" + session);
    request.body() = R"({"action":"open","arguments":{"area":")" + area + R"("}})";
    request.prepare_payload();
    request.keep_alive(true);
    return request;
}

// Sends `request` on one connection to 127.0.0.1:`port` until `deadline`; gives how many answers
// were 200 and counts the others in `failed`. Answers are read whatever their size. The pages the
// system first handed this client's thread meanwhile are added to `own_faults` when given, so
// that a server in the same process can be counted without its clients.
template <class Body>
std::int64_t ask_until(std::uint16_t port, const boost::beast::http::request<Body>& request,
                       std::chrono::steady_clock::time_point deadline, std::atomic<std::int64_t>& failed,
                       std::atomic<std::int64_t>* own_faults = nullptr) {
    const std::int64_t faults_before = thread_minor_faults();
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
    if (own_faults != nullptr) *own_faults += thread_minor_faults() - faults_before;
    return answered;
}

}  // namespace quolix::bench
