#pragma once
// What Asterisk has taken up of the files an apply writes, module by module, so that an apply
// reloads only the modules whose files changed: the SIP module of a large office takes seconds to
// reload, and nothing of it changes when a ring group is added.

#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asterisk/config_files.hpp"
#include "asterisk/routing_data.hpp"

namespace quolix::asterisk {

// A module an apply reloads and the files of the set it reads.
struct ReloadedModule {
    std::string_view name;
    std::vector<std::string_view> files;
    // The SIP module follows the registrations only of the extensions that were there when it
    // loaded: one added to the database later keeps the device state "Unavailable" while its
    // phone is registered, so every queue it is in turns callers away, until it reloads.
    bool follows_extensions = false;
};

// The modules an apply reloads, in the order it reloads them. The other files of the set hold
// what only a restart of Asterisk reads, or what Asterisk reads afresh every time.
const std::vector<ReloadedModule>& reloaded_modules();

// The modules a set of files names, in reload order.
std::vector<std::string> modules_reading(std::span<const std::string> file_names);

// A digest of what each reloaded module would take up from one rendering: the bytes of its files
// and, for the module that follows them, the extensions there are.
using ModuleDigests = std::map<std::string, std::string, std::less<>>;
ModuleDigests digest_modules(std::span<const ConfigFile> files, std::span<const DialEndpoint> endpoints);

// What each module took up at its last confirmed reload in this process. Nothing is known of a
// module before its first reload here, nor after a reload whose outcome is not known: both count
// as not taken up. Safe from any thread.
class TakenUp {
public:
    // The modules, in reload order, whose digest in `rendered` is not the one they took up.
    std::vector<std::string> stale(const ModuleDigests& rendered) const;
    // Nothing is known of the module any more: its files are about to change under it.
    void forget(std::string_view module);
    // Asterisk confirmed a reload of the module after files with this digest were in place.
    void took(std::string_view module, std::string digest);

private:
    mutable std::mutex mutex_;
    ModuleDigests taken_;
};

}  // namespace quolix::asterisk
