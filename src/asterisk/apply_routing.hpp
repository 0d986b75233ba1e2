#pragma once
// Making a change live: the routing is loaded from the database, rendered into Asterisk's files,
// the files whose bytes changed are written into its configuration directory, and the modules that
// read them (of the dial plan, voicemail and SIP modules) are reloaded over one short manager
// session. The service installs AsteriskApplier in its shared state.

#include <optional>
#include <string>
#include <vector>

#include "asterisk/config_files.hpp"
#include "core/ami_login.hpp"
#include "core/app_state.hpp"
#include "core/routing_applier.hpp"
#include "core/runtime.hpp"
#include "core/shared_runs.hpp"
#include "manager/ami_session.hpp"
#include "manager/module_reloads.hpp"
#include "asterisk/taken_up.hpp"

namespace quolix::asterisk {

// The reason an apply gives when the load failed: nothing is rendered, written or reloaded.
inline constexpr std::string_view unanswered_apply_reason =
    "the database did not answer, so nothing was written: a dial plan rendered now would have no numbers, no "
    "groups, no queues and no schedules in it";

// What the applies of one process keep between them: what each module took up at its last
// reload, and how long Asterisk's reloads take here. Applies that share one run one at a time.
// What the modules took up is also kept in the settings (taken_up_setting): the first apply of a
// process takes it from there, and every apply writes down what changed of it.
struct ApplyMemory {
    TakenUp taken;
    manager::ReloadHistory reloads;
    bool restored = false;   // taken from the settings already
    std::string written;     // `taken` as the settings hold it
};

// Renders the plan's files as an apply does: the dial plan into the text of the largest one that
// write_and_reload was handed in this process (kept once it wrote the files), rather than into
// megabytes freshly taken from the system, whose every page would fault in as it is first
// written. Blocking.
std::vector<ConfigFile> render_into_kept_room(const DialPlan& plan);

// Runs apply_asterisk_config, prints "applied  the routing is live" on standard output or
// "LOST      apply  {reason}" on standard error, stores the outcome in the state's routing_live
// and then adds one to its applies. Nothing when the routing is live, else the reason (English).
Task<std::optional<std::string>> apply_routing(AppState& state, ApplyMemory& memory, manager::AmiTimes times = {});

// The work of one apply: loads the plan on a connection of the state's pool (one of its own with
// QUOLIX_DB when the state has no database client), warns on standard error when an active trunk
// carries no route for an emergency number, renders every file and hands them to
// write_and_reload; with a database client, what the modules took up is taken from the settings
// first and written down after. Nothing on success, else the reason.
Task<std::optional<std::string>> apply_asterisk_config(AppState& state, ApplyMemory& memory,
                                                       manager::AmiTimes times = {});

// Writes the files whose place does not hold them already into the directory on the blocking
// pool, one apply's set at a time in this process, then reloads over one manager session the
// modules that have not taken up what `rendered` asks of them, and those whose files were
// written; a module counts as taken up only once Asterisk confirmed its reload. "{directory}:
// {error}" when the directory cannot be made, "writing {name}: {error}" for the first file that
// cannot be written (nothing is reloaded then), or the manager's own text when a reload fails.
Task<std::optional<std::string>> write_and_reload(std::string directory, std::vector<ConfigFile> files,
                                                  RenderedModules rendered, AmiLogin login, ApplyMemory& memory,
                                                  manager::AmiTimes times = {});

// The service's applier: apply_routing, and the trunks' registrations reloaded over the manager.
// Each answers with a run that began after it was asked; asks that arrive while a run is going
// share the next run, so that a burst of changes is made live by two applies, not one each.
class AsteriskApplier final : public RoutingApplier {
public:
    explicit AsteriskApplier(manager::AmiTimes times = {}) : times_(times) {}

    Task<std::optional<std::string>> apply_routing(AppState& state) override;
    Task<std::optional<std::string>> reload_registrations(AppState& state) override;
    Task<void> end_ringing(AppState& state, std::string extension) override;

private:
    manager::AmiTimes times_;
    ApplyMemory memory_;
    SharedRuns applies_;
    SharedRuns registration_reloads_;
};

}  // namespace quolix::asterisk
