#include "backup/standby_pull.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "backup/destination_moves.hpp"
#include "backup/destination_names.hpp"
#include "backup/local_archives.hpp"
#include "backup/private_directory.hpp"
#include "backup/pull_note.hpp"
#include "backup/standby_copies.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "http_client/http_client.hpp"
#include "snapshot/backup_facts.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view tag = "standby   ";
// Enough for the status line and the header fields of any health answer; a longer body is cut
// there and never read.
constexpr std::size_t probe_answer_room = 64 * 1024;

void say_failed(std::string_view line) { print_err(fmt::format("{}{}", tag, line)); }

// Runs blocking work that gives a Result on the pool; an exception of the work itself comes back
// as its error, for the lines that tell the blocking work failed.
template <class F>
Task<std::invoke_result_t<F>> on_pool(F work) {
    try {
        co_return co_await run_blocking(std::move(work));
    } catch (const std::exception& e) {
        co_return Error::sentence(e.what());
    }
}

Task<void> write_caught_up(DbClient& db) {
    const std::string now = format_now();
    Status written = co_await db.run([now](pqxx::connection& connection) {
        pqxx::nontransaction work(connection);
        work.exec_params(
            "INSERT INTO settings (key, value) VALUES ('standby_caught_up_at', $1)\n"
            "             ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value",
            now);
    });
    if (!written) say_failed(fmt::format("could not write down catching up: {}", written.error().text()));
}

Task<void> write_pulled(DbClient& db, const std::string& pulled_at, const std::string& archive) {
    Status written = co_await db.run([pulled_at, archive](pqxx::connection& connection) {
        pqxx::nontransaction work(connection);
        work.exec_params(
            "INSERT INTO settings (key, value)\n"
            "             VALUES ('standby_pulled_at', $1), ('standby_archive', $2)\n"
            "             ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value",
            pulled_at, archive);
    });
    if (!written) say_failed(fmt::format("could not write down the pull: {}", written.error().text()));
}

// Writes the note into a directory of this process's own: a fixed name in the shared temporary
// directory could be a link somebody planted there. None when it cannot be written.
std::optional<PrivateDirectory> write_note(const std::string& pulled_at, const std::string& archive) {
    Result<PrivateDirectory> directory = PrivateDirectory::make();
    if (!directory) return std::nullopt;
    const fs::path path = directory->path() / std::string(pull_note_name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    const std::string text = pull_note_text(pulled_at, archive);
    const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (::close(fd) != 0 || !whole) return std::nullopt;
    return std::move(*directory);
}

// Leaves the note at the destination. A note that cannot be written is passed over in silence:
// the pull itself counts all the same.
Task<void> leave_note(const BackupDestination& destination, const std::string& pulled_at, const std::string& archive) {
    try {
        const std::string said = co_await run_blocking([&]() -> std::string {
            std::optional<PrivateDirectory> directory = write_note(pulled_at, archive);
            if (!directory) return {};
            Status sent = send_archive(destination, (directory->path() / std::string(pull_note_name)).string());
            return sent ? std::string() : sent.error().text();
        });
        if (!said.empty()) {
            say_failed(fmt::format("could not leave a note at {}: {}", describe_destination(destination), said));
        }
    } catch (const std::exception&) {
        // The blocking work itself failed: the note is dropped, as a note that could not be written is.
    }
}

}  // namespace

Task<std::optional<bool>> probe_live_machine(const AppState& state, std::chrono::milliseconds limit) {
    if (!state.live_machine) co_return std::nullopt;
    const http::HttpClient client(http::ClientSettings{.total_limit = limit,
                                                       .answer_room = probe_answer_room,
                                                       .oversized = http::OversizedAnswer::keep_beginning,
                                                       .ca_file = std::nullopt});
    const std::string url = live_health_url(*state.live_machine);
    Result<http::HttpAnswer> answer = Error::sentence("not asked");
    try {
        answer = co_await client.send(http::HttpRequest{.method = "GET", .url = url});
    } catch (const std::exception& e) {
        answer = Error::sentence(e.what());
    }
    co_return answer && answer->status >= 200 && answer->status <= 299;
}

