/*
 * Names archives by time, prepares their directory and thins out what lies in it. Pruning first
 * sweeps stale working files, then unlinks the archives that the keep count leaves over. Both
 * passes collect the matching names before unlinking, so the directory is not changed while it is
 * being listed. A file that cannot be removed is reported and the pass goes on.
 */
#include "backup/local_archives.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "backup/destination_moves.hpp"
#include "backup/destination_names.hpp"
#include "core/clock.hpp"
#include "core/log.hpp"
#include "snapshot/backup_facts.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

// In seconds. A file aged exactly 86400 stays, one aged 86401 goes.
constexpr std::int64_t working_file_age = 86400;

// The code comes in as a value, so errno is read before the formatting can overwrite it.
void say_not_taken_away(const std::string& name, int code) {
    print_err(fmt::format("backup    could not take {} away: {}", name, std::strerror(code)));
}

// The names in the directory that pass the test; none when it cannot be listed.
template <class Test>
std::vector<std::string> names_in(const std::string& directory, Test test) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator listing(directory, error);
    if (error) return names;
    for (const fs::directory_entry& entry : listing) {
        std::string name = entry.path().filename().string();
        if (test(name)) names.push_back(std::move(name));
    }
    return names;
}

}  // namespace

std::string archive_stamp(std::int64_t unix_seconds) {
    // The stamp's digits and its "T", the "T" written "-".
    std::string stamp;
    // Every other character is dropped: "2024-05-06T07:08:09Z" would give "20240506-070809".
    for (char c : format_stamp(unix_seconds)) {
        if (c >= '0' && c <= '9') stamp += c;
        else if (c == 'T') stamp += '-';
    }
    return stamp;
}

std::string archive_stamp() { return archive_stamp(unix_now()); }

std::optional<FileOwnership> service_files_owner(const std::string& env_file) {
    struct stat info {};
    // Follows a symbolic link, so the owner is that of the file it points to.
    if (::stat(env_file.c_str(), &info) != 0) return std::nullopt;
    return FileOwnership{.uid = info.st_uid, .gid = info.st_gid};
}

Status make_archive_directory(const std::string& directory) {
    std::error_code error;
    // A directory that already exists is no error, and missing parents are created too.
    fs::create_directories(directory, error);
    if (error) return Error::io(error.message());
    return Ok{};
}

void sweep_local_working_files(const std::string& directory) {
    const std::int64_t now = unix_now();
    for (const std::string& name : names_in(directory, [](const std::string& n) { return is_working_file(n); })) {
        const fs::path path = fs::path(directory) / name;
        struct stat info {};
        // A file that vanished since the listing is passed over silently.
        if (::stat(path.c_str(), &info) != 0) continue;
        if (now - info.st_mtim.tv_sec <= working_file_age) continue;
        if (::unlink(path.c_str()) != 0) say_not_taken_away(name, errno);
    }
}

void keep_local_backups(const std::string& directory) {
    sweep_local_working_files(directory);
    std::vector<std::string> archives = names_in(directory, [](const std::string& n) { return is_archive_name(n); });
    // The choice rests on the names and the count alone; no file times are read here.
    for (const std::string& name : names_beyond_keep(std::move(archives), backup_keep())) {
        const fs::path path = fs::path(directory) / name;
        if (::unlink(path.c_str()) != 0) say_not_taken_away(name, errno);
    }
}

}  // namespace quolix
