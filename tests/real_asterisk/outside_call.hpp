#pragma once
// Calls from outside without a provider: a local channel into the inbound context, as a trunk
// hands a call to the dial plan, whose other end waits. The case waits for them to end before it
// ends, so that no call of its own is counted by the next.

#include <string>

#include <fmt/format.h>

#include "real_asterisk/office.hpp"

namespace quolix::testing::real {

// A call from outside to `number`.
inline void call_in(Office& office, const std::string& number) {
    office.rx(fmt::format("channel originate Local/{}@quolix-inbound application Wait 30", number));
}

// Whether every channel has gone and every call is written down as ended, within `limit`.
inline bool calls_ended(Office& office, std::chrono::milliseconds limit = 40s) {
    return poll_until(
        [&] {
            return office.rx("core show channels count").find("0 active channels") != std::string::npos &&
                   office.query("SELECT count(*) FROM calls WHERE ended_at IS NULL") == "0";
        },
        limit);
}

}  // namespace quolix::testing::real
