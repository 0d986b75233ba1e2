#pragma once
// A named pipe planted where a file belongs, for tests of code that must never wait on one. Should
// the code under test wait in open() after all, the pipe is opened for writing once after the
// grace time and closed again, so that the wait ends and the test fails on what the code then did
// instead of hanging. Code that never waits is not held up: the guard goes with the test.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quolix::testing {

class PlantedFifo {
public:
    explicit PlantedFifo(std::filesystem::path path, std::chrono::seconds grace = std::chrono::seconds(20))
        : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0666) != 0) throw std::runtime_error("cannot make a fifo at " + path_.string());
        rescue_ = std::thread([this, grace] {
            std::unique_lock lock(mutex_);
            if (released_.wait_for(lock, grace, [this] { return done_; })) return;
            // Somebody waits in open(): a writer that comes and goes lets it read the end.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        });
    }
    ~PlantedFifo() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        released_.notify_all();
        rescue_.join();
    }
    PlantedFifo(const PlantedFifo&) = delete;
    PlantedFifo& operator=(const PlantedFifo&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool done_ = false;
    std::thread rescue_;
};

}  // namespace quolix::testing
