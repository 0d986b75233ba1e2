// "backup": writes an archive of the database, the recordings, voicemail and sounds and the
// environment file at the path named, notes when it did in the settings, and with "--send" hands
// it to the destination; "--check" only proves the destination.

#include <filesystem>

#include <fmt/format.h>

#include "backup/archive_writer.hpp"
#include "backup/local_archives.hpp"
#include "backup/progress.hpp"
#include "backup/psql.hpp"
#include "core/env.hpp"
#include "core/language.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "snapshot/backup_facts.hpp"
#include "verbs/backup_send.hpp"
#include "verbs/verbs.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

Status backup_now(const std::vector<std::string>& arguments) {
    show_progress_on_terminal();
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
    if (!archive) return Error::sentence(say(verb_language(), "back up to what? Name the archive."));
    // What is sent is found again only by its name: restore --away, the keeping of the newest ones
    // and the standby's pulls look for archive names and nothing else.
    if (destination && has_flag(arguments, "--send") && !is_archive_name(fs::path(*archive).filename().string())) {
        return Error::sentence(say(verb_language(),
                                   "{archive} is no name an archive is found by at the destination: restore --away, "
                                   "the keeping of the newest archives and the standby look only for "
                                   "quolix-YYYYMMDD-HHMMSS.tar.gz. Name it so, such as {example}; nothing was written",
                                   {{"archive", *archive},
                                    {"example", fmt::format("quolix-{}.tar.gz", archive_stamp())}}));
    }
    if (fs::path directory = fs::path(*archive).parent_path(); !directory.empty()) {
        std::error_code error;
        if (!fs::is_directory(directory, error)) {
            return Error::sentence(say(verb_language(),
                                       "cannot write the backup to {archive}: there is no folder {folder}",
                                       {{"archive", *archive}, {"folder", directory.string()}}));
        }
        sweep_local_working_files(directory.string());
    }
    if (auto written = write_archive(*archive, std::string(version_text), sources); !written) return written;
    write_setting_by_psql(sources, {{"backup_written_at", format_now()}});
    if (!has_flag(arguments, "--send")) return Ok{};
    return send_backup(*archive, destination, sources);
}

}  // namespace

Task<Status> run_backup(const std::vector<std::string>& arguments) {
    co_return co_await run_blocking([&arguments] { return backup_now(arguments); });
}

}  // namespace quolix
