#include "asterisk/dialplan_login.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/settings.hpp"

namespace quolix::asterisk {
namespace {

constexpr std::string_view live = "live";

}  // namespace

Task<void> record_dialplan_login(AppState& state) {
    if (state.dialplan_login_live.exchange(true) || !state.db) co_return;
    if (Status kept = co_await write_setting(*state.db, dialplan_login_setting, live); !kept) {
        print_err(fmt::format("WARNING   could not note that the dial plan logs in, so a restart takes the older "
                              "forms of the dial-plan secret again until the next apply: {}",
                              kept.error().text()));
    }
}

Task<void> read_dialplan_login(AppState& state) {
    if (!state.db) co_return;
    const std::optional<std::string> noted = co_await read_setting(*state.db, dialplan_login_setting);
    if (!noted || noted->empty()) co_return;
    // A note this release did not write is a newer release's dial plan: its login is of a form
    // not known here, so no older form is taken either, and the log says what to do.
    state.dialplan_login_live.store(true);
    if (*noted != live) print_err(fmt::format("WARNING   {}", describe_unknown_dialplan_login(*noted)));
}

std::string describe_unknown_dialplan_login(std::string_view noted) {
    return fmt::format("the dial plan Asterisk runs was written by a newer quolix (its login is noted as \"{}\", "
                       "which this one does not know), so its calls back may be refused: wake-ups, caller names, "
                       "recordings on request and call backs then go unanswered. Write Asterisk's files with this "
                       "quolix (quolix config write and the folder of QUOLIX_ASTERISK_CONFIG) and reload Asterisk, or "
                       "run the newer release again",
                       noted);
}

}  // namespace quolix::asterisk
