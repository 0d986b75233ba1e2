/*
 * Renders and writes the files a systemd service needs: an environment file with secrets, the
 * service unit, and a drop-in that points Asterisk at an odbc.ini. Unit values are escaped one by
 * one, put into a fixed text, and then parsed again and compared with the raw values, so a value
 * that systemd would split or change is refused before it reaches the disk. writable_folders,
 * meant_values, read_values and first_difference form that check, and write_service_unit repeats
 * it on the file it has just written. A change to a rendered setting they cover has to be made on
 * both sides, or the check refuses the unit.
 */
#include "install/service_files.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include <fmt/format.h>

#include "core/env.hpp"
#include "core/env_file.hpp"
#include "core/files.hpp"
#include "core/new_file.hpp"
#include "core/text.hpp"
#include "install/unit_syntax.hpp"
#include "install/unit_writing.hpp"

namespace quolix {
namespace {

// The error number comes in as an argument, so the caller's errno is taken before the formatting
// here can change it.
Error file_error(const std::filesystem::path& path, std::string_view what, int error) {
    return Error::io(fmt::format("could not {} {}: {}", what, path.string(), std::strerror(error)));
}

}  // namespace

std::string render_environment_file(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text =
        "# Written by `quolix install`. Secrets in here were generated, not chosen.\n"
        "# Readable by the service and nobody else \u2014 chmod 600.\n";
    for (const auto& [key, value] : entries) text += env_file_line(key, value);
    return text;
}

std::optional<FileOwner> find_user(const std::string& name) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16 * 1024);
    // getpwnam_r returns 0 with a null `found` for an unknown name, and an error number when the
    // lookup itself fails; both give none. The entry's strings live in `buffer`, which ends with
    // this function, so only the two numbers are copied out.
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    return FileOwner{.uid = found->pw_uid, .gid = found->pw_gid};
}

