#pragma once
// Runs the quolix program (or any program) as a child process for a test: its exit status,
// standard output and standard error, with a time limit so a hanging child fails the test.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quolix::testing {

// Environment changes for the child: a value sets the variable, nothing unsets it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
    bool timed_out = false;
    // The most memory the process held at once, or one of the programs it ran when that held
    // more, in KiB, as the system counts it when the process ends.
    long peak_kib = 0;
};

// The quolix binary of this build.
std::string quolix_binary();

// The root of the source tree this build was made from.
std::string quolix_source_dir();

// Runs `args` (args[0] is the program) to its end, feeding `input` on standard input.
ProcessResult run_process(const std::vector<std::string>& args, const EnvChanges& env = {},
                          const std::string& input = "",
                          std::chrono::milliseconds limit = std::chrono::seconds(60));

// A long-running child (a served instance): read its output while it runs, stop it at the end.
class Child {
public:
    Child(const std::vector<std::string>& args, const EnvChanges& env);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Waits until standard error holds a line that contains `needle`; false on time-out or exit.
    bool wait_for_err(const std::string& needle, std::chrono::milliseconds limit = std::chrono::seconds(30));
    // The same for standard output.
    bool wait_for_out(const std::string& needle, std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Waits for the child to end by itself; its status, or nothing on time-out.
    std::optional<int> wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Reads what the pipes hold now, without waiting: for a test whose child writes much while the
    // test is busy elsewhere, so that a full pipe never stops the child.
    void drain() { pump(std::chrono::milliseconds(0)); }
    void kill();
    // Stops reading the child's standard output and error and closes their pipes, as a reader of
    // the service's output that went away would: the child's next writes there find no reader.
    void close_output();

    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }
    int pid() const { return pid_; }

private:
    // Reads whatever the pipes hold, waiting at most `limit`; false when both pipes are closed.
    bool pump(std::chrono::milliseconds limit);
    bool wait_for(const std::string& stream, const std::string& needle, std::chrono::milliseconds limit);
    int pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::optional<int> status_;
    std::string out_;
    std::string err_;
};

}  // namespace quolix::testing
