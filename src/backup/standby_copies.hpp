#pragma once
// What a standby says about the copies it follows: where it asks whether the live machine is
// still there, and which copy a takeover would start from, in words. Pure but for the process
// environment that live_health_url reads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/language.hpp"
#include "core/result.hpp"

namespace quolix {

// The address the standby probes: QUOLIX_STANDBY_LIVE from the process environment (trimmed; an
// unset or non-text value counts as empty) as the whole URL when it holds "://", else as the host
// of "https://{}/api/v1/health"; when it is empty, the live machine's name is that host.
std::string live_health_url(std::string_view live_machine);

// The newest copy a takeover would load: its name (trimmed), when its name says it was written,
// and how old that is (never negative), both none when unknown.
struct NewestCopy {
    std::string name;
    std::optional<std::string> written;
    std::optional<std::int64_t> age;
    bool operator==(const NewestCopy&) const = default;
};

// The copy of the name at the stamp `now`, or, without a name (or a blank one), the translated
// sentence that there is nothing to take over from, naming the places `looked` at.
Result<NewestCopy> newest_copy(const std::optional<std::string>& name, std::string_view now, std::string_view looked,
                               Language language);

// "The newest copy is {old}, written {written}." with its age, else the sentence that its name
// does not say when it was written; translated.
std::string describe_newest_copy(const NewestCopy& copy, Language language);

}  // namespace quolix
