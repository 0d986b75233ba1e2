// "backup": writes an archive of the database, the recordings, voicemail and sounds and the
// environment file at the path named, notes when it did in the settings, and with "--send" hands
// it to the destination; "--check" only proves the destination.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <chrono>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "backup/archive_writer.hpp"
#include "backup/psql.hpp"
#include "core/env.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "snapshot/backup_facts.hpp"
#include "verbs/backup_send.hpp"
#include "verbs/verbs.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t working_file_age = 86400;
constexpr std::string_view working_suffix = ".part";

Status backup_now(const std::vector<std::string>& arguments) {
    const BackupSources sources = read_backup_sources();
    const std::optional<BackupDestination> destination = read_backup_destination();
    if (has_flag(arguments, "--check")) return check_backup_destination(destination);
    if (auto live = standby_for()) {
        print_out(fmt::format(
            "standing by for {}: no copy of this machine is written or sent. The copies here are that machine's, "
            "pulled from {}.",
            *live, destination ? describe_destination(*destination) : "the destination"));
        return Ok{};
    }
    std::optional<std::string> archive = first_plain_argument(arguments);
    if (!archive) return Error::sentence("back up to what? Name the archive.");
    if (fs::path directory = fs::path(*archive).parent_path(); !directory.empty()) {
        sweep_local_working_files(directory.string());
    }
    if (auto written = write_archive(*archive, std::string(version_text), sources); !written) return written;
    write_setting_by_psql(sources, {{"backup_written_at", format_now()}});
    if (!has_flag(arguments, "--send")) return Ok{};
    return send_backup(*archive, destination, sources);
}

}  // namespace

void sweep_local_working_files(const std::string& directory) {
    std::error_code error;
    fs::directory_iterator listing(directory, error);
    if (error) return;
    const auto now = std::chrono::system_clock::now();
    for (const fs::directory_entry& entry : listing) {
        const std::string name = entry.path().filename().string();
        if (!ends_with(name, working_suffix) || !is_archive_name(name.substr(0, name.size() - working_suffix.size()))) {
            continue;
        }
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) != 0) continue;
        const auto modified = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
        if (now - modified <= std::chrono::seconds(working_file_age)) continue;
        if (::unlink(entry.path().c_str()) != 0) {
            print_err(fmt::format("backup    could not take {} away: {}", name, std::strerror(errno)));
        }
    }
}

Task<Status> run_backup(const std::vector<std::string>& arguments) {
    co_return co_await run_blocking([&arguments] { return backup_now(arguments); });
}

}  // namespace quolix
