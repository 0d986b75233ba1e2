#pragma once
// What the service unit lets the service write. The unit runs it with ProtectSystem=strict, so a
// folder the environment file names outside the unit's own places (a backup destination on
// another disk, a backups folder elsewhere) is read only to the service unless the unit names it
// in ReadWritePaths=. Install names those folders there; the verbs, which run outside the unit,
// judge a folder as the unit will let the service see it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/language.hpp"

namespace quolix {

// The installed unit that the verbs read, unless QUOLIX_SERVICE_FILE names another.
inline constexpr std::string_view default_service_file = "/etc/systemd/system/quolix.service";

// The places the unit lets the service write whatever the environment file says, besides
// Asterisk's configuration folder.
inline constexpr std::string_view unit_own_places[] = {"/var/spool/asterisk", "/var/lib/asterisk", "/var/lib/quolix"};

// What a unit's [Service] section (with its drop-ins) says of the files the service may write.
struct UnitWriting {
    bool strict = false;        // ProtectSystem=strict: everything but ReadWritePaths= is read only
    bool protect_home = false;  // ProtectHome=yes or read-only or tmpfs: /home, /root, /run/user hidden
    bool private_tmp = false;   // PrivateTmp=yes: /tmp and /var/tmp are the service's own
    std::vector<std::string> writable;  // ReadWritePaths=, each without its "-" or "+"
    bool operator==(const UnitWriting&) const = default;
};

// The unit's text and its drop-ins' texts, in the order systemd reads them (later settings win; an
// empty ReadWritePaths= forgets the earlier ones).
UnitWriting read_unit_writing(const std::vector<std::string>& texts);

// QUOLIX_SERVICE_FILE (default_service_file) and the ".conf" files of its ".d" folder, read within
// limits; none when there is no unit file. Blocking.
std::optional<UnitWriting> read_installed_unit_writing();

// Why the service, under that unit, cannot write into `folder`, as a sentence in `language` that
// says what to do; none when it can. `folder` is an absolute path; links on its way are followed
// as the unit's mounts follow them.
std::optional<std::string> unit_write_refusal(const UnitWriting& unit, const std::string& folder, Language language);

// The folders the environment file's text names that the service writes into and that lie outside
// the unit's own places and `asterisk_config`: a folder backup destination, QUOLIX_BACKUPS,
// QUOLIX_MOVES, QUOLIX_TLS_CACHE, QUOLIX_RECORDINGS, QUOLIX_VOICEMAIL, QUOLIX_SOUNDS. Absolute
// paths only, each once, in that order.
std::vector<std::string> folders_outside_the_unit(std::string_view env_text, std::string_view asterisk_config);

// What a folder of ReadWritePaths= that is not there at the service's start does: stop the start,
// or be passed over ("-" before it; a destination disk not mounted must not keep the phones down).
enum class IfMissing { stop, pass_over };

// A path as one word of ReadWritePaths=, with its "-" where a missing folder is passed over,
// written as unit_word writes a word. None for a path systemd cannot be given back.
std::optional<std::string> unit_path_word(std::string_view path, IfMissing missing);

}  // namespace quolix
