#include "calls/event_reader.hpp"

#include <string>
#include <thread>

#include <fmt/format.h>

#include "calls/call_tracker.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "manager/ami_socket.hpp"
#include "manager/refused_login.hpp"

namespace quolix::calls {
namespace {

constexpr std::string_view queue_status_request = "Action: QueueStatus\r\n\r\n";
constexpr std::string_view ping_request = "Action: Ping\r\n\r\n";

std::string login_request(const AmiLogin& login) {
    return fmt::format("Action: Login\r\nUsername: {}\r\nSecret: {}\r\nEvents: call,agent,system,user\r\n\r\n",
                       login.username, login.secret);
}

EpochMs now_epoch_ms() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::max<EpochMs>(0, std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// The connection of a session, known to the stop while it is open.
class AttachedSocket {
public:
    AttachedSocket(ReaderStop& stop, manager::AmiSocket& socket) : stop_(stop) { stop_.attach(socket); }
    ~AttachedSocket() { stop_.detach(); }
    AttachedSocket(const AttachedSocket&) = delete;
    AttachedSocket& operator=(const AttachedSocket&) = delete;

private:
    ReaderStop& stop_;
};

// What one session keeps between messages.
struct SessionState {
    CallTracker tracker;
    bool login_answered = false;
};

// A contact that registers or goes away changes what the screens show, though not the queues.
bool is_contact_change(const AmiMessage& message) {
    if (get_ami_event(message) != "ContactStatus") return false;
    const std::string& status = get_ami_field(message, "contactstatus");
    return status == "Created" || status == "Removed";
}

void handle_message(const EventReaderLinks& links, SessionState& session, const std::string& block) {
    AmiMessage message = parse_ami_message(block);

    // The first answer on the connection is the login's: only a success means the session is up.
    if (!session.login_answered && message.contains("response")) {
        session.login_answered = true;
        if (get_ami_field(message, "response") == "Success") {
            links.ami_up->store(true);
            if (links.login_refused) links.login_refused->store(false);
        } else if (!links.login_refused || !links.login_refused->exchange(true)) {
            // Said once while it lasts: Asterisk closes a refused session, and the next one is
            // refused the same way every few seconds until Asterisk restarts.
            print_err(manager::refused_login_sentence(links.login));
        }
    }

    bool changed = links.live->with([&](LiveStatus& live) { return update_live_status(live, message); });
    if (changed || is_contact_change(message)) links.pulse->send();

    auto happening = track_call(session.tracker, message, now_epoch_ms());
    if (!happening) return;
    log_call_event(session.tracker, *happening);
    auto call = session.tracker.calls.find(happening->id);
    if (call == session.tracker.calls.end()) return;
    // Waits while the store is behind; a store that is gone drops the event without a word.
    (void)links.events->push_blocking(CallEvent{.kind = happening->kind, .call = call->second});
}

}  // namespace

void ReaderStop::request() {
    std::lock_guard lock(mutex_);
    requested_ = true;
    if (socket_ != nullptr) socket_->shut_down();
    woken_.notify_all();
}

bool ReaderStop::requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

bool ReaderStop::wait(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    return woken_.wait_for(lock, pause, [this] { return requested_; });
}

void ReaderStop::attach(manager::AmiSocket& socket) {
    std::lock_guard lock(mutex_);
    socket_ = &socket;
    if (requested_) socket.shut_down();
}

void ReaderStop::detach() {
    std::lock_guard lock(mutex_);
    socket_ = nullptr;
}

Status run_ami_session(const EventReaderLinks& links, const ReaderTimes& times, ReaderStop& stop) {
    auto addresses = manager::resolve_address(links.login.address);
    if (!addresses) return addresses.error();
    auto socket = manager::AmiSocket::connect_any(*addresses, std::nullopt);
    if (!socket) {
        // Nobody answers: that is no refusal any more.
        if (links.login_refused) links.login_refused->store(false);
        return socket.error();
    }
    AttachedSocket attached(stop, *socket);
    if (auto set = socket->set_read_timeout(times.silence); !set) return set.error();
    if (auto written = socket->write_all(login_request(links.login)); !written) return written.error();
    if (auto written = socket->write_all(queue_status_request); !written) return written.error();
    print_err(fmt::format("reading events from {} as {}", links.login.address, links.login.username));

    // A line that is not UTF-8 (a caller name from anywhere) is read with its bad bytes
    // replaced: ending the session would drop every call in progress from the tracker.
    manager::AmiLineReader reader(*socket, manager::BadUtf8::replaced);
    SessionState session;
    std::string block;
    while (true) {
        auto line = reader.read_line();
        switch (line.kind) {
        case manager::AmiLineReader::Kind::timed_out:
            if (stop.requested()) return Ok{};
            if (auto pinged = socket->write_all(ping_request); !pinged) return pinged.error();
            continue;
        case manager::AmiLineReader::Kind::failed:
            if (stop.requested()) return Ok{};
            return Error::io(line.text);
        case manager::AmiLineReader::Kind::end_of_stream:
            if (!stop.requested()) print_err("asterisk closed the connection");
            return Ok{};
        case manager::AmiLineReader::Kind::line: break;
        }
        if (!trim(line.text).empty()) {
            if (block.size() + line.text.size() + 1 > ami_message_room) {
                return Error::io(fmt::format("asterisk sent a message longer than {} bytes", ami_message_room));
            }
            block += line.text;
            block += '\n';
            continue;
        }
        if (block.empty()) continue;
        handle_message(links, session, block);
        block.clear();
    }
}

void run_ami_reader(EventReaderLinks links, ReaderTimes times, std::shared_ptr<ReaderStop> stop) {
    if (!stop) stop = std::make_shared<ReaderStop>();
    while (true) {
        auto ended = run_ami_session(links, times, *stop);
        links.ami_up->store(false);
        if (stop->requested()) return;
        if (ended) {
            print_err("event stream ended; connecting again in 5 seconds");
        } else {
            // Named with its address and its variable: a stream that never starts is most often a
            // QUOLIX_AMI_ADDR that is no address of Asterisk's.
            print_err(fmt::format("event stream of Asterisk's Manager Interface at {} (QUOLIX_AMI_ADDR) stopped: {}; "
                                  "trying again in 5 seconds",
                                  links.login.address, ended.error().text()));
        }
        if (stop->wait(times.pause)) return;
    }
}

void start_ami_reader(EventReaderLinks links, ReaderTimes times) {
    std::thread(run_ami_reader, std::move(links), times, nullptr).detach();
}

}  // namespace quolix::calls
