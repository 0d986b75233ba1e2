/*
 * Moves archives to and from a backup destination, which is a directory here, a host reached over
 * ssh or a shell command, and prunes what lies there. Operations branch on the kind held in the
 * destination: directories go through file calls, hosts through scp and ssh children, while a
 * command can only be sent to. Transfers to a directory, to a host and back to this machine fill a
 * working file first and give it its final name last. Pruning and fetching the newest archive
 * start from the same sorted listing, so both depend on archive names sorting by age.
 */
#include "backup/destination_moves.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <optional>
#include <memory>

#include <fmt/format.h>

#include "backup/destination_names.hpp"
#include "backup/private_directory.hpp"
#include "backup/progress.hpp"
#include "core/child_process.hpp"
#include "core/env.hpp"
#include "core/files.hpp"
#include "core/language.hpp"
#include "core/log.hpp"
#include "core/new_file.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

// The text explains itself because the file can stay behind: after a check through a command,
// nothing here removes it at the far end.
constexpr std::string_view probe_text = "quolix checking that this destination takes a file. It can be deleted.\n";

Error failure(std::string text) { return Error::sentence(std::move(text)); }

// Strips each slash at the end, so "/srv/backups//" becomes "/srv/backups" and "/" becomes empty,
// which lets remote_path add exactly one.
std::string without_trailing_slashes(std::string path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

// For the path "/" the result is "/name", not "//name". It comes back unquoted: callers that put
// it into a remote shell command pass it through shell_quote.
std::string remote_path(const BackupHost& host, std::string_view name) {
    return without_trailing_slashes(host.path) + "/" + std::string(name);
}

// A destination the service's unit keeps read only, said as the verbs say it from the unit.
std::string read_only_sentence(const std::string& directory) {
    return say(configured_language(), read_only_for_the_service, {{"folder", directory}});
}

// Either end may carry the "host:" prefix, so the same call serves sending and fetching. The
// callers look only at whether it failed, which is why the attached run can answer with an empty
// string.
Result<std::string> run_scp(const BackupHost& host, const std::string& from, const std::string& to) {
    ChildRun run{.program = "scp", .arguments = ssh_options(host)};
    // scp takes the port as a capital -P; its small -p keeps times and modes, while for ssh the
    // small one is the port.
    run.arguments.insert(run.arguments.end(), {"-P", std::to_string(host.port), from, to});
    if (progress_wanted()) {
        // On a terminal scp runs on it: its own meter shows the bytes moved of the file's size,
        // and a failure is said there in scp's words.
        Result<ChildOutcome> outcome = run_child_attached(run.program, run.arguments);
        if (!outcome) return failure(fmt::format("running scp: {}", outcome.error().text()));
        if (!outcome->succeeded) return failure("scp failed, and said why above");
        return std::string();
    }
    // With no progress shown, scp's standard error is collected instead, and its first non-blank
    // line becomes the reason in the returned error.
    return run_command(std::move(run), "scp");
}

// Copies the file into the open working file (its holes left holes), counting the bytes on a
// progress line named `label` when one is shown. Only a plain file is taken, opened without
// waiting: a pipe left under an archive's name would hold the pull for as long as nobody writes
// into it.
Status copy_counted(const fs::path& from, int out, std::string_view label) {
    Result<Descriptor> in = open_plain_file(from);
    if (!in) return in.error();
    struct stat info {};
    // The size is asked of the open descriptor, not of the path, so it belongs to the file being
    // copied even if the name passes to another file meanwhile.
    if (::fstat(in->get(), &info) != 0) return Error::io(std::strerror(errno));
    std::optional<Progress> progress;
    if (progress_wanted()) progress.emplace(std::string(label), static_cast<std::uint64_t>(info.st_size));
    return copy_file_content(in->get(), out, [&progress](std::uint64_t bytes) {
        if (progress) progress->add(bytes);
    });
}

// Whether a failure's text is the one of a file system mounted read-only.
bool read_only(const Error& error) { return error.text().ends_with(std::strerror(EROFS)); }

// The overload with an error code keeps remove from throwing, and the code is dropped so that a
// leftover probe cannot replace the outcome of the check.
void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

Status send_to_directory(const BackupDirectory& directory, const fs::path& local, const std::string& name) {
    std::error_code error;
    // With the error code, a path that is absent or cannot be examined gives false instead of an
    // exception, and so ends in the same refusal.
    if (!fs::is_directory(directory.path, error)) {
        return failure(fmt::format(
            "{} is not a directory here: a destination that would have to be made is a destination nobody has mounted",
            directory.path));
    }
    const fs::path target = fs::path(directory.path) / name;
    const fs::path working = fs::path(directory.path) / (name + std::string(part_suffix));
    // "{name}.part" made afresh, mode 600: one that is there already, whoever made it, is never
    // written into, and nothing is written through a link.
    Result<NewFile> file = NewFile::create(target, working.filename().string());
    if (!file) {
        // Creating the file and placing it can both meet a read-only file system, and both then
        // answer with the sentence about the service instead of the bare system error.
        if (read_only(file.error())) return failure(read_only_sentence(directory.path));
        return failure(file.error().text());
    }
    if (Status copied = copy_counted(local, file->fd(), "sending"); !copied) {
        return failure(fmt::format("{}: {}", working.string(), copied.error().text()));
    }
    if (Status placed = file->finish(); !placed) {
        if (read_only(placed.error())) return failure(read_only_sentence(directory.path));
        return failure(fmt::format("{}: {}", directory.path, placed.error().text()));
    }
    return Ok{};
}

Status send_to_host(const BackupHost& host, const std::string& local, const std::string& name) {
    const std::string remote = remote_path(host, name);
    const std::string working = remote + std::string(part_suffix);
    // The result of this clean-up is dropped, so the caller gets the error of the copy or the
    // rename that led to it. If the host can no longer be reached the working file stays there,
    // and sweep_working_files takes it once it is old enough.
    auto remove_working = [&] { (void)run_ssh(host, "rm -f -- " + shell_quote(working)); };
    if (auto copied = run_scp(host, local, ssh_target(host) + ":" + working); !copied) {
        remove_working();
        return copied.error();
    }
    // Both names lie in the same directory, so mv is a plain rename: the archive's name appears at
    // once with the whole content, and only after scp has ended well.
    if (auto renamed = run_ssh(host, "mv -- " + shell_quote(working) + " " + shell_quote(remote)); !renamed) {
        remove_working();
        return renamed.error();
    }
    return Ok{};
}

// The path reaches the command as the variable QUOLIX_BACKUP_FILE instead of being pasted into its
// text, so a quote or semicolon in a file name does not become shell syntax.
Status send_to_command(const BackupCommand& command, const std::string& local) {
    ChildRun run{.program = "sh", .arguments = {"-c", command.command}, .environment = {{"QUOLIX_BACKUP_FILE", local}}};
    if (auto ran = run_command(std::move(run), "QUOLIX_BACKUP_COMMAND"); !ran) return ran.error();
    return Ok{};
}

// The name is later joined to a directory or a remote path. The listable test keeps out slashes,
// blanks and shell characters, so the joined path stays in the destination's directory and needs
// no escaping.
bool is_fetchable_name(std::string_view name) {
    return is_listable_name(name) && (archive_written_at(name).has_value() || is_standby_note(name));
}

}  // namespace

