#pragma once
// The files the install verb leaves for the service: the environment file with the generated
// secrets and what the service needs before it reaches its database, the systemd unit that starts
// the program with it, and the drop-in that has Asterisk read the odbc.ini the program writes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace quolix {

// Where the unit says the program is when the system does not tell us.
inline constexpr std::string_view fallback_program_path = "/usr/local/bin/quolix";

// Two comment lines, then one KEY=value line per entry in the order given, each value written so
// that the file's reader gives it back byte for byte (env_file_line).
std::string render_environment_file(const std::vector<std::pair<std::string, std::string>>& entries);

// A user of the machine by number, with the number of its own group.
struct FileOwner {
    unsigned uid = 0;
    unsigned gid = 0;
};

// The user of that name and its own group; none when the machine has no such user.
std::optional<FileOwner> find_user(const std::string& name);

// The number of the machine's group of that name; none when there is no such group.
std::optional<unsigned> find_group(const std::string& name);

// Writes the text with its secrets so that no other user can read it at any moment: the parent
// folders made, a new file made beside the path (mode 0600, never through a link) and given to
// `owner` (when there is one) before anything is written, then renamed over the path. An io Error
// with the system's reason, the path named; the file cannot be given to the owner: "could not
// give {path} to its owner: {reason}", and the file at the path is left as it was.
Status write_environment_file(const std::filesystem::path& path, std::string_view text,
                              std::optional<FileOwner> owner = std::nullopt);

// Where the service unit's start line, its files and its user are: the program, the environment
// file, the user it runs as and Asterisk's configuration folder, which the unit lets it write.
struct ServiceUnit {
    std::string_view program;
    std::string_view env_file;
    std::string_view user;
    std::string_view asterisk_config = "/etc/asterisk";
    // Folders the environment file names outside the unit's own places (folders_outside_the_unit),
    // added to its ReadWritePaths=.
    std::vector<std::string> more_folders = {};
};

// The 37 lines of the unit, with the service user, the environment file, the program, Asterisk's
// folder and the further folders put in, each written so that systemd reads it back as it is
// (unit_syntax.hpp): a path with a blank in it stays one path. An environment file elsewhere than
// the packaged path is also named to the program in QUOLIX_ENV_FILE, one line more, so that the
// service reads the file it was started with (a change reaches it without a restart) and names that
// file where it says what to set there. A value systemd cannot be given back (a control character,
// a line end, a blank or backslash at the end of a path taken whole) is refused with a sentence
// that names it, and so is a text that does not read back as meant.
Result<std::string> render_service_unit(const ServiceUnit& unit);

// The first value the unit's text gives systemd otherwise than install means it, as "{setting} as
// {read}, not {meant}"; none when it reads back as meant.
std::optional<std::string> unit_reads_back(std::string_view text, const ServiceUnit& unit);

// The running program's own file, as the system reports it (bytes that are not UTF-8 replaced);
// the fallback path when it does not.
std::string own_program_path();

// The line that says the unit's start line names a program its own ProtectHome= or PrivateTmp=
// hide from the service (under /home, /root, /run/user, /tmp or /var/tmp); none elsewhere.
std::optional<std::string> hidden_program_warning(std::string_view program);

enum class ServiceUnitOutcome { not_asked, written, not_written };

// "none" writes nothing. Otherwise the missing parent folders are made (a failure shows as the
// failed write) and the unit is written as a new file of mode 0644 renamed over the path, then read
// back from the disk and held against what install means, as the environment file is. The error of
// render_service_unit, or a sentence naming the file that does not read back.
Result<ServiceUnitOutcome> write_service_unit(const std::filesystem::path& path, const ServiceUnit& unit);

// Where install puts the drop-in for Asterisk's own unit.
inline constexpr std::string_view default_asterisk_dropin = "/etc/systemd/system/asterisk.service.d/quolix-odbc.conf";

// A drop-in for Asterisk's unit that sets ODBCINI to the odbc.ini written beside Asterisk's
// configuration: unixODBC reads /etc/odbc.ini unless ODBCINI names another file, and without the
// DSN quolix there Asterisk reaches none of its realtime tables.
// The path is written as one word of Environment=, as the unit's values are.
Result<std::string> render_asterisk_odbc_dropin(std::string_view odbc_ini);

// As write_service_unit, for that drop-in.
Result<ServiceUnitOutcome> write_asterisk_odbc_dropin(const std::filesystem::path& path, std::string_view odbc_ini);

}  // namespace quolix
