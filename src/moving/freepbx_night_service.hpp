#pragma once
// A FreePBX schedule whose closed branch goes on to a night service: a time condition whose hours
// run over midnight (a night porter from 22:30 to 06:30, say). A number here keeps one schedule,
// so when the night's hours cover all the time the schedule is closed, the night's target is the
// schedule's closed target; otherwise the note says which hours lose their calls.

#include <optional>
#include <string>
#include <string_view>

#include "moving/freepbx_context.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

// The schedule's hours as the plan carries them: open from `from` until `to` on `days`.
struct CarriedHours {
    std::string_view from;
    std::string_view to;
    std::string_view days;  // "mon-fri", "mon-sat" or "mon-sun"
};

// The closed target when `falsegoto` goes on to a night service that covers every closed minute
// (with a note), none otherwise; when it goes on to a night service that leaves some of that time
// uncovered, a note names the hours whose calls no longer reach the night's target.
std::optional<std::string> night_service_target(const DumpContext& context, std::string_view falsegoto,
                                                const std::string& schedule, const CarriedHours& hours, Plan& plan);

}  // namespace quolix::moving
