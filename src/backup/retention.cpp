#include "backup/retention.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "asterisk/voicemail_spool.hpp"
#include "backup/member_paths.hpp"
#include "core/clock.hpp"
#include "core/folder.hpp"
#include "core/log.hpp"
#include "snapshot/statement.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t seconds_per_day = 86400;

constexpr const char* sweep_sessions_sql = "DELETE FROM sessions WHERE expires_at < now()";
constexpr const char* sweep_pairings_sql =
    "DELETE FROM app_tokens\n"
    " WHERE COALESCE(last_seen_at, created_at)\n"
    "       < now() - ((SELECT days FROM retention WHERE subject = 'app_tokens') || ' days')::interval\n"
    "   AND (SELECT days FROM retention WHERE subject = 'app_tokens') > 0";
constexpr const char* sweep_calls_sql =
    "DELETE FROM calls\n"
    " WHERE started_at < now() - ((SELECT days FROM retention WHERE subject = 'calls') || ' days')::interval\n"
    "   AND (SELECT days FROM retention WHERE subject = 'calls') > 0";
constexpr const char* old_recordings_sql =
    "SELECT call_id, file FROM recordings\n"
    " WHERE started_at < now() - ((SELECT days FROM retention WHERE subject = 'recordings') || ' days')::interval\n"
    "   AND (SELECT days FROM retention WHERE subject = 'recordings') > 0";
constexpr const char* remove_recording_sql = "DELETE FROM recordings WHERE call_id = $1";
constexpr const char* sweep_plugins_sql =
    "DELETE FROM plugins\n"
    " WHERE COALESCE(last_seen_at, created_at)\n"
    "       < now() - ((SELECT days FROM retention WHERE subject = 'plugins') || ' days')::interval\n"
    "   AND (SELECT days FROM retention WHERE subject = 'plugins') > 0";
constexpr const char* voicemail_days_sql = "SELECT days FROM retention WHERE subject = 'voicemail'";
// A removed trunk's credentials, kept for ten minutes so that Asterisk could un-register it.
constexpr const char* sweep_leaving_trunks_sql =
    "DELETE FROM trunks_leaving WHERE left_at < now() - interval '10 minutes'";

// What became of a recording's audio.
enum class Audio { gone, kept, behind_link };

