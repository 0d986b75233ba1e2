#pragma once
// What the benchmark programs time with: a coroutine run to its end on a context of its own, the
// median of many runs, and standard output sent nowhere while lines of the measured work would
// drown the figures.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <exception>
#include <functional>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

namespace quolix::bench {

// Runs the coroutine that `task` makes to its end on a context of one thread.
template <class F>
void run_on_context(F task) {
    boost::asio::io_context context(1);
    std::exception_ptr failure;
    boost::asio::co_spawn(context, task(), [&](std::exception_ptr e) { failure = e; });
    context.run();
    if (failure) std::rethrow_exception(failure);
}

// The median of `measured` runs after `warm_up` more, in milliseconds.
inline double median_ms(const std::function<void()>& run, int measured = 40, int warm_up = 3) {
    std::vector<double> times;
    for (int i = 0; i < warm_up + measured; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (i >= warm_up) times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The median of the values, which are sorted on the way.
inline double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// What is written to the descriptor (standard output, standard error) goes nowhere while it lives.
class QuietOutput {
public:
    explicit QuietOutput(int descriptor) : descriptor_(descriptor), saved_(::dup(descriptor)) {
        std::fflush(descriptor == STDOUT_FILENO ? stdout : stderr);
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, descriptor_);
        ::close(null);
    }
    ~QuietOutput() {
        std::fflush(descriptor_ == STDOUT_FILENO ? stdout : stderr);
        ::dup2(saved_, descriptor_);
        ::close(saved_);
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    int descriptor_;
    int saved_;
};

// Standard output goes nowhere while it lives.
struct QuietStdout : QuietOutput {
    QuietStdout() : QuietOutput(STDOUT_FILENO) {}
};

// Standard error goes nowhere while it lives.
struct QuietStderr : QuietOutput {
    QuietStderr() : QuietOutput(STDERR_FILENO) {}
};

}  // namespace quolix::bench
