#include "asterisk/apply_routing.hpp"

#include <exception>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "asterisk/config_set.hpp"
#include "asterisk/dial_patterns.hpp"
#include "asterisk/dialplan_login.hpp"
#include "asterisk/routing_data.hpp"
#include "core/db_route.hpp"
#include "core/env.hpp"
#include "core/log.hpp"
#include "manager/manager_link.hpp"

namespace quolix::asterisk {
namespace {

// Two applies of this process at the same moment write their sets one after the other, so each
// file, and the set as a whole, ends as one rendering. Held only while writing: the load before
// and the reload after run side by side.
std::mutex file_writes;

// Without an active trunk nothing can be called outside, so there is nothing to warn of.
void warn_of_uncarried_emergency_numbers(const RoutingTables& tables) {
    if (!tables.trunk) return;
    auto uncarried = find_uncarried_numbers(std::span<const std::string_view>(emergency_numbers), tables);
    if (uncarried.empty()) return;
    print_err(fmt::format("WARNING   no outbound route carries {}: this installation cannot call them",
                          fmt::join(uncarried, ", ")));
}

// The dial plan's text of the last apply, kept for its memory: the next apply renders into it
// rather than into megabytes freshly taken from the system, whose every page would fault in as it
// is first written, at some cost on a busy machine. It holds the largest dial plan rendered yet.
std::mutex kept_room_mutex;
std::string kept_room;

std::string take_room() {
    std::lock_guard lock(kept_room_mutex);
    return std::exchange(kept_room, {});
}

void keep_room(std::vector<ConfigFile>& files) {
    for (ConfigFile& file : files) {
        if (file.name != "extensions.conf") continue;
        std::lock_guard lock(kept_room_mutex);
        if (file.text.capacity() > kept_room.capacity()) kept_room = std::move(file.text);
        return;
    }
}

std::optional<std::string> write_files(const std::string& directory, const std::vector<ConfigFile>& files) {
    std::lock_guard lock(file_writes);
    auto failed = write_config_set(directory, files);
    if (!failed) return std::nullopt;
    if (!failed->file) return fmt::format("{}: {}", directory, failed->error);
    return fmt::format("writing {}: {}", *failed->file, failed->error);
}

}  // namespace

Task<std::optional<std::string>> write_and_reload(std::string directory, std::vector<ConfigFile> files, AmiLogin login,
                                                  manager::AmiTimes times) {
    auto failed = co_await run_blocking([&directory, &files] {
        auto written = write_files(directory, files);
        keep_room(files);
        return written;
    });
    if (failed) co_return failed;
    Status reloaded = co_await manager::ManagerLink(std::move(login), times).reload_modules(applied_modules);
    if (!reloaded) co_return reloaded.error().text();
    co_return std::nullopt;
}

Task<std::optional<std::string>> apply_asterisk_config(AppState& state, manager::AmiTimes times) {
    DialPlan environment = empty_dial_plan(read_asterisk_db(), state.dialplan_secret, is_standby());
    std::optional<Result<DialPlan>> loaded;
    if (state.db) {
        loaded.emplace(co_await load_dial_plan(*state.db, std::move(environment)));
    } else {
        loaded.emplace(co_await load_dial_plan(std::move(environment)));
    }
    // A plan without the database's rows would take every number off the telephone.
    if (!*loaded) co_return std::string(unanswered_apply_reason);

    warn_of_uncarried_emergency_numbers((*loaded)->tables);
    // A large office's dial plan takes a while to write out: not on the async workers.
    const DialPlan& plan = **loaded;
    std::vector<ConfigFile> files =
        co_await run_blocking([&plan] { return render_asterisk_config(plan, take_room()); });
    try {
        co_return co_await write_and_reload(state.asterisk_config, std::move(files), state.ami, times);
    } catch (const std::exception& e) {
        co_return std::string(e.what());
    }
}

Task<std::optional<std::string>> apply_routing(AppState& state, manager::AmiTimes times) {
    std::optional<std::string> why = co_await apply_asterisk_config(state, times);
    if (why) {
        print_err(fmt::format("LOST      apply  {}", *why));
    } else {
        print_out("applied  the routing is live");
    }
    // The flags first: a wrapper that sees the count move reads how that apply ended.
    state.routing_live.store(!why);
    if (!why) co_await record_dialplan_login(state);
    state.applies.fetch_add(1);
    co_return why;
}

Task<std::optional<std::string>> AsteriskApplier::apply_routing(AppState& state) {
    co_return co_await applies_.run([&state, times = times_] { return asterisk::apply_routing(state, times); });
}

namespace {

Task<std::optional<std::string>> reload_trunk_registrations(AmiLogin login, manager::AmiTimes times) {
    Status reloaded = co_await manager::ManagerLink(std::move(login), times).reload_outbound_registrations();
    if (!reloaded) co_return reloaded.error().text();
    co_return std::nullopt;
}

}  // namespace

Task<std::optional<std::string>> AsteriskApplier::reload_registrations(AppState& state) {
    co_return co_await registration_reloads_.run(
        [&state, times = times_] { return reload_trunk_registrations(state.ami, times); });
}

}  // namespace quolix::asterisk