// A directory entered without following a link: its descriptor, or -1 with errno.
int open_folder(int at, const char* name) { return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

// Removes the recording's audio where it lies under the directory itself: each folder on the way
// is entered without following a link, and a link in the last place is removed as the link. The
// directory itself is opened as Folder opens a folder others may write. A name that is not a
// relative path of plain names (absolute, empty, or with "." or "..") names nothing that is a
// recording, and is gone.
Audio remove_recording_audio(const std::string& directory, const std::string& file) {
    auto components = plain_components(file);
    if (!components) return Audio::gone;
    Result<Folder> opened = Folder::open(directory);
    if (!opened) return fs::exists(directory) ? Audio::kept : Audio::gone;
    int folder = ::fcntl(opened->fd(), F_DUPFD_CLOEXEC, 0);
    if (folder < 0) return Audio::kept;
    std::unique_ptr<int, void (*)(int*)> closer(&folder, [](int* fd) { ::close(*fd); });
    auto missing = [](int error) { return error == ENOENT || error == ENOTDIR; };
    for (std::size_t i = 0; i + 1 < components->size(); ++i) {
        const char* name = (*components)[i].c_str();
        const int next = open_folder(folder, name);
        if (next < 0) {
            // What is there in place of a folder: nothing, a link, a file, or a folder not to be entered.
            struct stat info {};
            if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return missing(errno) ? Audio::gone : Audio::kept;
            if (S_ISLNK(info.st_mode)) {
                // Through the link the audio would be elsewhere, and that is not this sweep's to remove.
                return ::fstatat(folder, name, &info, 0) != 0 && missing(errno) ? Audio::gone : Audio::behind_link;
            }
            return S_ISDIR(info.st_mode) ? Audio::kept : Audio::gone;
        }
        ::close(folder);
        folder = next;
    }
    const char* last = components->back().c_str();
    if (::unlinkat(folder, last, 0) == 0 || missing(errno)) return Audio::gone;
    // An empty folder under the name goes as fs::remove takes one; one with something in it stays.
    if (errno == EISDIR && ::unlinkat(folder, last, AT_REMOVEDIR) == 0) return Audio::gone;
    return Audio::kept;
}

// Removes the old recordings whose audio is gone (or never lay under the directory); counts the
// rows deleted.
std::uint64_t sweep_recordings(pqxx::connection& connection, const std::string& directory) {
    std::uint64_t removed = 0;
    for (const auto& row : run_statement(connection, old_recordings_sql)) {
        const std::string call_id = row["call_id"].as<std::string>();
        const Audio audio = remove_recording_audio(directory, row["file"].as<std::string>());
        if (audio == Audio::kept) {
            print_err(fmt::format("kept {}: its audio is still on disk", call_id));
            continue;
        }
        if (audio == Audio::behind_link) {
            print_err(fmt::format("kept {}: its audio lies behind a link, and only what lies in {} itself is removed",
                                  call_id, directory));
            continue;
        }
        removed += run_statement(connection, remove_recording_sql, call_id).affected_rows();
    }
    return removed;
}

std::uint64_t sweep_voicemail(pqxx::connection& connection, const std::string& spool) {
    const pqxx::result rows = run_statement(connection, voicemail_days_sql);
    const std::int64_t days = rows.empty() ? 0 : rows[0]["days"].as<std::int32_t>();
    std::uint64_t removed = 0;
    for (const std::string& key : list_old_voicemail(spool, days, unix_now())) {
        Result<bool> gone = asterisk::remove_message_files(spool, key);
        if (!gone) {
            print_err(fmt::format("kept {}: {}", key, gone.error().text()));
        } else if (*gone) {
            ++removed;
        }
    }
    return removed;
}

// The whole sweep on one connection, on the blocking pool: the statements stand on their own
// (none of them opens a transaction block), and a failing one throws past the rest.
SweepCounts sweep_now(pqxx::connection& connection, const std::string& recordings, const std::string& voicemail) {
    SweepCounts counts;
    counts.sessions = run_statement(connection, sweep_sessions_sql).affected_rows();
    run_statement(connection, sweep_leaving_trunks_sql);
    counts.pairings = run_statement(connection, sweep_pairings_sql).affected_rows();
    counts.calls = run_statement(connection, sweep_calls_sql).affected_rows();
    counts.recordings = sweep_recordings(connection, recordings);
    counts.plugins = run_statement(connection, sweep_plugins_sql).affected_rows();
    counts.messages = sweep_voicemail(connection, voicemail);
    return counts;
}

bool removed_anything(const SweepCounts& counts) { return counts != SweepCounts{}; }

}  // namespace

std::string describe_sweep(const SweepCounts& counts) {
    return fmt::format("{} sessions, {} pairings, {} calls, {} recordings, {} plugins, {} messages", counts.sessions,
                       counts.pairings, counts.calls, counts.recordings, counts.plugins, counts.messages);
}

Task<Result<SweepCounts>> sweep_retention(DbClient& db, std::string recordings, std::string voicemail) {
    co_return co_await db.run(
        [&recordings, &voicemail](pqxx::connection& connection) { return sweep_now(connection, recordings, voicemail); });
}

Task<void> run_retention_pass(DbClient& db, std::string recordings, std::string voicemail) {
    Result<SweepCounts> swept = co_await sweep_retention(db, std::move(recordings), std::move(voicemail));
    if (!swept) {
        print_err(fmt::format("could not sweep: {}", swept.error().text()));
    } else if (removed_anything(*swept)) {
        print_out(fmt::format("swept     {}", describe_sweep(*swept)));
    }
}

Task<void> retention_task(std::shared_ptr<DbClient> db, std::string recordings, std::string voicemail,
                          std::chrono::milliseconds every) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    while (true) {
        co_await run_retention_pass(*db, recordings, voicemail);
        timer.expires_after(every);
        co_await timer.async_wait(boost::asio::use_awaitable);
    }
}

std::vector<std::string> list_old_voicemail(const fs::path& spool, std::int64_t days, std::int64_t now) {
    std::vector<std::string> keys;
    if (days < 1) return keys;
    // Days beyond what the clock can have counted make every message young.
    if (days > now / seconds_per_day) return keys;
    const std::int64_t bound = now - days * seconds_per_day;
    for (const asterisk::VoicemailMessage& message : asterisk::scan_messages(spool)) {
        if (message.origtime > 0 && message.origtime < bound) keys.push_back(message.extension + "/" + message.id);
    }
    return keys;
}

bool remove_if_present(const fs::path& path) {
    std::error_code error;
    fs::remove(path, error);
    // A path through something that is not a folder names no file either.
    return !error || error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

}  // namespace quolix
