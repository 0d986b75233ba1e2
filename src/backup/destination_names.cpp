/*
 * Reads the destination's settings, sorts file names into kinds and builds the pieces of ssh
 * command lines. The name tests decide what a listing may return and what may be fetched or swept,
 * so loosening one widens what gets deleted or put into a remote path. The functions keep no
 * state, and the settings are read afresh at each call.
 */
#include "backup/destination_names.hpp"

#include <sys/stat.h>

#include <limits>

#include <fmt/format.h>

#include "core/env.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

constexpr std::string_view note_prefix = "standby-";
constexpr std::string_view note_suffix = ".txt";

}  // namespace

std::string no_destination(Language language) {
    return say(language, "no destination is set: QUOLIX_BACKUP_TO in {file}, or QUOLIX_BACKUP_COMMAND for one of your own",
               {{"file", env_file_named(language)}});
}

std::string missing_destination(Language language) {
    return backup_to_unreadable() ? std::string(translate(language, unreadable_destination)) : no_destination(language);
}

std::uint64_t backup_keep() {
    unsigned long long keep = 0;
    std::string text(trim(read_env("QUOLIX_BACKUP_KEEP").value_or("")));
    // A value that does not parse gives the default, while a written 0 is kept and switches
    // pruning off.
    if (!parse_unsigned(text, std::numeric_limits<std::uint64_t>::max(), keep)) return default_backup_keep;
    return keep;
}

bool is_working_file(std::string_view name) {
    return name.size() > part_suffix.size() && ends_with(name, part_suffix) &&
           is_archive_name(name.substr(0, name.size() - part_suffix.size()));
}

bool is_standby_note(std::string_view name) {
    return name.size() >= 8 && starts_with(name, note_prefix) && ends_with(name, note_suffix);
}

bool is_listable_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

// Within single quotes the shell takes everything literally except the quote itself, so it's
// becomes 'it'\''s'.
std::string shell_quote(std::string_view word) { return "'" + replace_all(std::string(word), "'", "'\\''") + "'"; }

std::vector<std::string> ssh_options(const BackupHost& host) {
    // BatchMode makes ssh fail instead of asking for a password. A silent connection is given up
    // after about 15 * 4 = 60 seconds.
    std::vector<std::string> options = {"-o", "BatchMode=yes",      "-o", "StrictHostKeyChecking=accept-new",
                                        "-o", "ConnectTimeout=10",  "-o", "ServerAliveInterval=15",
                                        "-o", "ServerAliveCountMax=4"};
    if (!host.key.empty()) {
        options.insert(options.end(), {"-i", host.key, "-o", "IdentitiesOnly=yes"});
    }
    return options;
}

std::string ssh_target(const BackupHost& host) { return host.user.empty() ? host.host : host.user + "@" + host.host; }

bool same_disk(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    // A path that stat cannot reach counts as lying on another disk.
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev;
}

}  // namespace quolix
