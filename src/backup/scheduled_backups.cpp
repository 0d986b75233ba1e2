#include "backup/scheduled_backups.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "backup/local_archives.hpp"
#include "core/child_process.hpp"
#include "core/folder.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "snapshot/backup_facts.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view no_reason = "no reason given";

// The last line of the text that is not blank, trimmed; empty when there is none.
std::string last_nonblank_line(std::string_view text) {
    const std::vector<std::string> lines = split(text, '\n');
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        std::string_view trimmed = trim(*line);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return {};
}

// Runs the child to its end. Blocking.
Result<std::string> run_self_now(const std::vector<std::string>& arguments, const std::string& executable) {
    std::error_code error;
    const fs::path found = fs::canonical(executable, error);
    if (error) return Error::sentence(fmt::format("finding quolix: {}", error.message()));
    Result<ChildOutcome> outcome = run_child(ChildRun{.program = found.string(), .arguments = arguments, .what = "quolix"});
    if (!outcome) return outcome.error();
    if (outcome->succeeded) return std::string(trim(to_text_lossy(outcome->out)));
    // A child that a signal ended said nothing about why: its last line is progress, no reason.
    if (outcome->signal != 0) {
        return Error::sentence(fmt::format("quolix {} was ended by signal {} ({}) before it finished",
                                           arguments.empty() ? std::string() : arguments.front(), outcome->signal,
                                           ::strsignal(outcome->signal)));
    }
    // The child ends a failed run with its "Error: " line on standard error, after any progress
    // it printed on standard output.
    std::string reason = last_nonblank_line(to_text_lossy(outcome->err));
    if (reason.empty()) reason = last_nonblank_line(to_text_lossy(outcome->out));
    if (reason.empty()) reason = no_reason;
    return Error::sentence(std::move(reason));
}

// Takes the working file `name` away from the directory, when it is a plain file there.
void remove_working_file(const std::string& directory, const std::string& name) {
    Result<Folder> folder = Folder::open(directory);
    if (!folder) return;
    const std::optional<struct stat> there = folder->look(name);
    if (there && S_ISREG(there->st_mode)) (void)::unlinkat(folder->fd(), name.c_str(), 0);
}

}  // namespace

Task<Result<std::string>> run_self(std::vector<std::string> arguments, std::string executable) {
    try {
        co_return co_await run_blocking([&arguments, &executable] { return run_self_now(arguments, executable); });
    } catch (const std::exception& e) {
        co_return Error::sentence(e.what());
    }
}

Task<void> run_backup_cycle(AppState& state, std::string executable) {
    const std::string directory = backups_directory();
    if (Status made = co_await run_blocking([&directory] { return make_archive_directory(directory); }); !made) {
        print_err(fmt::format("backup    {}: {}", directory, made.error().text()));
        co_return;
    }
    const std::string archive = (fs::path(directory) / fmt::format("quolix-{}.tar.gz", archive_stamp())).string();
    Result<std::string> ran = co_await run_self({"backup", "--send", archive}, std::move(executable));
    co_await run_blocking([&directory, &archive, failed = !ran] {
        // A child that ended before it could take its working file away leaves it here: its name
        // is this cycle's own, so it is taken away now rather than a day later.
        if (failed) remove_working_file(directory, fs::path(archive).filename().string() + ".part");
        keep_local_backups(directory);
    });
    if (!ran) {
        print_err(fmt::format("backup    {}: {}", archive, ran.error().text()));
        co_return;
    }
    // The child said on its lines what the archive left out, and wrote it down: the log says it
    // too, as a backup run by hand does on the terminal.
    if (state.db) {
        const std::optional<std::string> left_out = co_await read_setting(*state.db, "backup_left_out");
        for (const std::string& line : split(left_out.value_or(""), '\n')) {
            if (!line.empty()) print_err(fmt::format("backup    {}: {}", archive, line));
        }
    }
    if (state.pulse) state.pulse->send();
}

Task<void> backup_task(std::chrono::milliseconds interval, std::shared_ptr<AppState> state) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    while (true) {
        timer.expires_after(interval);
        co_await timer.async_wait(boost::asio::use_awaitable);
        co_await run_backup_cycle(*state);
    }
}

}  // namespace quolix