// Input, error handling and label are overwritten whatever the caller set, so callers fill in just
// the program, its arguments and its environment.
Result<std::string> run_command(ChildRun run, std::string_view what) {
    run.errors = ChildErrors::collect;
    run.input = {};
    run.what = std::string(what);
    Result<ChildOutcome> outcome = run_child(run);
    if (!outcome) return outcome.error();
    if (outcome->succeeded) return to_text_lossy(outcome->out);
    std::string line = first_nonblank_line(to_text_lossy(outcome->err));
    if (line.empty()) line = "no reason given";
    // Programs that name themselves are not named twice: for ssh, "ssh: connection refused" passes
    // unchanged, while "Permission denied" becomes "ssh: Permission denied".
    if (starts_with(line, what)) return failure(line);
    return failure(fmt::format("{}: {}", what, line));
}

// The command travels as one argument which the remote shell splits and interprets, so callers
// must quote the paths in it beforehand.
Result<std::string> run_ssh(const BackupHost& host, const std::string& remote_command) {
    ChildRun run{.program = "ssh", .arguments = ssh_options(host)};
    run.arguments.insert(run.arguments.end(), {"-p", std::to_string(host.port), ssh_target(host), remote_command});
    return run_command(std::move(run), "ssh");
}

Status send_archive(const BackupDestination& destination, const std::string& local_path) {
    const std::string name = fs::path(local_path).filename().string();
    // A path that ends in a slash has an empty filename, which would leave nothing to call the
    // archive at the destination.
    if (name.empty()) return failure(fmt::format("{} has no file name", local_path));
    if (auto* directory = std::get_if<BackupDirectory>(&destination)) {
        return send_to_directory(*directory, local_path, name);
    }
    if (auto* host = std::get_if<BackupHost>(&destination)) return send_to_host(*host, local_path, name);
    // The two kinds tested above have returned by now. A further kind added to the variant would
    // need a branch of its own, as std::get throws when the variant holds something else.
    return send_to_command(std::get<BackupCommand>(destination), local_path);
}

