#pragma once
// The event reader: the one operating-system thread of the service outside the async runtime. It
// keeps one manager session open with events switched on, folds every message into the live
// queue state, signals Pulse when a screen would show something new, tracks the calls, and puts
// every call event into AmiEvents for the event store. When a session ends it waits and opens a
// new one. Blocking socket I/O throughout; it never touches the database.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "calls/call_event.hpp"
#include "core/ami_login.hpp"
#include "core/bounded_queue.hpp"
#include "core/live_status.hpp"
#include "core/result.hpp"
#include "manager/pulse.hpp"

namespace quolix::manager {
class AmiSocket;
}

namespace quolix::calls {

// Room of AmiEvents: while the store is this many events behind, the reader stops reading and
// Asterisk's events wait in the socket.
inline constexpr std::size_t ami_events_room = 256;
// The longest message the reader collects. A peer that sends more without a blank line is broken.
inline constexpr std::size_t ami_message_room = 1 << 20;

// The hand-over from the reader thread (a blocking send) to the event store (an awaited receive).
using AmiEvents = BoundedQueue<CallEvent>;

// What the reader thread is given.
struct EventReaderLinks {
    AmiLogin login;
    std::shared_ptr<AmiEvents> events;
    std::shared_ptr<SharedLiveStatus> live;
    // True while a session is logged in: Asterisk answered its login with success.
    std::shared_ptr<std::atomic<bool>> ami_up;
    // True while Asterisk answers and refuses the login, until a login is taken or nobody answers;
    // may be null where nobody asks.
    std::shared_ptr<std::atomic<bool>> login_refused;
    manager::Pulse pulse;
};

// The reader's timings. Production keeps the defaults; tests shorten them.
struct ReaderTimes {
    // Silence from Asterisk after which the reader pings.
    std::chrono::milliseconds silence{30000};
    // The pause between the end of one session and the next.
    std::chrono::milliseconds pause{5000};
};

// Stops a reader thread: wakes its pause and ends its open session at once. Production readers
// are never stopped; tests and the benchmark are.
class ReaderStop {
public:
    void request();
    bool requested() const;
    // Waits `pause` or until a stop is requested; true when it was.
    bool wait(std::chrono::milliseconds pause);

    // The session's connection while it is open, so that a stop can end it.
    void attach(manager::AmiSocket& socket);
    void detach();

private:
    mutable std::mutex mutex_;
    std::condition_variable woken_;
    bool requested_ = false;
    manager::AmiSocket* socket_ = nullptr;
};

// The thread's body: one session after another, with the pause between them, until `stop` is
// requested (never, in production).
void run_ami_reader(EventReaderLinks links, ReaderTimes times, std::shared_ptr<ReaderStop> stop);

// One session: success when Asterisk (or a stop) closed the connection, else the error that
// ended it.
Status run_ami_session(const EventReaderLinks& links, const ReaderTimes& times, ReaderStop& stop);

// Starts the reader thread of the service. Nobody waits for it to end.
void start_ami_reader(EventReaderLinks links, ReaderTimes times = {});

}  // namespace quolix::calls
