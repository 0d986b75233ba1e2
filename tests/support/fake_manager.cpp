#include "support/fake_manager.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

namespace quolix::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// How long a test waits on the peer before it fails.
constexpr std::chrono::seconds manager_patience{10};
constexpr std::string_view banner = "Asterisk Call Manager/9.9.9\r\n";
constexpr std::size_t overlong_line_bytes = 100000;

bool same_name(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

std::string_view strip_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

}  // namespace

// One accepted connection. Lives on the peer's one thread; the records sit in Impl under its lock.
struct Connection {
    explicit Connection(tcp::socket s, std::size_t i) : socket(std::move(s)), index(i) {}
    tcp::socket socket;
    std::size_t index;
    std::deque<std::string> outbox;
    bool writing = false;
    bool closing = false;      // close once the outbox is written
    bool closed = false;       // nothing more is written
    bool silent = false;       // nothing more is answered
    bool logged_in = false;
    bool wants_events = false;
};

struct FakeManager::Impl {
    Impl(std::string user, std::string pass) : username(std::move(user)), secret(std::move(pass)) {}

    std::string username;
    std::string secret;
    asio::io_context context;
    tcp::acceptor acceptor{context};
    std::thread thread;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<std::string, Handler> handlers;
    std::map<std::string, Fault> faults;
    std::vector<Request> requests;
    std::vector<std::string> received;  // per connection
    std::vector<bool> ended;            // per connection
    std::vector<std::weak_ptr<Connection>> connections;

    // Everything below runs on the peer's thread.

    void send(const std::shared_ptr<Connection>& c, std::string text) {
        if (c->closed || c->closing) return;
        c->outbox.push_back(std::move(text));
        if (!c->writing) write_next(c);
    }

    void close_after_writing(const std::shared_ptr<Connection>& c) {
        if (c->closed) return;
        c->closing = true;
        if (!c->writing) shut(c);
    }

    // Ends this side's writing: the other side reads the end of the stream. Reading goes on until
    // the other side closes too, so that nothing unread turns the close into a reset.
    void shut(const std::shared_ptr<Connection>& c) {
        c->closed = true;
        c->outbox.clear();
        boost::system::error_code ignored;
        c->socket.shutdown(tcp::socket::shutdown_send, ignored);
    }

    void write_next(const std::shared_ptr<Connection>& c) {
        if (c->outbox.empty() || c->closed) {
            c->writing = false;
            if (c->closing) shut(c);
            return;
        }
        c->writing = true;
        asio::async_write(c->socket, asio::buffer(c->outbox.front()), [this, c](boost::system::error_code error, std::size_t) {
            if (error) {
                c->writing = false;
                c->closed = true;
                return;
            }
            c->outbox.pop_front();
            write_next(c);
        });
    }

    void answer(const std::shared_ptr<Connection>& c, const Request& request) {
        std::string action = request.action();
        Fault fault = Fault::none;
        Handler handler;
        {
            std::lock_guard lock(mutex);
            if (auto found = faults.find(action); found != faults.end()) fault = found->second;
            if (auto found = handlers.find(action); found != handlers.end()) handler = found->second;
        }
        if (c->silent) return;

        std::string text;
        bool close_after = false;
        if (handler) {
            text = handler(request);
        } else if (same_name(action, "Login")) {
            c->logged_in = request.get("Username") == username && request.get("Secret") == secret;
            c->wants_events = c->logged_in && !same_name(request.get("Events"), "off");
            text = c->logged_in ? message(request, {{"Response", "Success"}, {"Message", "Authentication accepted"}})
                                : message(request, {{"Response", "Error"}, {"Message", "Authentication failed"}});
        } else if (same_name(action, "Logoff")) {
            text = message(request, {{"Response", "Goodbye"}, {"Message", "Thanks for all the calls"}});
            close_after = true;
        } else if (!c->logged_in) {
            text = message(request, {{"Response", "Error"}, {"Message", "Authentication Required"}});
        } else if (same_name(action, "Ping")) {
            text = message(request, {{"Response", "Success"}, {"Ping", "Pong"}});
        } else {
            text = message(request, {{"Response", "Error"}, {"Message", "Invalid/unknown command"}});
        }

        switch (fault) {
        case Fault::none: break;
        case Fault::silent: c->silent = true; return;
        case Fault::close_mid_answer:
            text = text.substr(0, text.find('\n') + 1);
            close_after = true;
            break;
        case Fault::overlong_line:
            text = "Response: Success\r\nMessage: " + std::string(overlong_line_bytes, 'x') + "\r\n\r\n";
            break;
        case Fault::trickle:
            for (char byte : text) send(c, std::string(1, byte));
            text.clear();
            break;
        }
        if (!text.empty()) send(c, std::move(text));
        if (close_after) close_after_writing(c);
    }

    asio::awaitable<void> serve(std::shared_ptr<Connection> c) {
        send(c, std::string(banner));
        std::string data;
        Request request{.connection = c->index};
        while (true) {
            auto [error, size] = co_await asio::async_read_until(c->socket, asio::dynamic_buffer(data), '\n',
                                                                 asio::as_tuple(asio::use_awaitable));
            if (error) break;
            std::string line = data.substr(0, size);
            data.erase(0, size);
            {
                std::lock_guard lock(mutex);
                received[c->index] += line;
            }
            std::string_view content = strip_blanks(std::string_view(line).substr(0, line.size() - 1));
            if (content.empty()) {
                if (request.fields.empty()) continue;
                {
                    std::lock_guard lock(mutex);
                    requests.push_back(request);
                }
                changed.notify_all();
                if (!c->closed && !c->closing) answer(c, request);
                request.fields.clear();
                continue;
            }
            auto colon = content.find(':');
            if (colon == std::string_view::npos) {
                request.fields.emplace_back(std::string(content), "");
            } else {
                request.fields.emplace_back(std::string(strip_blanks(content.substr(0, colon))),
                                            std::string(strip_blanks(content.substr(colon + 1))));
            }
        }
        {
            std::lock_guard lock(mutex);
            received[c->index] += data;  // a last line without a line feed
            ended[c->index] = true;
        }
        changed.notify_all();
        c->closed = true;
        boost::system::error_code ignored;
        c->socket.close(ignored);
    }

