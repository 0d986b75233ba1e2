#pragma once
// What a person is told when the configuration leads nowhere: sentences that name the variable
// to set and where it is read from, so that a failure says what to do.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quolix {

// The sentence when the database cannot be reached: where the address came from (QUOLIX_DB, or
// the built-in address because QUOLIX_DB is set nowhere), the host, port and database tried
// (never the password), and the connection's own reason.
// `conninfo` is the connection string that was tried. One libpq cannot read is said as such, with
// the parts read before it stopped (never a password, nor a word that may be a piece of one).
std::string describe_db_failure(std::string_view conninfo, std::string_view reason);

// Why libpq cannot read a key=value connection string, told without a secret, such as
// "it cannot be read past its password (read: host 127.0.0.1, port 5432, user quolix, password)";
// nothing when it reads it.
std::optional<std::string> unreadable_conninfo(std::string_view conninfo);

// Who may read the environment file that this process cannot read, for a sentence that says what
// is true and how to mend it: its owner and mode, the user this process runs as, and why.
struct UnreadableEnvFile {
    std::string path;
    std::string reason;  // such as "Permission denied"
    std::string owner;   // the file's owner by name, or its number; empty when even that is hidden
    unsigned mode = 0;   // its permission bits, 0 when hidden
    std::string me;      // the user this process runs as
};

// The environment file when it is there and this process cannot read it; nothing otherwise.
std::optional<UnreadableEnvFile> describe_unreadable_env_file();

// "belongs to root with mode 600", or nothing when the folder hides even that.
std::string env_file_ownership(const UnreadableEnvFile& file);

// A QUOLIX_ variable the environment file sets on more than one line: each line's number and
// text, the value left out where the variable holds a secret. The last line is the one used, by
// the service's unit and by every reader here alike.
struct RepeatedVariable {
    std::string name;
    std::vector<std::pair<std::size_t, std::string>> lines;
    bool operator==(const RepeatedVariable&) const = default;
};

// Every QUOLIX_ variable set twice or more in the environment file, in the order first set.
std::vector<RepeatedVariable> repeated_env_file_variables();

// "environment file F belongs to root with mode 600, so user nobody cannot read it (Permission
// denied)": what is true of a file this process cannot read.
std::string unreadable_env_file_sentence(const UnreadableEnvFile& file);

// How a verb reaches the file's values: as its owner, or after the file is given to the service's
// user. `verb` is the command line to show after "quolix ".
std::string unreadable_env_file_mend(const UnreadableEnvFile& file, std::string_view verb);

// The line for a verb run by a user who cannot read the environment file, which the verb then goes
// without; nothing when the file can be read or is not there.
std::optional<std::string> unreadable_env_file_warning(std::string_view verb);

// Said on standard error where the manager login is read or written with the development secret.
inline constexpr std::string_view default_ami_secret_warning =
    "WARNING   no QUOLIX_AMI_SECRET set: Asterisk's manager login uses the well-known development secret, so "
    "anyone who reaches its manager port can place and listen to calls. Set QUOLIX_AMI_SECRET";

// True when QUOLIX_AMI_SECRET is set nowhere, so the development secret is used.
bool uses_default_ami_secret();

}  // namespace quolix
