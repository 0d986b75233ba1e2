#pragma once
// Small facts several subsystems share: the watch's latest summary, what a finding of the watch
// holds and where the screens get the findings, and a text of addresses split into a list.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.hpp"
#include "core/language.hpp"

namespace quolix {

// An owned copy of the watch's latest summary, taken under its lock and judged after it is let go.
StatusSummary copy_watch_memory(const AppState& state);

// One thing that needs attention, as the watch judged it: its texts already in the reader's language.
struct Finding {
    std::string key;    // "database", "trunk:{name}", "queue:{number}", ...
    std::string title;
    std::string sentence;
    std::string state;  // a short word such as "refusing" or "none registered"
    std::optional<std::string> area;  // the key of the area that shows it
    std::string tone;   // "live" or "ringing"
    bool operator==(const Finding&) const = default;
};

// The findings of the watch's latest summary, in their fixed order, for the screens. The watch
// judges them; tests put fakes here.
class FindingsSource {
public:
    virtual ~FindingsSource() = default;
    virtual std::vector<Finding> list_findings(const AppState& state, Language language) = 0;
};

// The text split at every comma and semicolon, each piece trimmed, empty pieces dropped.
std::vector<std::string> split_addresses(std::string_view text);

}  // namespace quolix
