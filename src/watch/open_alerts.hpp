#pragma once
// The watch's memory of what it has told, and the rules that turn one judged pass into alerts: a
// change is told only when two judged passes in a row agree on it, and a check the summary cannot
// judge is never told well again.

#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.hpp"
#include "core/status_summary.hpp"
#include "watch/alert.hpp"

namespace quolix {

// The open alerts stored in watch_open: `said` is the JSON object of check keys to titles and
// `seen` a copy of it. Anything but an object of string members (empty, broken JSON, text after
// the object, another kind of value) gives empty maps.
OpenAlerts read_open_alerts(std::string_view stored);

// The prefixes of the check keys this summary cannot judge: "" (all of them) when the database
// refused or a pulled copy was loading; the call checks, backup and standby pull on a standby;
// the call checks when Asterisk does not answer; else the trunks, disk and certificate where
// their facts are missing.
std::vector<std::string> unjudged_prefixes(const StatusSummary& summary);

// The alerts of one judged pass: findings seen in the last pass too and not yet said, in their
// order, then said checks missing from this pass and the last one (and judged here), by key.
// Replaces `seen` with this pass's findings.
std::vector<Alert> compare_findings(OpenAlerts& open, const std::vector<Finding>& findings,
                                    const std::vector<std::string>& prefixes);

// Notes an alert that was said: a wrong one opens its check with its title, a well-again one
// closes it; a test closes "test", which is never stored.
void note_said_alert(std::map<std::string, std::string>& said, const Alert& alert);

// The said map as compact JSON; empty should writing fail.
std::string open_alerts_json(const std::map<std::string, std::string>& said);

}  // namespace quolix
