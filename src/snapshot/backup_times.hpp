#pragma once
// Reading and wording the times of backups and standby pulls: stamps YYYY-MM-DDTHH:MM:SSZ to
// seconds, spans of seconds to words, and whether a standby has stopped pulling. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/language.hpp"

namespace quolix {

// Seconds since 1970 of "YYYY-MM-DDTHH:MM:SS", trimmed, with any number of closing "Z": digits
// only in each of the six numbers, month 1-12, day 1-31, hours to 23, minutes to 59, seconds to
// 60; pieces after the third on either side of the "T" are not looked at. None for anything else.
std::optional<std::int64_t> parse_timestamp(std::string_view text);

// The span in words: "less than a minute", "{minutes} minutes", "{hours} hours" or "{days} days",
// each rounded to the nearest whole unit, translated.
std::string describe_span(std::int64_t seconds, Language language);

// "{span} old" with the span of describe_span, translated.
std::string describe_age(std::int64_t seconds, Language language);

// "{span} ago" with the span of describe_span, translated.
std::string describe_ago(std::int64_t seconds, Language language);

// How a standby stands, in this order of judgement: the live machine did not answer its last
// probe, nothing was pulled, the copy is older than three pulls, or it stands by.
enum class StandbyState { nothing_pulled, standing_by, behind, live_gone };

// The state's words, translated.
std::string describe_standby_state(StandbyState state, Language language);

// What the state is judged from: stamps as stored (any may be empty or unreadable), the pull
// interval in seconds, and the live machine's answer to the last probe (none before the first).
struct StandbyClock {
    std::string_view copy_written_at;  // when the copy held here was written
    std::string_view caught_up_at;     // when this machine last found it holds the newest copy
    std::string_view now;
    std::int64_t pull_every = 0;
    std::optional<bool> live_answered;
};

// A live machine that did not answer is gone, whatever the copy. Otherwise a copy is pulled when
// its time and now can be read; its age counts from the last catch-up when that can be read, else
// from when it was written (never below 0); it is behind when older than three pull intervals
// (10,800 seconds when the interval is not above 0).
StandbyState judge_standby_state(const StandbyClock& clock);

struct PullGap {
    bool stale = false;
    std::int64_t seconds = 0;  // the later time minus the earlier, 0 when negative
    bool operator==(const PullGap&) const = default;
};

// Whether the gap between the two stamps is stale: more than three times the pull interval
// (3600 when not above 0) plus the backup interval (86400 when not above 0). A stamp that cannot
// be read is never stale.
PullGap pull_is_stale(std::string_view earlier, std::string_view later, std::int64_t pull_every,
                      std::int64_t backup_every);

}  // namespace quolix