// Sends a small file the way a real archive goes and then removes it there, so a directory or host
// passes only if it also lets files be deleted, which pruning needs. A command passes as soon as
// it ends well.
Status check_destination(const BackupDestination& destination) {
    auto directory = PrivateDirectory::make();
    if (!directory) return directory.error();
    // The process number keeps two checks running at once on this machine from using the same name
    // at the destination, where their private directories no longer separate them.
    const fs::path probe = directory->path() / fmt::format("quolix-check-{}.txt", ::getpid());
    if (Status written = write_new_file(probe, probe_text); !written) {
        return failure(fmt::format("{}: {}", probe.string(), written.error().text()));
    }
    Status sent = send_archive(destination, probe.string());
    // Done before the result is looked at, so the local probe is removed after a failed send too.
    remove_quietly(probe);
    if (!sent) return sent;
    if (std::holds_alternative<BackupCommand>(destination)) return Ok{};
    return remove_at_destination(destination, {probe.filename().string()});
}

Status fetch_archive(const BackupDestination& destination, const std::string& name, const std::string& local_path,
                     std::optional<FileOwnership> owner) {
    const fs::path local(local_path);
    const fs::path working = local.parent_path() / (local.filename().string() + std::string(part_suffix));
    // Both refusals come before the working file is made, so a wrong name or a command destination
    // leaves nothing on disk.
    if (!is_fetchable_name(name)) return failure(fmt::format("{} is not the name of a quolix backup", name));
    if (!std::holds_alternative<BackupDirectory>(destination) && !std::holds_alternative<BackupHost>(destination)) {
        return failure(std::string(command_refusal));
    }
    // The working file is made afresh, mode 600, before anything is copied into it: one that is
    // there already is never written into, nor a link followed.
    Result<NewFile> file = NewFile::create(local, working.filename().string());
    if (!file) return failure(file.error().text());
    if (auto* directory = std::get_if<BackupDirectory>(&destination)) {
        const fs::path source = fs::path(directory->path) / name;
        Status copied = copy_counted(source, file->fd(), "fetching");
        if (!copied) return failure(fmt::format("{}: {}", source.string(), copied.error().text()));
    } else {
        // scp writes into the file that is already there, made here.
        auto copied = run_scp(std::get<BackupHost>(destination),
                              ssh_target(std::get<BackupHost>(destination)) + ":" +
                                  remote_path(std::get<BackupHost>(destination), name),
                              working.string());
        if (!copied) return copied.error();
    }
    // Only root gives a file away; anybody else fetches for themselves.
    if (owner && ::geteuid() == 0 && ::fchown(file->fd(), owner->uid, owner->gid) != 0) {
        return failure(fmt::format("{}: {}", file->working().string(), std::strerror(errno)));
    }
    if (Status placed = file->finish(); !placed) return failure(fmt::format("{}: {}", local_path, placed.error().text()));
    return Ok{};
}

Result<std::vector<std::string>> list_destination(const BackupDestination& destination, NameFilter filter) {
    std::vector<std::string> names;
    auto keep = [&](std::string name) {
        // The character test runs before the filter, so a filter never sees an empty name or one
        // with a slash or blank in it.
        if (is_listable_name(name) && filter(name)) names.push_back(std::move(name));
    };
    if (auto* directory = std::get_if<BackupDirectory>(&destination)) {
        std::error_code error;
        fs::directory_iterator it(directory->path, error);
        if (error) return failure(fmt::format("{}: {}", directory->path, error.message()));
        for (fs::directory_iterator end; it != end; it.increment(error)) {
            if (error) break;
            keep(to_text_lossy(it->path().filename().string()));
        }
    } else if (auto* host = std::get_if<BackupHost>(&destination)) {
        auto listed = run_ssh(*host, "ls -1 -- " + shell_quote(host->path));
        if (!listed) return listed.error();
        for (const std::string& line : split(*listed, '\n')) keep(std::string(trim(line)));
    } else {
        return failure(std::string(command_refusal));
    }
    // Directory iteration has no set order and that of ls depends on the remote locale, so both
    // are sorted by bytes here. fetch_newest_backup relies on this when it takes the last name.
    std::sort(names.begin(), names.end());
    return names;
}

