// "sweep": one retention sweep from the machine's console, with the service's directories.

#include "backup/retention.hpp"
#include "core/env.hpp"
#include "core/language.hpp"
#include "core/log.hpp"
#include "verbs/verb_database.hpp"
#include "verbs/verbs.hpp"

namespace quolix {

Task<Status> run_sweep() {
    auto db = co_await open_verb_database();
    if (!db) co_return db.error();
    const BackupSources sources = read_backup_sources();
    Result<SweepCounts> swept = co_await sweep_retention(**db, sources.recordings, sources.voicemail);
    if (!swept) co_return swept.error();
    const auto count = [](std::uint64_t n) { return std::to_string(n); };
    print_out(say(verb_language(),
                  "swept {sessions} sessions, {pairings} pairings, {calls} calls, {recordings} recordings, {plugins} "
                  "plugins, {messages} messages",
                  {{"sessions", count(swept->sessions)},
                   {"pairings", count(swept->pairings)},
                   {"calls", count(swept->calls)},
                   {"recordings", count(swept->recordings)},
                   {"plugins", count(swept->plugins)},
                   {"messages", count(swept->messages)}}));
    co_return Ok{};
}

}  // namespace quolix
