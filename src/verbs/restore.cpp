// "restore": loads an archive into this machine's database and directories, after saying what
// it replaces and only with "--yes"; then brings the loaded schema up to this build's. With
// "--away" the archive is the newest one at the backup destination, fetched first.

#include "backup/destination_moves.hpp"
#include "backup/destination_names.hpp"
#include "backup/load_archive.hpp"
#include "backup/local_archives.hpp"
#include "backup/progress.hpp"
#include "core/env.hpp"
#include "verbs/verb_database.hpp"
#include "verbs/verbs.hpp"

namespace quolix {

Task<Status> run_restore(const Command& command) {
    const std::vector<std::string>& arguments = command.arguments;
    const bool go_ahead = has_flag(arguments, "--yes");
    show_progress_on_terminal();
    const BackupSources sources = read_backup_sources();
    std::optional<std::string> archive;
    if (has_flag(arguments, "--away")) {
        const std::optional<BackupDestination> destination = read_backup_destination();
        if (!destination) co_return Error::sentence(missing_destination(verb_language()));
        // The archive is kept here as the service's own, for a restore later as the service's user.
        Result<std::string> fetched = co_await run_blocking(
            [&] { return fetch_newest_backup(*destination, service_files_owner(sources.env_file)); });
        if (!fetched) co_return fetched.error();
        archive = *fetched;
    } else {
        archive = first_plain_argument(arguments);
    }
    if (!archive) {
        co_return Error::sentence(
            say(verb_language(), "restore what? Name the archive, or --away for the newest one at the destination."));
    }
    Status loaded = co_await run_blocking(
        [&] { return load_archive(*archive, go_ahead, std::string(version_text), sources); });
    if (!loaded) co_return loaded;
    auto connected = co_await connect_database();
    if (!connected) co_return connected.error();
    co_return Ok{};
}

}  // namespace quolix
