/*
 * Starts a program with posix_spawnp, wires its standard descriptors and turns the way it ended
 * into a ChildOutcome. run_child makes the pipes, spawns, closes its own copies of the child's
 * ends, lets pump move data until the outputs are closed and the input is done, and then reaps the
 * child; when pump fails, the child is killed first. run_child_attached takes the same path
 * without pipes or pump. Fd and Pipe own the descriptors, so an early return closes them too.
 */
#include "core/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include <fmt/format.h>

#include "core/text.hpp"

extern char** environ;

namespace quolix {
namespace {

constexpr std::size_t read_chunk = 64 * 1024;

// A descriptor closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    // Closes the descriptor held before it takes the new one, so the new one must not be the one
    // already held. Without an argument it leaves -1, which open() takes as closed.
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

Error system_error(int code) { return Error::io(std::strerror(code)); }

// Makes the pipe; the system's error number when it cannot.
int make_pipe(Pipe& pipe) {
    int fds[2];
    // Close-on-exec keeps these ends out of the programs this process starts. The copies that dup2
    // makes on descriptors 0 to 2 do not carry the flag, so those are what the child keeps.
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    pipe.read.reset(fds[0]);
    pipe.write.reset(fds[1]);
    return 0;
}

// This process's environment with the run's variables set on top.
std::vector<std::string> child_environment(const ChildRun& run) {
    std::map<std::string, std::string> replaced(run.environment.begin(), run.environment.end());
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        // An inherited variable that the run sets is left out here, so the child does not meet
        // both the old and the new value. An entry without "=" is compared whole, because substr
        // then runs to its end.
        if (replaced.count(std::string(text.substr(0, text.find('=')))) == 0) env.emplace_back(text);
    }
    for (const auto& [name, value] : run.environment) env.push_back(name + "=" + value);
    return env;
}

// The pointers lead into the strings themselves: the vector must outlive the spawn and not be
// changed in between. The null at the end is how exec finds the end of argv and envp.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Follows the shell's convention: a child ended by SIGKILL (9) gives 137. A raw status that is
// neither an exit nor a signal, such as the -1 of a failed wait, gives -1.
int decode_status(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

int wait_for(pid_t pid) {
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return raw;
}

// Spawn attributes that give the child the default disposition of SIGPIPE (this process ignores
// it) and the file actions that wire its three standard descriptors.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
        // An ignored signal stays ignored across exec, so without this the child would get EPIPE
        // from a closed pipe instead of being ended by SIGPIPE. The set takes effect only through
        // the flag below.
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Feeds the input and reads both outputs until the outputs are closed. Gives the input's or the
// output's error, if any, after which the caller kills the child.
Result<Ok> pump(const ChildRun& run, Fd& in, Fd& out, Fd& err, ChildOutcome& outcome) {
    std::string pending;
    std::size_t written = 0;
    bool input_done = !in.open();
    // poll promises some room in the pipe, not room for the whole piece. A blocking write could
    // hang here while the child waits for its output to be read.
    if (in.open()) ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) | O_NONBLOCK);
    std::string buffer(read_chunk, '\0');
    while (out.open() || err.open() || !input_done) {
        // Both start at zero, so the first turn already asks for a piece; later ones are asked for
        // once the last is wholly written. An empty piece closes the pipe, which is the child's
        // end of input.
        if (!input_done && written == pending.size()) {
            Result<std::string> next = run.input();
            if (!next) return next.error();
            pending = std::move(*next);
            written = 0;
            if (pending.empty()) {
                in.reset();
                input_done = true;
            }
        }
        // A closed Fd gives -1, which poll skips and answers with revents 0, so finished streams
        // need no case of their own.
        pollfd fds[3] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}, {in.get(), POLLOUT, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return system_error(errno);
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: a hang-up with nothing left reads 0
            // bytes, which closes the descriptor and lets the loop end.
            if (fds[i].revents == 0) continue;
            Fd& fd = i == 0 ? out : err;
            ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
            if (n > 0 && i == 0 && run.output) {
                if (Status taken = run.output(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !taken) {
                    return taken.error();
                }
            } else if (n > 0) {
                (i == 0 ? outcome.out : outcome.err).append(buffer.data(), static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                fd.reset();
            }
        }
        if (fds[2].revents != 0) {
            ssize_t n = ::write(in.get(), pending.data() + written, pending.size() - written);
            if (n >= 0) {
                // A write may take only a part: of 100000 bytes pending it may take 65536, and the
                // next turn goes on from there with the other 34464.
                written += static_cast<std::size_t>(n);
            } else if (errno != EINTR && errno != EAGAIN) {
                // The child stopped reading (it ended): what it did not take is not its business.
                in.reset();
                input_done = true;
            }
        }
    }
    return Ok{};
}

}  // namespace

Result<ChildOutcome> run_child(const ChildRun& run) {
    auto cannot_start = [&run](int code) {
        return Error::sentence(
            fmt::format("running {}: {}", run.what.empty() ? run.program : run.what, std::strerror(code)));
    };
    Pipe in, out, err;
    int failed = make_pipe(out);
    if (failed == 0 && run.errors == ChildErrors::collect) failed = make_pipe(err);
    if (failed == 0 && run.input) failed = make_pipe(in);
    if (failed != 0) return cannot_start(failed);

    SpawnSetup setup;
    if (run.input) {
        posix_spawn_file_actions_adddup2(&setup.actions, in.read.get(), STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&setup.actions, out.write.get(), STDOUT_FILENO);
    if (run.errors == ChildErrors::collect) {
        posix_spawn_file_actions_adddup2(&setup.actions, err.write.get(), STDERR_FILENO);
    } else if (run.errors == ChildErrors::discard) {
        posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (!run.working_folder.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, run.working_folder.c_str());

    std::vector<std::string> args = {run.program};
    args.insert(args.end(), run.arguments.begin(), run.arguments.end());
    std::vector<std::string> env = child_environment(run);
    std::vector<char*> argv = pointers(args), envp = pointers(env);

    pid_t pid = -1;
    int spawned = ::posix_spawnp(&pid, run.program.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
    // These copies must go before pump runs: while this process holds a write end of the output
    // pipes, reading them never reaches their end.
    in.read.reset();
    out.write.reset();
    err.write.reset();
    if (spawned != 0) return cannot_start(spawned);

    ChildOutcome outcome;
    Result<Ok> pumped = pump(run, in.write, out.read, err.read, outcome);
    // The kill comes before the input is closed, so the child cannot take the closing for a
    // regular end of input. The wait below still follows, or the child would stay a zombie.
    if (!pumped) ::kill(pid, SIGKILL);
    in.write.reset();
    out.read.reset();
    err.read.reset();
    int raw = wait_for(pid);
    if (!pumped) return pumped.error();
    outcome.status = decode_status(raw);
    outcome.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    outcome.succeeded = WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
    return outcome;
}

Result<ChildOutcome> run_child_attached(const std::string& program, const std::vector<std::string>& arguments) {
    // No file actions are added, so the child inherits the three standard descriptors; the setup
    // only serves to restore SIGPIPE.
    SpawnSetup setup;
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env = child_environment(ChildRun{});
    std::vector<char*> argv = pointers(args), envp = pointers(env);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
    if (spawned != 0) return system_error(spawned);
    const int raw = wait_for(pid);
    ChildOutcome outcome;
    outcome.status = decode_status(raw);
    outcome.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    outcome.succeeded = WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
    return outcome;
}

std::string first_nonblank_line(std::string_view text) {
    for (const std::string& line : split(text, '\n')) {
        std::string_view trimmed = trim(line);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return {};
}

}  // namespace quolix
