#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace quolix::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> child_environment(const EnvChanges& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        if (changes.count(name) == 0) env.push_back(entry);
    }
    for (const auto& [name, value] : changes) {
        if (value) env.push_back(name + "=" + *value);
    }
    return env;
}

struct Spawned {
    int pid;
    int in_fd;
    int out_fd;
    int err_fd;
};

Spawned spawn(const std::vector<std::string>& args, const EnvChanges& changes) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> env = child_environment(changes);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // The child starts as a service manager starts a program: with the signals' defaults, not
        // with the test's own choice to ignore SIGPIPE.
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    return {pid, in[1], out[0], err[0]};
}

int decode_status(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

// Reads what is ready on the two descriptors (closing them at end of file) within `limit`.
void read_ready(int& out_fd, int& err_fd, std::string& out, std::string& err, std::chrono::milliseconds limit) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    int ready = ::poll(fds, 2, static_cast<int>(limit.count()));
    if (ready <= 0) return;
    char buffer[8192];
    int* descriptors[2] = {&out_fd, &err_fd};
    std::string* sinks[2] = {&out, &err};
    for (int i = 0; i < 2; ++i) {
        if (*descriptors[i] < 0 || fds[i].revents == 0) continue;
        ssize_t n = ::read(*descriptors[i], buffer, sizeof buffer);
        if (n > 0) {
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            ::close(*descriptors[i]);
            *descriptors[i] = -1;
        }
    }
}

}  // namespace

std::string quolix_binary() { return QUOLIX_BINARY; }

std::string quolix_source_dir() { return QUOLIX_SOURCE_DIR; }

ProcessResult run_process(const std::vector<std::string>& args, const EnvChanges& env, const std::string& input,
                          std::chrono::milliseconds limit) {
    ::signal(SIGPIPE, SIG_IGN);
    Spawned child = spawn(args, env);
    if (!input.empty()) {
        [[maybe_unused]] auto written = ::write(child.in_fd, input.data(), input.size());
    }
    ::close(child.in_fd);

    ProcessResult result;
    auto deadline = Clock::now() + limit;
    int out_fd = child.out_fd, err_fd = child.err_fd;
    while (out_fd >= 0 || err_fd >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            ::kill(child.pid, SIGKILL);
            break;
        }
        // poll ignores descriptors below zero, so a closed pipe simply stops being read.
        read_ready(out_fd, err_fd, result.out, result.err, left);
    }
    if (out_fd >= 0) ::close(out_fd);
    if (err_fd >= 0) ::close(err_fd);
    int raw = 0;
    rusage usage{};
    ::wait4(child.pid, &raw, 0, &usage);
    result.status = decode_status(raw);
    result.peak_kib = usage.ru_maxrss;
    return result;
}

Child::Child(const std::vector<std::string>& args, const EnvChanges& env) {
    ::signal(SIGPIPE, SIG_IGN);
    Spawned child = spawn(args, env);
    ::close(child.in_fd);
    pid_ = child.pid;
    out_fd_ = child.out_fd;
    err_fd_ = child.err_fd;
}

Child::~Child() {
    kill();
    if (out_fd_ >= 0) ::close(out_fd_);
    if (err_fd_ >= 0) ::close(err_fd_);
}

bool Child::pump(std::chrono::milliseconds limit) {
    if (out_fd_ < 0 && err_fd_ < 0) return false;
    read_ready(out_fd_, err_fd_, out_, err_, limit);
    return out_fd_ >= 0 || err_fd_ >= 0;
}

bool Child::wait_for(const std::string& stream, const std::string& needle, std::chrono::milliseconds limit) {
    auto deadline = Clock::now() + limit;
    while (stream.find(needle) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        if (!pump(std::min(left, std::chrono::milliseconds(100)))) return stream.find(needle) != std::string::npos;
    }
    return true;
}

bool Child::wait_for_err(const std::string& needle, std::chrono::milliseconds limit) {
    return wait_for(err_, needle, limit);
}

bool Child::wait_for_out(const std::string& needle, std::chrono::milliseconds limit) {
    return wait_for(out_, needle, limit);
}

std::optional<int> Child::wait_exit(std::chrono::milliseconds limit) {
    if (status_) return status_;
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        int raw = 0;
        int done = ::waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            while (pump(std::chrono::milliseconds(0))) {
            }
            status_ = decode_status(raw);
            return status_;
        }
        if (!pump(std::chrono::milliseconds(20))) ::usleep(5000);
    }
    return std::nullopt;
}

void Child::close_output() {
    if (out_fd_ >= 0) ::close(out_fd_);
    if (err_fd_ >= 0) ::close(err_fd_);
    out_fd_ = err_fd_ = -1;
}

void Child::kill() {
    if (status_ || pid_ < 0) return;
    ::kill(pid_, SIGKILL);
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    status_ = decode_status(raw);
}

}  // namespace quolix::testing