Result<std::vector<std::string>> list_destination_archives(const BackupDestination& destination) {
    return list_destination(destination, [](std::string_view name) { return is_archive_name(name); });
}

Result<std::vector<std::string>> list_standby_notes(const BackupDestination& destination) {
    return list_destination(destination, is_standby_note);
}

Status remove_at_destination(const BackupDestination& destination, const std::vector<std::string>& names) {
    // Returning early on an empty list spares an ssh connection and keeps rm from running without
    // a file to remove.
    if (names.empty() || std::holds_alternative<BackupCommand>(destination)) return Ok{};
    if (auto* host = std::get_if<BackupHost>(&destination)) {
        std::string command = "rm -f --";
        for (const std::string& name : names) command += " " + shell_quote(remote_path(*host, name));
        if (auto removed = run_ssh(*host, command); !removed) return removed.error();
        return Ok{};
    }
    const std::string& directory = std::get<BackupDirectory>(destination).path;
    for (const std::string& name : names) {
        // Stops at the first name that cannot be removed: those before it are gone, those after it
        // stay. A file already absent counts as a failure here, while rm -f on a host passes over
        // it.
        if (::unlink((fs::path(directory) / name).c_str()) != 0) {
            return failure(fmt::format("{}: {}: {}", directory, name, std::strerror(errno)));
        }
    }
    return Ok{};
}

std::vector<std::string> names_beyond_keep(std::vector<std::string> names, std::uint64_t keep) {
    // This return also keeps the unsigned subtraction below from wrapping when there are fewer
    // names than `keep`. With 5 names and a `keep` of 3, 5 - 3 = 2 names remain after the resize,
    // the first two in sorted order and so the oldest.
    if (keep == 0 || names.size() <= keep) return {};
    std::sort(names.begin(), names.end());
    names.resize(names.size() - keep);
    return names;
}

Result<std::vector<std::string>> keep_backups(const BackupDestination& destination, std::uint64_t keep) {
    // A command destination ends here with command_refusal, because it cannot be listed.
    auto archives = list_destination_archives(destination);
    if (!archives) return archives.error();
    std::vector<std::string> beyond = names_beyond_keep(std::move(*archives), keep);
    if (auto removed = remove_at_destination(destination, beyond); !removed) return removed.error();
    return beyond;
}

Result<std::vector<std::string>> sweep_working_files(const BackupDestination& destination) {
    // Answered before the listing, which would refuse a command: having nothing to sweep is no
    // failure.
    if (std::holds_alternative<BackupCommand>(destination)) return std::vector<std::string>{};
    // Younger working files are left alone, since one of them may belong to a send that is still
    // running.
    const std::string bound = format_days_ago(1);
    auto working = list_destination(destination, is_working_file);
    if (!working) return working.error();
    std::vector<std::string> old;
    for (const std::string& name : *working) {
        // is_working_file has made sure that the name is longer than the suffix, so this length
        // cannot wrap. The age comes from the archive name that remains, not from the file's own
        // time.
        auto begun = archive_written_at(std::string_view(name).substr(0, name.size() - part_suffix.size()));
        if (begun && *begun < bound) old.push_back(name);
    }
    if (auto removed = remove_at_destination(destination, old); !removed) return removed.error();
    return old;
}

Result<std::string> fetch_newest_backup(const BackupDestination& destination, std::optional<FileOwnership> owner) {
    auto archives = list_destination_archives(destination);
    if (!archives) return archives.error();
    if (archives->empty()) {
        return failure(fmt::format("there is no quolix backup at {}", describe_destination(destination)));
    }
    // The listing is ascending, so the last name is the newest; the check above has ruled out an
    // empty list, on which back() would be undefined.
    const std::string& newest = archives->back();
    const std::string directory = backups_directory();
    std::error_code error;
    fs::create_directories(directory, error);
    if (error) return failure(error.message());
    const std::string local = (fs::path(directory) / newest).string();
    if (auto fetched = fetch_archive(destination, newest, local, owner); !fetched) return fetched.error();
    print_out(say(configured_language(), "fetched {archive} from {there}",
                  {{"archive", newest}, {"there", describe_destination(destination)}}));
    return local;
}

}  // namespace quolix
