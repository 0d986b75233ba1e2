#pragma once
// What Asterisk has taken up of the files an apply writes, module by module, so that an apply
// reloads only the modules whose files changed: the SIP module of a large office takes seconds to
// reload, and nothing of it changes when a ring group is added. Kept in the settings between runs
// of the service, so that the first change after a start asks only for what changed.

#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asterisk/config_files.hpp"
#include "asterisk/routing_data.hpp"

namespace quolix::asterisk {

// The setting that keeps TakenUp between runs of the service. It describes this machine's
// Asterisk, so a restore removes it with the rest of what the archive's machine ran.
inline constexpr std::string_view taken_up_setting = "asterisk_taken_up";

// A module an apply reloads and the files of the set it reads.
struct ReloadedModule {
    std::string_view name;
    std::vector<std::string_view> files;
    // The SIP module reads every endpoint from the database as it is asked for, but it follows
    // the device state only of those that were there when it last loaded: one added later keeps
    // the state "Unavailable" while its phone is registered (calls go to its mailbox, and every
    // queue it is in turns callers away) until the module reloads, or until that one endpoint's
    // qualify options are synchronised (manager::qualify_endpoint_command), which takes Asterisk a
    // moment where the reload takes seconds in a large office. An extension removed needs
    // nothing: Asterisk finds it no more.
    bool follows_extensions = false;
};

// The modules an apply reloads, in the order it reloads them. The other files of the set hold
// what only a restart of Asterisk reads, or what Asterisk reads afresh every time.
const std::vector<ReloadedModule>& reloaded_modules();

// The modules a set of files names, in reload order.
std::vector<std::string> modules_reading(std::span<const std::string> file_names);

// A digest of the files of each reloaded module, by module name.
using ModuleDigests = std::map<std::string, std::string, std::less<>>;

// What one rendering asks the modules to take up: the digests of their files, and the extensions
// there are, which the module that follows extensions must follow (none on a machine that stands
// by, whose SIP module is pointed at no endpoint).
struct RenderedModules {
    ModuleDigests digests;
    std::vector<std::string> extensions;
};

RenderedModules digest_modules(std::span<const ConfigFile> files, std::span<const DialEndpoint> endpoints);

// What each module took up at its last confirmed reload, and the extensions the module that
// follows extensions follows. Nothing is known of a module before its first reload, nor after a
// reload whose outcome is not known: both count as not taken up. Safe from any thread.
class TakenUp {
public:
    // The modules, in reload order, whose digest in `rendered` is not the one they took up.
    std::vector<std::string> stale(const RenderedModules& rendered) const;
    // The extensions of `rendered`, in its order, that the module that follows extensions does
    // not follow.
    std::vector<std::string> unfollowed(const RenderedModules& rendered) const;
    // Nothing is known of the module any more: its files are about to change under it.
    void forget(std::string_view module);
    // Asterisk confirmed a reload of the module after the files of `rendered` were in place; the
    // module that follows extensions follows those of `rendered` from now on.
    void took(std::string_view module, const RenderedModules& rendered);
    // Asterisk follows these extensions too from now on: each was synchronised on its own.
    void follow(std::span<const std::string> extensions);

    // All of it as a text to keep, and taken back from such a text; a text that cannot be read
    // leaves nothing known.
    std::string to_text() const;
    void take_text(std::string_view text);

private:
    mutable std::mutex mutex_;
    ModuleDigests taken_;
    std::set<std::string, std::less<>> followed_;
};

}  // namespace quolix::asterisk
