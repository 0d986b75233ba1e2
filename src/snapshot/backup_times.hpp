#pragma once
// Reading and wording the times of backups and standby pulls: stamps YYYY-MM-DDTHH:MM:SSZ to
// seconds, spans of seconds to words, and whether a standby has stopped pulling. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/language.hpp"

namespace quolix {

// Seconds since 1970 of "YYYY-MM-DDTHH:MM:SS" with an optional closing "Z": digits only in each
// of the six numbers, month 1-12, day 1-31, hours to 23, minutes to 59, seconds to 60. None for
// anything else.
std::optional<std::int64_t> parse_timestamp(std::string_view text);

// The span in words: "less than a minute", "{minutes} minutes", "{hours} hours" or "{days} days",
// each rounded to the nearest whole unit, translated.
std::string describe_span(std::int64_t seconds, Language language);

// "{span} old" with the span of describe_span, translated.
std::string describe_age(std::int64_t seconds, Language language);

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