    asio::awaitable<void> accept_loop() {
        while (true) {
            auto [error, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
            if (error) co_return;
            std::shared_ptr<Connection> c;
            {
                std::lock_guard lock(mutex);
                c = std::make_shared<Connection>(std::move(socket), received.size());
                received.emplace_back();
                ended.push_back(false);
                connections.push_back(c);
            }
            changed.notify_all();
            asio::co_spawn(context, serve(c), asio::detached);
        }
    }

    // Waits until `ready` holds (called with the lock held); fails the test after the patience.
    template <class F>
    void wait_until(std::unique_lock<std::mutex>& lock, F ready, const std::string& what) const {
        if (!changed.wait_for(lock, manager_patience, ready)) ADD_FAILURE() << "the fake manager waited in vain for " << what;
    }

    std::vector<std::shared_ptr<Connection>> open_connections() {
        std::lock_guard lock(mutex);
        std::vector<std::shared_ptr<Connection>> open;
        for (auto& weak : connections) {
            if (auto c = weak.lock()) open.push_back(std::move(c));
        }
        return open;
    }
};

std::string FakeManager::Request::get(std::string_view name) const {
    for (const auto& [field, value] : fields) {
        if (same_name(field, name)) return value;
    }
    return {};
}

FakeManager::FakeManager(std::string username, std::string secret)
    : impl_(std::make_unique<Impl>(std::move(username), std::move(secret))) {
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    asio::co_spawn(impl_->context, impl_->accept_loop(), asio::detached);
    impl_->thread = std::thread([this] { impl_->context.run(); });
}

FakeManager::~FakeManager() {
    impl_->context.stop();
    impl_->thread.join();
}

std::string FakeManager::address() const {
    return "127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port());
}

const std::string& FakeManager::username() const { return impl_->username; }
const std::string& FakeManager::secret() const { return impl_->secret; }

void FakeManager::on(std::string action, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handlers[std::move(action)] = std::move(handler);
}

void FakeManager::fault(std::string action, Fault fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults[std::move(action)] = fault;
}

void FakeManager::push_event(const Fields& fields) { push_raw(message(Request{}, fields)); }

void FakeManager::push_raw(std::string text) {
    asio::post(impl_->context, [impl = impl_.get(), text = std::move(text)] {
        for (auto& c : impl->open_connections()) {
            if (c->wants_events) impl->send(c, text);
        }
    });
}

void FakeManager::drop_connections() {
    asio::post(impl_->context, [impl = impl_.get()] {
        for (auto& c : impl->open_connections()) impl->close_after_writing(c);
    });
}

std::string FakeManager::message(const Request& request, const Fields& fields) {
    std::string text;
    std::string id = request.action_id();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        text += fields[i].first + ": " + fields[i].second + "\r\n";
        if (i == 0 && !id.empty()) text += "ActionID: " + id + "\r\n";
    }
    return text + "\r\n";
}

FakeManager::Handler FakeManager::success(std::string text) {
    return [text](const Request& request) {
        Fields fields = {{"Response", "Success"}};
        if (!text.empty()) fields.emplace_back("Message", text);
        return message(request, fields);
    };
}

FakeManager::Handler FakeManager::error(std::string text) {
    return [text](const Request& request) {
        Fields fields = {{"Response", "Error"}};
        if (!text.empty()) fields.emplace_back("Message", text);
        return message(request, fields);
    };
}

FakeManager::Handler FakeManager::list(std::vector<Fields> events, std::string complete_event) {
    return [events, complete_event](const Request& request) {
        std::string text = message(request, {{"Response", "Success"}, {"EventList", "start"}, {"Message", "List will follow"}});
        for (const auto& event : events) text += message(request, event);
        text += message(request, {{"Event", complete_event}, {"EventList", "Complete"},
                                  {"ListItems", std::to_string(events.size())}});
        return text;
    };
}

std::vector<FakeManager::Request> FakeManager::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::size_t FakeManager::connection_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received.size();
}

std::string FakeManager::received_text(std::size_t connection) const {
    std::unique_lock lock(impl_->mutex);
    impl_->wait_until(
        lock, [&] { return connection < impl_->ended.size() && impl_->ended[connection]; },
        "connection " + std::to_string(connection) + " to end");
    return connection < impl_->received.size() ? impl_->received[connection] : std::string();
}

FakeManager::Request FakeManager::wait_for_request(const std::string& action, std::size_t count) const {
    std::unique_lock lock(impl_->mutex);
    std::optional<Request> last;
    impl_->wait_until(
        lock,
        [&] {
            std::size_t seen = 0;
            for (const auto& r : impl_->requests) {
                if (same_name(r.action(), action) && ++seen == count) {
                    last = r;
                    return true;
                }
            }
            return false;
        },
        std::to_string(count) + " " + action + " request(s)");
    return last.value_or(Request{});
}

}  // namespace quolix::testing
