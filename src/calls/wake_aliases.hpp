#pragma once
// The push alias of every extension, kept in wake_aliases. A phone app registers with its alias
// as the "pn-prid" parameter of its contact; once it sleeps its registration expires and the
// contact is gone, so the alias is kept past the contact: without it the phone could never be
// woken again. An alias is only forgotten when the push service says it is retired.
//
// Database failures are never reported here: reads give none, writes are dropped, and the only
// effect is that a wake-up may find no alias.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <pqxx/pqxx>

#include "core/db.hpp"
#include "core/runtime.hpp"

namespace quolix::calls {

// The pause between two passes of the refresh, counted from the end of a pass.
inline constexpr std::chrono::milliseconds wake_alias_refresh_interval{30'000};

// The contact URI of the extension's newest registration (the latest expiration time), as
// ps_contacts holds it; none when there is none or it cannot be read.
std::optional<std::string> read_contact_uri(pqxx::connection& connection, const std::string& extension);
Task<std::optional<std::string>> read_contact_uri(DbClient& db, std::string extension);

// The alias to wake the extension by: the contact's own alias when it carries one (stored, and
// given even when storing failed), else the one stored earlier; none when neither exists.
Task<std::optional<std::string>> store_wake_alias(DbClient& db, std::string extension,
                                                  std::optional<std::string> contact);

// Removes the extension's stored alias and says so on standard output.
Task<void> forget_wake_alias(DbClient& db, std::string extension);

// One pass of the refresh: every registered contact whose URI holds "pn-prid=" (in lower case,
// as Asterisk's phones write it) stores its alias for its extension. Never deletes.
void refresh_wake_aliases_once(pqxx::connection& connection);

struct AliasRefreshPace {
    std::chrono::milliseconds every = wake_alias_refresh_interval;
    // Passes before the task ends; none runs for ever, as the service does.
    std::optional<std::size_t> passes;
};

// The task: a pass at once, then one after every pause.
Task<void> refresh_wake_aliases(std::shared_ptr<DbClient> db, AliasRefreshPace pace = {});

}  // namespace quolix::calls
