#pragma once
// The one filter of every call list, count and download: a period, an outcome, a free text and a
// queue, read from a flat argument map and turned into one SQL condition over calls (alias c)
// whose free text and queue reach the database only as bound parameters.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quolix {

// A flat argument map: the texts of a request's arguments by name.
using ArgumentMap = std::map<std::string, std::string>;

// The periods and the outcomes a filter takes by name; every door refuses any other word.
inline constexpr std::string_view calls_since_words[] = {"today", "7", "30", "all"};
inline constexpr std::string_view calls_only_words[] = {"all", "answered", "missed", "abandoned", "recorded"};

struct CallsFilter {
    std::string filter;        // free text; empty for none
    std::string queue;         // a queue's number; empty for every call
    std::string since = "7";   // "today", "7", "30", "all", "yesterday" or "week"
    std::string only = "all";  // "all", "answered", "missed", "abandoned" or "recorded"
    bool operator==(const CallsFilter&) const = default;
};

struct CallsCondition {
    std::string condition;            // over calls as c, with $1 and $2 where params go
    std::vector<std::string> params;  // bound as texts, $1 first
    bool operator==(const CallsCondition&) const = default;
};

// The filter of the keys calls_since, calls_only, calls_filter and calls_queue, each trimmed;
// a period or outcome it does not know reads as "7" or "all". Never fails.
CallsFilter read_calls_filter(const ArgumentMap& arguments);

// The query keys since, only, queue and filter of a download copied, untrimmed, under the
// argument keys; every other key is left behind.
ArgumentMap rename_calls_query(const ArgumentMap& query);

// The condition: the period, the outcome, the free text (as "%text%" against the caller, the
// number dialled, the answering extension and the caller's phone-book name) and the queue,
// joined by " AND ". Touches no database.
CallsCondition build_calls_condition(const CallsFilter& filter);

}  // namespace quolix
