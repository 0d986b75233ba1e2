#pragma once
// Threads that each run the connections they are given from start to end. A connection on a
// context that several threads run moves between them at every wait: each finished wait wakes
// another thread to watch the sockets, and the connection's next step runs wherever a thread
// is free. On a lane of its own a connection's steps stay on one thread, which wakes only for
// what that connection waits on: a small answer costs a few thread wake-ups instead of twenty.
// The lanes share nothing but the process; a connection never moves between lanes.

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

namespace quolix {

class ConnectionLanes {
public:
    // Starts `count` lanes (at least one), each a context run by one thread of its own, beside
    // `shared`: the executor whose threads run what one connection does side by side (the
    // streams of an HTTP/2 connection).
    ConnectionLanes(std::size_t count, boost::asio::any_io_executor shared);
    ConnectionLanes(const ConnectionLanes&) = delete;
    ConnectionLanes& operator=(const ConnectionLanes&) = delete;
    // Stops the lanes, as stop does, and ends what was left on them.
    ~ConnectionLanes();

    // Stops the lanes and waits for their threads: what still runs on them is left unfinished,
    // and kept until the lanes go (a job of the blocking pool may still hand a result to one).
    void stop();

    // The executor of the next lane, taken in turn: connections are spread evenly.
    boost::asio::any_io_executor next();

    std::size_t size() const { return lanes_.size(); }

    const boost::asio::any_io_executor& shared() const { return shared_; }

private:
    struct Lane;
    boost::asio::any_io_executor shared_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::vector<std::thread> threads_;
    std::atomic<std::size_t> turn_{0};
};

// The lanes the served connections of this process run on, when there are: the serve path's
// runtime starts them; without them a connection runs on the accepting context.
ConnectionLanes* connection_lanes();
void set_connection_lanes(ConnectionLanes* lanes);

}  // namespace quolix
