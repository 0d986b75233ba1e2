#include "asterisk/apply_routing.hpp"

#include <algorithm>
#include <exception>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "asterisk/config_set.hpp"
#include "asterisk/dial_patterns.hpp"
#include "asterisk/dialplan_login.hpp"
#include "asterisk/ended_ringing.hpp"
#include "asterisk/routing_data.hpp"
#include "core/db_route.hpp"
#include "core/env.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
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

// What writing one apply's set came to: the files written, and the failure that stopped it.
struct WrittenSet {
    std::vector<std::string> written;
    std::optional<std::string> failure;
};

WrittenSet write_files(const std::string& directory, const std::vector<ConfigFile>& files) {
    std::lock_guard lock(file_writes);
    WrittenSet out;
    auto failed = write_config_set(
        directory, files, [&out](const ConfigFile& file) { out.written.push_back(file.name); }, Rewrite::changed_files);
    if (!failed) return out;
    out.failure = failed->file ? fmt::format("writing {}: {}", *failed->file, failed->error)
                               : fmt::format("{}: {}", directory, failed->error);
    return out;
}

// The modules to reload, in reload order: those that did not take up what `stale` names, and
// those whose files were written again though their bytes were what they took up (someone else
// had changed them, and what Asterisk runs on is not known).
std::vector<std::string> modules_to_reload(const std::vector<std::string>& stale, const std::vector<std::string>& written) {
    const std::vector<std::string> rewritten = modules_reading(written);
    std::vector<std::string> out;
    for (const auto& module : reloaded_modules()) {
        const auto named = [&](const std::vector<std::string>& list) {
            return std::find(list.begin(), list.end(), module.name) != list.end();
        };
        if (named(stale) || named(rewritten)) out.emplace_back(module.name);
    }
    return out;
}

// Extensions added at once beyond this many are followed by a reload of the SIP module rather
// than one by one: a move brings hundreds, and each takes Asterisk a look into the database.
constexpr std::size_t most_followed_one_by_one = 50;

// The module that follows extensions.
std::string_view following_module() {
    for (const auto& module : reloaded_modules()) {
        if (module.follows_extensions) return module.name;
    }
    return {};
}

// How the SIP module comes to follow the extensions added since it last took them up: each one
// synchronised on its own before the other reloads, which takes Asterisk a moment where a reload
// of the module takes seconds in a large office; nothing when the module is reloaded anyway,
// since the reload follows every extension. Many at once are left to a reload, added to
// `modules`.
manager::EndpointsToFollow endpoints_to_follow(const TakenUp& taken, const RenderedModules& rendered,
                                               std::vector<std::string>& modules) {
    const std::string_view module = following_module();
    if (module.empty() || std::find(modules.begin(), modules.end(), module) != modules.end()) return {};
    std::vector<std::string> unfollowed = taken.unfollowed(rendered);
    if (unfollowed.size() > most_followed_one_by_one) {
        modules.emplace_back(module);
        const auto place = [](const std::string& name) {
            const auto& order = reloaded_modules();
            return std::find_if(order.begin(), order.end(), [&](const ReloadedModule& m) { return m.name == name; }) -
                   order.begin();
        };
        std::stable_sort(modules.begin(), modules.end(),
                         [&](const std::string& a, const std::string& b) { return place(a) < place(b); });
        return {};
    }
    return {.extensions = std::move(unfollowed), .instead = std::string(module)};
}

// An extension Asterisk would not synchronise is followed by a reload of the SIP module: live,
// but seconds later in a large office, and every extension added after it costs the same. Said
// with what to do about an account that may not ask; whether the reload happened is said too (the
// apply's own line says why it did not).
void warn_of_reload_instead(const std::string& why, const std::string& user, bool reloaded) {
    std::string advice;
    if (why.find("Permission denied") != std::string::npos) {
        advice = fmt::format(
            " Give the manager user {} the write permission \"command\" in manager.conf (quolix writes it so) and "
            "run asterisk -rx 'manager reload'.",
            escape_control_characters(user));
    }
    print_err(fmt::format("WARNING   {}, so the SIP module {}.{}", why,
                          reloaded ? "was reloaded instead, which takes seconds in a large office"
                                   : "was to be reloaded instead, and was not",
                          advice));
}

// What the modules took up as the settings keep it, taken once by the first apply of a process.
// One the settings do not hold, or cannot give, leaves every module to be reloaded, as before.
Task<void> restore_taken_up(DbClient& db, ApplyMemory& memory) {
    const std::optional<std::string> kept = co_await read_setting(db, taken_up_setting);
    if (kept) {
        memory.taken.take_text(*kept);
        memory.written = *kept;
    }
    memory.restored = true;
}

