#include "core/connection_lanes.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace quolix {
namespace {

std::atomic<ConnectionLanes*> process_lanes{nullptr};

}  // namespace

struct ConnectionLanes::Lane {
    // One thread runs it: the context skips the locking and the waking of other threads that
    // several would need, and what a step posts runs next on the same thread.
    boost::asio::io_context context{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{context.get_executor()};
};

ConnectionLanes::ConnectionLanes(std::size_t count, boost::asio::any_io_executor shared) : shared_(std::move(shared)) {
    count = std::max<std::size_t>(1, count);
    for (std::size_t i = 0; i < count; ++i) lanes_.push_back(std::make_unique<Lane>());
    for (auto& lane : lanes_) threads_.emplace_back([context = &lane->context] { context->run(); });
}

ConnectionLanes::~ConnectionLanes() { stop(); }

void ConnectionLanes::stop() {
    for (auto& lane : lanes_) {
        lane->guard.reset();
        lane->context.stop();
    }
    for (auto& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

boost::asio::any_io_executor ConnectionLanes::next() {
    const std::size_t lane = turn_.fetch_add(1, std::memory_order_relaxed) % lanes_.size();
    return lanes_[lane]->context.get_executor();
}

ConnectionLanes* connection_lanes() { return process_lanes.load(std::memory_order_acquire); }

void set_connection_lanes(ConnectionLanes* lanes) { process_lanes.store(lanes, std::memory_order_release); }

}  // namespace quolix
