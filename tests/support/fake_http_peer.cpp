#include "support/fake_http_peer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "core/text.hpp"

namespace quolix::testing {
namespace {

// How long a test waits for a request before it fails.
constexpr std::chrono::seconds patience{20};
// How often a waiting connection looks whether the peer is ending.
constexpr int look_every_ms = 20;

std::string reason_of(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Whatever";
    }
}

}  // namespace

std::string FakeHttpPeer::Request::header(const std::string& name) const {
    auto found = headers.find(to_lower_ascii(name));
    return found == headers.end() ? std::string() : found->second;
}

struct FakeHttpPeer::Impl {
    Handler handler;
    int listener = -1;
    std::uint16_t port = 0;
    std::atomic<bool> ending{false};
    std::thread acceptor;
    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::vector<Request> requests;
    std::vector<std::thread> connections;

    // Waits until the socket can be read; false when the peer ends first.
    bool wait_readable(int fd) const {
        while (!ending) {
            pollfd waiting{fd, POLLIN, 0};
            const int ready = ::poll(&waiting, 1, look_every_ms);
            if (ready > 0) return true;
            if (ready < 0) return false;
        }
        return false;
    }

    // Reads one request from the connection, with `pending` holding bytes read before; false
    // at the end of the connection.
    bool read_request(int fd, std::string& pending, Request& request) const {
        char buffer[65536];
        std::size_t head_end;
        while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
            if (!wait_readable(fd)) return false;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            pending.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string head = pending.substr(0, head_end);
        pending.erase(0, head_end + 4);
        std::size_t line_end = head.find("\r\n");
        const std::string first = head.substr(0, line_end);
        const std::size_t blank = first.find(' ');
        request.method = first.substr(0, blank);
        request.target = first.substr(blank + 1, first.rfind(' ') - blank - 1);
        while (line_end != std::string::npos) {
            const std::size_t start = line_end + 2;
            line_end = head.find("\r\n", start);
            const std::string line = head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            request.headers[to_lower_ascii(line.substr(0, colon))] = value;
        }
        const std::size_t length = request.headers.count("content-length") ? std::stoul(request.headers["content-length"]) : 0;
        while (pending.size() < length) {
            if (!wait_readable(fd)) return false;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            pending.append(buffer, static_cast<std::size_t>(n));
        }
        request.body = pending.substr(0, length);
        pending.erase(0, length);
        return true;
    }

    void serve_connection(int fd) {
        std::string pending;
        Request request;
        while (read_request(fd, pending, request)) {
            const Answer answer = handler(request);
            {
                std::lock_guard lock(mutex);
                requests.push_back(request);
            }
            arrived.notify_all();
            if (answer.silent) {
                // Holds the answer back until the client hangs up or the peer ends.
                char byte;
                while (wait_readable(fd) && ::recv(fd, &byte, 1, 0) > 0) {
                }
                break;
            }
            std::string text = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason_of(answer.status) + "\r\n";
            text += "content-length: " + std::to_string(answer.body.size()) + "\r\n";
            if (!answer.content_type.empty()) text += "content-type: " + answer.content_type + "\r\n";
            text += "\r\n" + answer.body;
            std::size_t sent = 0;
            while (sent < text.size()) {
                const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            request = Request{};
        }
        ::close(fd);
    }

    void accept_connections() {
        while (wait_readable(listener)) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard lock(mutex);
            connections.emplace_back([this, fd] { serve_connection(fd); });
        }
    }
};

FakeHttpPeer::FakeHttpPeer() : FakeHttpPeer(answer(Answer{.status = 204})) {}

FakeHttpPeer::FakeHttpPeer(Handler handler) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    impl_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(impl_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(impl_->listener, 64) != 0 ||
        ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("the fake HTTP peer could not listen");
    }
    impl_->port = ntohs(address.sin_port);
    impl_->acceptor = std::thread([this] { impl_->accept_connections(); });
}

FakeHttpPeer::~FakeHttpPeer() {
    impl_->ending = true;
    impl_->acceptor.join();
    ::close(impl_->listener);
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(impl_->mutex);
        connections.swap(impl_->connections);
    }
    for (auto& connection : connections) connection.join();
}

std::string FakeHttpPeer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

FakeHttpPeer::Handler FakeHttpPeer::answer(Answer answer) {
    return [answer](const Request&) { return answer; };
}

FakeHttpPeer::Handler FakeHttpPeer::script(std::vector<Answer> answers) {
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    return [answers = std::move(answers), next](const Request&) {
        const std::size_t at = next->fetch_add(1);
        return answers[std::min(at, answers.size() - 1)];
    };
}

std::vector<FakeHttpPeer::Request> FakeHttpPeer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

FakeHttpPeer::Request FakeHttpPeer::wait_for_request(std::size_t count) const {
    std::unique_lock lock(impl_->mutex);
    const bool came = impl_->arrived.wait_for(lock, patience, [&] { return impl_->requests.size() >= count; });
    if (!came) {
        ADD_FAILURE() << "the fake HTTP peer waited in vain for request " << count;
        return Request{};
    }
    return impl_->requests[count - 1];
}

}  // namespace quolix::testing