std::optional<unsigned> find_group(const std::string& name) {
    struct group entry {};
    struct group* found = nullptr;
    std::vector<char> buffer(16 * 1024);
    if (::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    return found->gr_gid;
}

Status write_environment_file(const std::filesystem::path& path, std::string_view text,
                              std::optional<FileOwner> owner) {
    // A bare file name has an empty parent path, and there is no folder to make for it.
    if (path.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        if (error) return file_error(path.parent_path(), "create the folder", error.value());
    }
    // A new file, narrow from its first byte and given to its owner before the secrets go in,
    // renamed over whatever was there: never written through a link or into somebody's file.
    Result<NewFile> file = NewFile::create(path);
    if (!file) return Error::io(fmt::format("could not open {}: {}", path.string(), file.error().text()));
    // The mode is set while the file still belongs to this process: once it is given away, only
    // its new owner or a privileged process may change it. Both calls work on the open descriptor,
    // not on the path.
    if (::fchmod(file->fd(), 0600) != 0) return file_error(path, "narrow the mode of", errno);
    if (owner && ::fchown(file->fd(), owner->uid, owner->gid) != 0) {
        return Error::io(fmt::format("could not give {} to its owner: {}", path.string(), std::strerror(errno)));
    }
    if (!write_all(file->fd(), text)) return file_error(path, "write", errno);
    // Each failure above returns before finish(), the step that puts the new file in place, so a
    // file already at the path keeps its content until the new one is fully written.
    if (Status placed = file->finish(); !placed) {
        return Error::io(fmt::format("could not write {}: {}", path.string(), placed.error().text()));
    }
    return Ok{};
}

namespace {

// A value that cannot be written into the unit so that systemd reads it back as it is.
Error unwritable(std::string_view setting, std::string_view value) {
    return Error::sentence(fmt::format("the service unit cannot give {} {}: systemd would not read it back as it is. "
                                       "Choose one without control characters, quotes or backslashes, and without a "
                                       "blank at either end",
                                       setting, shown_text(value)));
}

// The folders of ReadWritePaths=: Asterisk's configuration, the unit's own places, then the
// further folders of the environment file, each as the service must be let write it.
struct Writable {
    std::string folder;
    IfMissing missing;
};

// The order here becomes the order of ReadWritePaths=, and first_difference compares lists in
// order, so the renderer and meant_values both take the folders from this function. Asterisk's
// configuration folder is the one that must exist when the service starts; the others may be
// missing.
std::vector<Writable> writable_folders(const ServiceUnit& unit) {
    std::vector<Writable> folders = {{std::string(unit.asterisk_config), IfMissing::stop}};
    for (std::string_view own : unit_own_places) folders.push_back({std::string(own), IfMissing::pass_over});
    for (const std::string& folder : unit.more_folders) folders.push_back({folder, IfMissing::pass_over});
    return folders;
}

// The values the unit's [Service] section gives, as install means them and as systemd reads them.
struct ServiceValues {
    std::string user;
    std::vector<std::string> env_files;
    std::vector<std::string> environment;  // NAME=value
    // The words of the start line, not the line as a whole: a path such as /opt/my dir/quolix
    // written without quoting would read as two words and so differ from the single one that is
    // meant.
    std::vector<std::string> exec_start;
    std::vector<std::string> writable;  // each without its "-"
    bool operator==(const ServiceValues&) const = default;
};

// Built from the raw fields of the unit, never from their escaped forms, so that an escaping
// mistake shows as a difference instead of cancelling itself out.
ServiceValues meant_values(const ServiceUnit& unit) {
    ServiceValues meant{.user = std::string(unit.user),
                        .env_files = {std::string(unit.env_file)},
                        .exec_start = {std::string(unit.program)}};
    // The same condition as in render_service_unit. If the two drift apart, the extra Environment=
    // line is on one side only and the unit is refused.
    if (unit.env_file != default_env_file) meant.environment.push_back("QUOLIX_ENV_FILE=" + std::string(unit.env_file));
    for (const Writable& writable : writable_folders(unit)) meant.writable.push_back(writable.folder);
    return meant;
}

// A repeated User= replaces the earlier one, while the other settings add to their lists, so a
// second EnvironmentFile= or ExecStart= line in the text shows up as a difference. Settings with
// other keys are not compared.
ServiceValues read_values(std::string_view text) {
    ServiceValues read;
    for (const UnitSetting& setting : read_unit_section(text, "Service")) {
        const std::vector<std::string> words = read_unit_words(setting.value);
        if (setting.key == "User") {
            read.user = read_unit_whole_value(setting.value);
        } else if (setting.key == "EnvironmentFile") {
            // User= and EnvironmentFile= are taken as one value up to the line's end, blanks
            // included; the other three are lists of words with quoting.
            read.env_files.push_back(read_unit_whole_value(setting.value));
        } else if (setting.key == "Environment") {
            read.environment.insert(read.environment.end(), words.begin(), words.end());
        } else if (setting.key == "ExecStart") {
            read.exec_start.insert(read.exec_start.end(), words.begin(), words.end());
        } else if (setting.key == "ReadWritePaths") {
            for (std::string word : words) {
                // The dash tells systemd to pass over a missing folder and is no part of the path.
                // It is dropped because meant_values holds bare folders, so the comparison says
                // nothing about whether a dash was there.
                if (word.starts_with('-')) word.erase(0, 1);
                read.writable.push_back(std::move(word));
            }
        }
    }
    return read;
}

// The first value systemd reads otherwise than install means it, as "{setting} as {read}, not
// {meant}", each word in double quotes.
std::optional<std::string> first_difference(const ServiceValues& read, const ServiceValues& meant) {
    // Quotes each value and escapes its control characters, so that blanks and line ends show in
    // the message: the folders /a and /b c become "/a" "/b c". An empty list reads "nothing",
    // while a list of one empty value reads "".
    const auto listed = [](const std::vector<std::string>& values) {
        std::string text;
        for (const std::string& value : values) {
            text += (text.empty() ? "\"" : " \"") + escape_control_characters(value) + "\"";
        }
        return text.empty() ? std::string("nothing") : text;
    };
    const auto differ = [&](std::string_view setting, const std::vector<std::string>& got,
                            const std::vector<std::string>& wanted) -> std::optional<std::string> {
        if (got == wanted) return std::nullopt;
        return fmt::format("{} as {}, not {}", setting, listed(got), listed(wanted));
    };
    // The user is wrapped in a list of one to share the comparison, so a unit without a User= line
    // reports "" and not "nothing".
    if (auto user = differ("User=", {read.user}, {meant.user})) return user;
    if (auto files = differ("EnvironmentFile=", read.env_files, meant.env_files)) return files;
    if (auto environment = differ("Environment=", read.environment, meant.environment)) return environment;
    if (auto start = differ("ExecStart=", read.exec_start, meant.exec_start)) return start;
    return differ("ReadWritePaths=", read.writable, meant.writable);
}

}  // namespace

Result<std::string> render_service_unit(const ServiceUnit& unit) {
    const std::optional<std::string> user = unit_whole_value(unit.user);
    // User= takes a single name, so a blank, a colon, a slash or a leading dash is refused even
    // where systemd would read the text back unchanged.
    if (!user || unit.user.find_first_of(" :/") != std::string_view::npos || unit.user.front() == '-') {
        return unwritable("User=", unit.user);
    }
    const std::optional<std::string> env_file = unit_whole_value(unit.env_file);
    if (!env_file) return unwritable("EnvironmentFile=", unit.env_file);
    // Stays empty for the default path. Its place in the text below has no line end of its own, so
    // an empty value leaves no blank line and a filled one brings its own line end.
    std::string named_file;
    if (unit.env_file != default_env_file) {
        // The name and the path are written together as one word; otherwise a blank in the path
        // would end the assignment there and leave the rest as a second one.
        const std::optional<std::string> assignment = unit_word("QUOLIX_ENV_FILE=" + std::string(unit.env_file));
        if (!assignment) return unwritable("Environment=QUOLIX_ENV_FILE=", unit.env_file);
        named_file = fmt::format("Environment={}\n", *assignment);
    }
    const std::optional<std::string> program = unit_program_word(unit.program);
    if (!program) return unwritable("ExecStart=", unit.program);
    std::vector<std::string> writable;
    for (const Writable& folder : writable_folders(unit)) {
        std::optional<std::string> word = unit_path_word(folder.folder, folder.missing);
        if (!word) return unwritable("ReadWritePaths=", folder.folder);
        writable.push_back(std::move(*word));
    }
    // The lines starting with "#" are part of the unit that is written, not comments on this code.
    // postgresql.service stands in After= alone, which orders the start when both units are
    // started together but does not pull the database in, so the unit also starts where PostgreSQL
    // runs on another machine.
    const std::string text = fmt::format(
        "[Unit]\n"
        "Description=quolix\n"
        "After=network-online.target postgresql.service\n"
        "Wants=network-online.target\n"
        "\n"
        "[Service]\n"
        "Type=simple\n"
        "User={}\n"
        "EnvironmentFile={}\n"
        "{}"
        "ExecStart={}\n"
        "Restart=always\n"
        "RestartSec=2\n"
        "# It writes Asterisk's configuration and the uploaded sounds, sweeps\n"
        "# old recordings and voicemail, writes its backups, and talks to the\n"
        "# loopback interface. Nothing here needs more than that, except port\n"
        "# 443 once https is switched on, from the first steps or the\n"
        "# environment file, which is what the one capability is for.\n"
        "AmbientCapabilities=CAP_NET_BIND_SERVICE\n"
        "NoNewPrivileges=yes\n"
        "PrivateTmp=yes\n"
        "ProtectSystem=strict\n"
        "ProtectHome=yes\n"
        "# All four trees, the way the packaged unit names them. Naming the\n"
        "# configuration alone was the unit saying this only reads one, under\n"
        "# ProtectSystem=strict, which makes the other three read only: the\n"
        "# loud half of that is an upload or a backup that cannot be written,\n"
        "# and the silent half is the retention sweep, which counts a refused\n"
        "# unlink as a file it decided to keep and says so in the log. The\n"
        "# recordings retention a screen presents as policy then deletes\n"
        "# nothing, for ever. The leading dash is for a directory that is not\n"
        "# there yet: without it systemd refuses to build the namespace and\n"
        "# the service does not start at all, and this installer creates none\n"
        "# of them.\n"
        "ReadWritePaths={}\n"
        "\n"
        "[Install]\n"
        "WantedBy=multi-user.target\n",
        *user, *env_file, named_file, *program, fmt::join(writable, " "));
    // Each value was accepted by itself above; this looks at the finished text, where a value
    // could still be read differently in its place on the line.
    if (auto differs = first_difference(read_values(text), meant_values(unit))) {
        return Error::sentence(fmt::format("the service unit would not read back as install means it: systemd would "
                                           "read {}",
                                           *differs));
    }
    return text;
}

std::optional<std::string> unit_reads_back(std::string_view text, const ServiceUnit& unit) {
    return first_difference(read_values(text), meant_values(unit));
}

std::string own_program_path() {
    std::error_code error;
    // /proc/self/exe is the kernel's link to the running program's file, so the path does not
    // depend on the name the program was called by or on the current folder.
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::string(fallback_program_path);
    return to_text_lossy(path.native());
}

std::optional<std::string> hidden_program_warning(std::string_view program) {
    struct Hidden {
        std::string_view folder;
        std::string_view by;
    };
    // The closing slash keeps the match to whole folder names: /home/x/quolix matches "/home/",
    // /homestead/quolix does not. The message drops that slash again. Only the text of the path is
    // looked at, and links are not followed.
    constexpr Hidden hidden[] = {{"/home/", "ProtectHome=yes"},   {"/root/", "ProtectHome=yes"},
                                 {"/run/user/", "ProtectHome=yes"}, {"/tmp/", "PrivateTmp=yes"},
                                 {"/var/tmp/", "PrivateTmp=yes"}};
    for (const auto& [folder, by] : hidden) {
        if (!program.starts_with(folder)) continue;
        return fmt::format(
            "the service unit starts {}, which the service cannot reach: its {} hides {} from it. Put the program "
            "where it stays, such as {}, and run install again from there",
            program, by, folder.substr(0, folder.size() - 1), fallback_program_path);
    }
    return std::nullopt;
}

namespace {

ServiceUnitOutcome write_unit_file(const std::filesystem::path& path, const std::string& text) {
    if (path.has_parent_path()) {
        std::error_code ignored;
        // The error is dropped because a folder that could not be made lets the write below fail,
        // and that failure is what the caller sees.
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    return write_new_file(path, text, 0644) ? ServiceUnitOutcome::written : ServiceUnitOutcome::not_written;
}

// The largest unit read back: a few dozen lines, and a folder or two.
constexpr std::size_t largest_written_unit = 256 * 1024;

}  // namespace

Result<ServiceUnitOutcome> write_service_unit(const std::filesystem::path& path, const ServiceUnit& unit) {
    if (path == "none") return ServiceUnitOutcome::not_asked;
    // Rendering comes before any change to the disk, so a refused value leaves an earlier unit as
    // it was.
    Result<std::string> text = render_service_unit(unit);
    if (!text) return text.error();
    // A failed write comes back as a successful Result holding not_written, not as an Error, so a
    // caller has to look at the outcome as well.
    if (write_unit_file(path, *text) == ServiceUnitOutcome::not_written) return ServiceUnitOutcome::not_written;
    // Read back from the disk as systemd will read it: another program may have changed it meanwhile.
    Result<std::string> written = read_whole_file(path, largest_written_unit);
    if (!written) {
        return Error::sentence(fmt::format("{} was written, and cannot be read back: {}", path.string(),
                                           written.error().text()));
    }
    // An error here does not remove the file: the unit that reads differently stays at the path
    // until install is run again.
    if (auto differs = unit_reads_back(*written, unit)) {
        return Error::sentence(fmt::format("{} does not read back as install wrote it: systemd reads {}. Run install "
                                           "again",
                                           path.string(), *differs));
    }
    return ServiceUnitOutcome::written;
}

Result<std::string> render_asterisk_odbc_dropin(std::string_view odbc_ini) {
    // The whole assignment is one word, for the same reason as QUOLIX_ENV_FILE in the unit.
    const std::optional<std::string> assignment = unit_word("ODBCINI=" + std::string(odbc_ini));
    if (!assignment) return unwritable("Environment=ODBCINI=", odbc_ini);
    const std::string text = fmt::format(
        "# Written by `quolix install`. unixODBC reads /etc/odbc.ini unless ODBCINI names\n"
        "# another file; Asterisk's realtime tables are reached through the DSN quolix in the\n"
        "# odbc.ini that quolix writes beside Asterisk's configuration.\n"
        "[Service]\n"
        "Environment={}\n",
        *assignment);
    std::vector<std::string> read;
    // The text has a single setting under [Service], so `read` ends up with the words of that one
    // line. They must be exactly the one raw assignment; a path split at a blank would give two
    // words and be refused. A second setting added to the text would replace the first one here,
    // and this check would have to change with it.
    for (const UnitSetting& setting : read_unit_section(text, "Service")) read = read_unit_words(setting.value);
    if (read != std::vector<std::string>{"ODBCINI=" + std::string(odbc_ini)}) return unwritable("Environment=ODBCINI=", odbc_ini);
    return text;
}

Result<ServiceUnitOutcome> write_asterisk_odbc_dropin(const std::filesystem::path& path, std::string_view odbc_ini) {
    if (path == "none") return ServiceUnitOutcome::not_asked;
    Result<std::string> text = render_asterisk_odbc_dropin(odbc_ini);
    if (!text) return text.error();
    // The read-back for the drop-in is done on the rendered text, before the write; the file on
    // the disk is not read again here.
    return write_unit_file(path, *text);
}

}  // namespace quolix
