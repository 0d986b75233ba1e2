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
#include "install/unit_writing.hpp"

namespace quolix {
namespace {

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
    if (path.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        if (error) return file_error(path.parent_path(), "create the folder", error.value());
    }
    // A new file, narrow from its first byte and given to its owner before the secrets go in,
    // renamed over whatever was there: never written through a link or into somebody's file.
    Result<NewFile> file = NewFile::create(path);
    if (!file) return Error::io(fmt::format("could not open {}: {}", path.string(), file.error().text()));
    if (::fchmod(file->fd(), 0600) != 0) return file_error(path, "narrow the mode of", errno);
    if (owner && ::fchown(file->fd(), owner->uid, owner->gid) != 0) {
        return Error::io(fmt::format("could not give {} to its owner: {}", path.string(), std::strerror(errno)));
    }
    if (!write_all(file->fd(), text)) return file_error(path, "write", errno);
    if (Status placed = file->finish(); !placed) {
        return Error::io(fmt::format("could not write {}: {}", path.string(), placed.error().text()));
    }
    return Ok{};
}

namespace {

// The folders of ReadWritePaths=: Asterisk's configuration, the unit's own places, then the
// further folders of the environment file.
std::vector<std::string> writable_words(const ServiceUnit& unit) {
    std::vector<std::string> words = {
        unit_path_word(unit.asterisk_config, IfMissing::stop).value_or(std::string(unit.asterisk_config))};
    for (std::string_view own : unit_own_places) words.push_back(*unit_path_word(own, IfMissing::pass_over));
    for (const std::string& folder : unit.more_folders) {
        if (auto word = unit_path_word(folder, IfMissing::pass_over)) words.push_back(std::move(*word));
    }
    return words;
}

}  // namespace

std::string render_service_unit(const ServiceUnit& unit) {
    const std::string named_file =
        unit.env_file == default_env_file ? std::string() : fmt::format("Environment=QUOLIX_ENV_FILE={}\n", unit.env_file);
    return fmt::format(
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
        unit.user, unit.env_file, named_file, unit.program, fmt::join(writable_words(unit), " "));
}

std::string own_program_path() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::string(fallback_program_path);
    return to_text_lossy(path.native());
}

std::optional<std::string> hidden_program_warning(std::string_view program) {
    struct Hidden {
        std::string_view folder;
        std::string_view by;
    };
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
    if (path == "none") return ServiceUnitOutcome::not_asked;
    if (path.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    return write_new_file(path, text, 0644) ? ServiceUnitOutcome::written : ServiceUnitOutcome::not_written;
}

}  // namespace

ServiceUnitOutcome write_service_unit(const std::filesystem::path& path, const ServiceUnit& unit) {
    return write_unit_file(path, render_service_unit(unit));
}

std::string render_asterisk_odbc_dropin(std::string_view odbc_ini) {
    return fmt::format(
        "# Written by `quolix install`. unixODBC reads /etc/odbc.ini unless ODBCINI names\n"
        "# another file; Asterisk's realtime tables are reached through the DSN quolix in the\n"
        "# odbc.ini that quolix writes beside Asterisk's configuration.\n"
        "[Service]\n"
        "Environment=ODBCINI={}\n",
        odbc_ini);
}

ServiceUnitOutcome write_asterisk_odbc_dropin(const std::filesystem::path& path, std::string_view odbc_ini) {
    return write_unit_file(path, render_asterisk_odbc_dropin(odbc_ini));
}

}  // namespace quolix