Task<void> pull_standby_copy(AppState& state, StandbyPullOptions options) {
    // 1. Whether the live machine is still there, before anything else.
    const std::optional<bool> answered = co_await probe_live_machine(state, options.probe_limit);
    state.live_probe.set(answered);

    // 2. Where the copies are.
    struct Where {
        std::optional<BackupDestination> destination;
        bool unreadable = false;
        std::string local;
    };
    const Where where = co_await run_blocking([] {
        return Where{.destination = read_backup_destination(),
                     .unreadable = backup_to_unreadable(),
                     .local = backups_directory()};
    });
    if (!where.destination) {
        say_failed(where.unreadable ? std::string(unreadable_destination) : no_destination(Language::english));
        co_return;
    }
    const BackupDestination& destination = *where.destination;
    const std::string there = describe_destination(destination);

    // 3-4. The newest archive there; the listing comes sorted.
    Result<std::vector<std::string>> listed =
        co_await on_pool([&destination] { return list_destination_archives(destination); });
    if (!listed) {
        say_failed(fmt::format("could not read {}: {}", there, listed.error().text()));
        co_return;
    }
    if (listed->empty()) {
        say_failed(fmt::format("there is no backup at {} yet", there));
        co_return;
    }
    const std::string newest = listed->back();

    // 5. Already held: only the time of catching up moves.
    if (co_await read_setting(*state.db, "standby_archive") == newest) {
        co_await write_caught_up(*state.db);
        co_return;
    }

    // 6-7. Fetched into the local directory.
    if (Status made = co_await on_pool([&where] { return make_archive_directory(where.local); }); !made) {
        say_failed(fmt::format("{}: {}", where.local, made.error().text()));
        co_return;
    }
    const std::string local = (fs::path(where.local) / newest).string();
    bool blocking_failed = false;
    Status fetched = Ok{};
    try {
        fetched = co_await run_blocking([&] { return fetch_archive(destination, newest, local); });
    } catch (const std::exception& e) {
        fetched = Error::sentence(e.what());
        blocking_failed = true;
    }
    if (!fetched) {
        say_failed(blocking_failed ? fmt::format("could not fetch {}: {}", newest, fetched.error().text())
                                   : fmt::format("could not fetch {} from {}: {}", newest, there, fetched.error().text()));
        co_return;
    }

    // 8. Loaded by the child. The flag tells the watch why the database may not answer meanwhile.
    state.copy_loading.store(true);
    Result<std::string> loaded = co_await run_self({"restore", local, "--yes"}, options.executable);
    state.copy_loading.store(false);
    if (!loaded) {
        // What this machine holds stays as it was, its archive among the local ones, and the
        // next pass tries the same archive again.
        say_failed(fmt::format("{} did not load: {}", newest, loaded.error().text()));
        co_return;
    }

    // 9. Only now that a newer copy is in, the local directory is kept to its number.
    try {
        co_await run_blocking([&where] { keep_local_backups(where.local); });
    } catch (const std::exception& e) {
        say_failed(fmt::format("{}: {}", where.local, e.what()));
    }

    // 10-11. What this machine holds now.
    print_out(fmt::format("{}pulled {} from {} and loaded it", tag, newest, there));
    const std::string pulled_at = format_now();
    co_await write_pulled(*state.db, pulled_at, newest);
    co_await write_caught_up(*state.db);

    // 12. The open screens look again.
    if (state.pulse) state.pulse->send();

    // 13. The note for the live machine.
    co_await leave_note(destination, pulled_at, newest);
}

Task<void> pull_standby_copies(std::chrono::milliseconds interval, std::shared_ptr<AppState> state) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    while (true) {
        co_await pull_standby_copy(*state);
        timer.expires_after(interval);
        co_await timer.async_wait(boost::asio::use_awaitable);
    }
}

}  // namespace quolix
