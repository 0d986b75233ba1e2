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
    if (co_await read_setting(*state.db, dialplan_login_setting) == live) state.dialplan_login_live.store(true);
}

}  // namespace quolix::asterisk
