#pragma once
// What a person is told when the configuration leads nowhere: sentences that name the variable
// to set and where it is read from, so that a failure says what to do.

#include <optional>
#include <string>
#include <string_view>

namespace quolix {

// The sentence when the database cannot be reached: where the address came from (QUOLIX_DB, or
// the built-in address because QUOLIX_DB is set nowhere), the host, port and database tried
// (never the password), and the connection's own reason.
std::string describe_db_failure(std::string_view reason);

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
