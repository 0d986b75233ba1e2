#pragma once
// What is known about the backup destination beyond its address: how many archives are kept,
// which names count as archives, working files and standby notes, how a word is quoted for the
// remote shell, the options every ssh and scp run begins with, and whether two paths share a disk.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot/backup_facts.hpp"

namespace quolix {

inline constexpr std::uint64_t default_backup_keep = 14;

// What the verbs say when QUOLIX_BACKUP_TO holds an address that cannot be read.
inline constexpr std::string_view unreadable_destination =
    "QUOLIX_BACKUP_TO is set to an address this cannot read. A directory begins with /; a host is "
    "backup@store.example:/srv/quolix or ssh://backup@store.example:2222/srv/quolix";
// "no destination is set", naming the environment file this process reads as the place to set one.
std::string no_destination(Language language);

// The verbs' refusal when there is no destination: the sentence above, or the one for an address
// that cannot be read, in the language given.
std::string missing_destination(Language language);

// QUOLIX_BACKUP_KEEP as an unsigned whole number (one leading "+" allowed); 14 when unset or
// anything else. 0 keeps everything.
std::uint64_t backup_keep();

// What an archive's name is followed by while it is still being sent.
inline constexpr std::string_view part_suffix = ".part";

// An archive's name followed by ".part".
bool is_working_file(std::string_view name);
// At least 8 characters, beginning "standby-" and ending ".txt".
bool is_standby_note(std::string_view name);
// True when the name is made of letters, digits, ".", "_" and "-" only: the only names taken from
// a destination's listing, so that no listed name can carry a word for a shell.
bool is_listable_name(std::string_view name);

// The word between single quotes for a POSIX shell, every "'" written as '\''.
std::string shell_quote(std::string_view word);

// The options every ssh and scp run for the host begins with (batch mode, new host keys
// accepted, time limits, and the key file when one is named).
std::vector<std::string> ssh_options(const BackupHost& host);

// "user@host", or the host alone without a user.
std::string ssh_target(const BackupHost& host);

// True when both paths can be examined and lie on the same device.
bool same_disk(const std::string& a, const std::string& b);

}  // namespace quolix