// Writes down what the modules took up when it changed, forgetting included: a module not known to
// have its files is reloaded by the first apply of the next process too. A note that cannot be
// written costs that process's first apply reloads it could have spared, and is said.
Task<void> write_down_taken_up(DbClient& db, ApplyMemory& memory) {
    std::string now = memory.taken.to_text();
    if (now == memory.written) co_return;
    if (Status kept = co_await write_setting(db, taken_up_setting, now); !kept) {
        print_err(fmt::format("WARNING   could not note what Asterisk took up, so the next start reloads its "
                              "modules again: {}",
                              kept.error().text()));
        co_return;
    }
    memory.written = std::move(now);
}

}  // namespace

std::vector<ConfigFile> render_into_kept_room(const DialPlan& plan) { return render_asterisk_config(plan, take_room()); }

Task<std::optional<std::string>> write_and_reload(std::string directory, std::vector<ConfigFile> files,
                                                  RenderedModules rendered, AmiLogin login, ApplyMemory& memory,
                                                  manager::AmiTimes times) {
    // A module whose files are about to change is not known to have them until it reloads.
    const std::vector<std::string> stale = memory.taken.stale(rendered);
    for (const auto& module : stale) memory.taken.forget(module);
    WrittenSet written = co_await run_blocking([&directory, &files] {
        WrittenSet out = write_files(directory, files);
        keep_room(files);
        return out;
    });
    for (const auto& module : modules_reading(written.written)) memory.taken.forget(module);
    if (written.failure) co_return written.failure;

    std::vector<std::string> modules = modules_to_reload(stale, written.written);
    manager::EndpointsToFollow follow = endpoints_to_follow(memory.taken, rendered, modules);
    const std::string user = login.username;
    manager::ReloadReport reloaded = co_await manager::ManagerLink(std::move(login), times)
                                         .reload_each(std::move(modules), &memory.reloads, std::move(follow));
    for (const auto& module : reloaded.confirmed) memory.taken.took(module, rendered);
    memory.taken.follow(reloaded.followed);
    if (reloaded.not_followed) {
        const bool instead = std::find(reloaded.confirmed.begin(), reloaded.confirmed.end(), following_module()) !=
                             reloaded.confirmed.end();
        warn_of_reload_instead(*reloaded.not_followed, user, instead);
    }
    if (reloaded.failure) co_return reloaded.failure->text();
    co_return std::nullopt;
}

Task<std::optional<std::string>> apply_asterisk_config(AppState& state, ApplyMemory& memory, manager::AmiTimes times) {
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
    // A large office's dial plan takes a while to write out and to digest: not on the async workers.
    const DialPlan& plan = **loaded;
    std::vector<ConfigFile> files;
    RenderedModules rendered;
    std::optional<std::string> why;
    try {
        co_await run_blocking([&plan, &files, &rendered] {
            files = render_into_kept_room(plan);
            // A machine that stands by points its SIP module at no endpoint: there is none to follow.
            rendered = digest_modules(files, plan.standby ? std::span<const DialEndpoint>() : plan.endpoints);
        });
        if (state.db && !memory.restored) co_await restore_taken_up(*state.db, memory);
        why = co_await write_and_reload(state.asterisk_config, std::move(files), std::move(rendered), state.ami,
                                        memory, times);
    } catch (const std::exception& e) {
        why = std::string(e.what());
    }
    if (state.db) co_await write_down_taken_up(*state.db, memory);
    co_return why;
}

Task<std::optional<std::string>> apply_routing(AppState& state, ApplyMemory& memory, manager::AmiTimes times) {
    std::optional<std::string> why = co_await apply_asterisk_config(state, memory, times);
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
    co_return co_await applies_.run(
        [&state, &memory = memory_, times = times_] { return asterisk::apply_routing(state, memory, times); });
}

namespace {

Task<std::optional<std::string>> reload_trunk_registrations(AmiLogin login, manager::AmiTimes times,
                                                           manager::ReloadHistory& history) {
    Status reloaded = co_await manager::ManagerLink(std::move(login), times).reload_outbound_registrations(&history);
    if (!reloaded) co_return reloaded.error().text();
    co_return std::nullopt;
}

}  // namespace

Task<std::optional<std::string>> AsteriskApplier::reload_registrations(AppState& state) {
    co_return co_await registration_reloads_.run(
        [&state, &history = memory_.reloads, times = times_] { return reload_trunk_registrations(state.ami, times, history); });
}

Task<void> AsteriskApplier::end_ringing(AppState& state, std::string extension) {
    co_await end_ringing_of(state.ami, extension, times_);
}

}  // namespace quolix::asterisk
