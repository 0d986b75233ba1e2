/*
 * Runs df as a child process and takes the percentage out of what it prints. read_disk_use_now
 * spawns it with a pipe on standard output, reads until the pipe closes, reaps the child and only
 * then parses the text; read_disk_use does the same on the blocking pool. Reading and reaping
 * share one deadline, so a df that hangs costs the limit once and not twice.
 */
#include "watch/disk_use.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "core/text.hpp"

extern char** environ;

namespace quolix {
namespace {

using Clock = std::chrono::steady_clock;

// df prints two short lines; anything far beyond that is not df's answer.
constexpr std::size_t output_room = 64 * 1024;
constexpr auto exit_poll = std::chrono::milliseconds(5);

// A descriptor that closes itself.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Never negative: poll takes a negative timeout as no timeout at all and would wait for ever.
int milliseconds_until(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for the child to end until the deadline, then kills it; the child is always reaped.
void reap(pid_t pid, Clock::time_point deadline) {
    int status = 0;
    while (Clock::now() < deadline) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        // Besides the child's own end, an error such as ECHILD ends the wait, since nothing is
        // left to reap.
        if (done == pid || (done < 0 && errno != EINTR)) return;
        std::this_thread::sleep_for(exit_poll);
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Reads the child's standard output until it closes, the room is full or the deadline passes;
// false when the deadline passed first.
bool read_until_closed(int fd, std::string& output, Clock::time_point deadline) {
    char buffer[4096];
    while (true) {
        pollfd waiting{.fd = fd, .events = POLLIN, .revents = 0};
        const int ready = ::poll(&waiting, 1, milliseconds_until(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // End of file, once the last write end has closed. A read error lands here too, and what
        // came so far is still parsed.
        if (got <= 0) return true;
        output.append(buffer, static_cast<std::size_t>(std::min<std::size_t>(got, output_room - output.size())));
        if (output.size() >= output_room) return true;
    }
}

}  // namespace

std::optional<std::int64_t> parse_disk_use(std::string_view text) {
    for (const auto& line : split(text, '\n')) {
        for (const auto& word : split(collapse_whitespace(line), ' ')) {
            // The first word with a percent sign decides, even when it is no number. The -P format
            // heads that column Capacity; a heading such as Use% would end the search with none.
            if (!ends_with(word, "%")) continue;
            std::string_view number(word);
            number.remove_suffix(1);
            bool negative = false;
            if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
                negative = number.front() == '-';
                number.remove_prefix(1);
            }
            unsigned long long value = 0;
            // The negative range reaches one further: 9223372036854775808 does not fit a positive
            // int64 that could be negated, so it is returned as INT64_MIN directly.
            const unsigned long long max = negative ? static_cast<unsigned long long>(INT64_MAX) + 1 : INT64_MAX;
            if (!is_ascii_digits(number) || !parse_unsigned(number, max, value)) return std::nullopt;
            if (negative) return value == max ? INT64_MIN : -static_cast<std::int64_t>(value);
            return static_cast<std::int64_t>(value);
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> read_disk_use_now(const std::string& directory, const DiskProbe& probe) {
    int pipe_fds[2];
    // Close-on-exec keeps both ends out of the child; the copy that dup2 puts on its standard
    // output does not carry the flag.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
    Fd read_end{pipe_fds[0]};
    Fd write_end{pipe_fds[1]};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, write_end.fd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // The directory is one argument of its own: no shell ever reads it.
    std::vector<std::string> args = {probe.program, "-P", directory};
    // These pointers lead into args, which must stay unchanged until the spawn is over.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, probe.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    ::close(write_end.fd);
    // While this process held a write end, the read would see no end of file, even after df had
    // gone. The -1 keeps the destructor from closing the number a second time, when it may belong
    // to another descriptor.
    write_end.fd = -1;

    const auto deadline = Clock::now() + probe.limit;
    std::string output;
    const bool closed = read_until_closed(read_end.fd, output, deadline);
    // After a missed deadline the child gets no further wait and is killed at once.
    reap(pid, closed ? deadline : Clock::now());
    if (!closed) return std::nullopt;
    return parse_disk_use(to_text_lossy(output));
}

Task<std::optional<std::int64_t>> read_disk_use(std::string directory, DiskProbe probe) {
    co_return co_await run_blocking(
        [directory = std::move(directory), probe = std::move(probe)] { return read_disk_use_now(directory, probe); });
}

}  // namespace quolix
