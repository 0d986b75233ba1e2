// "backup": writes an archive of the database, the recordings, voicemail and sounds and the
// environment file at the path named, notes when it did in the settings, and with "--send" hands
// it to the destination; "--check" only proves the destination.

#include <filesystem>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "snapshot/records.hpp"
#include "verbs/backup_send.hpp"
#include "verbs/verbs.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

// An archive written by root is root's alone (mode 600). Where its folder belongs to another user,
// the service that runs as that user can neither list, send nor restore it: say so, with the fix.
void tell_when_only_root_reads(const std::string& archive) {
    if (::geteuid() != 0) return;
    fs::path folder = fs::path(archive).parent_path();
    if (folder.empty()) folder = ".";
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || info.st_uid == 0) return;
    const struct passwd* owner = ::getpwuid(info.st_uid);
    const std::string user = owner != nullptr ? owner->pw_name : std::to_string(info.st_uid);
    print_err(say(verb_language(),
                  "{archive} belongs to root, and only root can read it: the service, which runs as {user} (the "
                  "owner of {folder}), can neither list, send nor restore it. Run backups as that user (runuser -u "
                  "{user} -- quolix backup …), or give this one to it (chown {user}: {archive})",
                  {{"archive", archive}, {"user", user}, {"folder", folder.string()}}));
}

// The left-out sentences as the setting keeps them, a line each: the first ones whole, then how
// many more, so that a tree full of links does not make a setting of megabytes.
std::string left_out_text(const std::vector<std::string>& left_out) {
    constexpr std::size_t most_named = 20;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < left_out.size() && i < most_named; ++i) lines.push_back(escape_control_characters(left_out[i]));
    if (left_out.size() > most_named) {
        lines.push_back(say(verb_language(), "and {count} more, each on its line of the backup's output",
                            {{"count", std::to_string(left_out.size() - most_named)}}));
    }
    return fmt::format("{}", fmt::join(lines, "\n"));
}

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
    // A phone that registered since the screens last looked is stamped now, so that the archive
    // knows it did: its registration itself is forgotten by a restore.
    if (auto stamped = run_psql(sources.db, {"-c", record_sql::mark_first_registrations}); !stamped) {
        print_err(fmt::format("could not note which phones have registered: {}", stamped.error().text()));
    }
    std::vector<std::string> left_out;
    if (auto written = write_archive(*archive, std::string(version_text), sources, &left_out); !written) return written;
    tell_when_only_root_reads(*archive);
    // What this archive left out stays said where the administrator looks: the service's log, What
    // is kept and the Overview read it back, until the next archive.
    write_setting_by_psql(sources, {{"backup_written_at", format_now()}, {"backup_left_out", left_out_text(left_out)}});
    if (!has_flag(arguments, "--send")) return Ok{};
    return send_backup(*archive, destination, sources);
}

}  // namespace

Task<Status> run_backup(const std::vector<std::string>& arguments) {
    co_return co_await run_blocking([&arguments] { return backup_now(arguments); });
}

}  // namespace quolix
