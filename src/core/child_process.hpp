#pragma once
// Running another program (pg_dump, psql, chown, ssh, this program itself) and waiting for it.
// Never through a shell: the program is looked up on PATH and given its arguments as a vector.
// Its standard output and standard error are read while it runs and while its input is written,
// so a child that prints much before it has read all of its input cannot stall either side.
// Blocking: call it through run_blocking.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace quolix {

// The next piece of the child's standard input; the empty text at its end, or the error that
// stops the child. A child whose input fails is killed rather than given an early end of input,
// so a half-fed psql never commits what it got.
using ChildInput = std::function<Result<std::string>()>;

// Takes the next piece of the child's standard output as it comes; an error stops the child, which
// is killed, and is what the run gives.
using ChildOutput = std::function<Status(std::string_view)>;

// Where the child's standard error goes.
enum class ChildErrors {
    collect,  // read into ChildOutcome::err
    pass,     // to this process's standard error, unchanged
    discard,  // to /dev/null
};

struct ChildRun {
    std::string program;                 // a name looked up on PATH, or a path
    std::vector<std::string> arguments;  // after the program's own name
    // Variables set (or replaced) for the child on top of this process's environment: secrets
    // travel here, never on the command line, where every user of the machine can read them.
    std::vector<std::pair<std::string, std::string>> environment;
    ChildInput input;  // none: standard input is /dev/null
    // None: standard output is collected into ChildOutcome::out. Given: it is handed over piece by
    // piece instead, and nothing of it is held here, however much the child writes.
    ChildOutput output;
    ChildErrors errors = ChildErrors::collect;
    // The name a failure to start gives ("running {what}: ..."); the program's when empty.
    std::string what;
    // The folder the child starts in; empty: this process's own.
    std::string working_folder;
};

struct ChildOutcome {
    int status = -1;         // the exit status, or 128 + the signal that ended it
    int signal = 0;          // the signal that ended it; 0 when it ended by itself
    bool succeeded = false;  // ended by itself with status 0
    std::string out;
    std::string err;  // only with ChildErrors::collect
};

// Starts the child, feeds it, collects its output and waits for it to end. The error is
// "running {what or program}: {the system's reason}" when it cannot be started (or its pipes cannot be
// made), or the input's or the output's error (the child was killed).
Result<ChildOutcome> run_child(const ChildRun& run);

// Runs the program with this process's own standard input, output and error and waits for it to
// end: its outcome (`out` and `err` stay empty), or the system's reason alone (such as "No such
// file or directory") when it cannot be started. For commands whose talk is the person's to read.
Result<ChildOutcome> run_child_attached(const std::string& program, const std::vector<std::string>& arguments);

// The first line of the text that is not blank, trimmed; empty when there is none.
std::string first_nonblank_line(std::string_view text);

}  // namespace quolix
