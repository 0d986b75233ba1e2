#pragma once
// "takeover": makes this standby machine the live phone system from the newest copy there is (at
// the backup destination or already here). It stops the services, loads the copy, forgets the
// standby's traces, comments QUOLIX_STANDBY_FOR out of the environment file, writes Asterisk's
// files as a live phone system's, restarts the services and tells what is left to do elsewhere.
// Progress goes to standard output; a failure ends the verb with its sentence, and every failure
// after the services were stopped starts them again first.

#include <string>
#include <string_view>

#include "core/host_services.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"

namespace quolix {

// The text of an environment file with each line that sets QUOLIX_STANDBY_FOR (after any leading
// white space, the name directly followed by "=") turned into
// "# taken over, so this machine is live: {the whole line}". Lines end with a line feed alone.
std::string mark_taken_over(std::string_view text);

// Puts `text` in place of the file at `path` through a NewFile: a new file of its own beside it,
// mode 600 from its first byte and given `path`'s owner and group (when they can be read), then
// renamed over `path`. A failure leaves `path` untouched and gives the
// system's reason.
Status replace_env_file(const std::string& path, std::string_view text);

// The verb. `services` says which environment file is the packaged one whose services are
// managed, and how; tests stand in for the host's service manager.
Task<Status> run_takeover(ServiceControl services = {});

}  // namespace quolix
