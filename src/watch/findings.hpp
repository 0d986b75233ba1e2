#pragma once
// Judging a status summary into what needs attention. Pure: the same summary gives the same
// findings to the watch, the overview screen and the health answer.

#include <optional>
#include <string>
#include <vector>

#include "core/app_state.hpp"
#include "core/language.hpp"
#include "core/status_summary.hpp"
#include "snapshot/attention.hpp"

namespace quolix {

// How fresh the copy on a standby machine is.
enum class CopyJudgement {
    unconfirmed,  // the newest copy's time, or the current time, cannot be read
    fresh,
    behind,       // older than three pulls
    live_silent,  // the live machine did not answer its last probe
};

// The findings of the summary in the language: database alone when it refuses; otherwise
// Asterisk's database, Asterisk, phones, trunks, queues, quiet, backup, standby, disk and
// certificate, those of tone "live" first, each group in that order.
std::vector<Finding> list_findings(const StatusSummary& summary, Language language);

CopyJudgement judge_standby_copy(const StandbyFacts& standby);

// The backup finding's sentence, or none when the backup reaches its destination or none is set.
std::optional<std::string> describe_backup_reach(const BackupFacts& backup, Language language);

// True when the watch's latest summary, judged on a copy, needs attention.
bool needs_attention(const AppState& state);

// The findings for the screens: the watch's latest summary, copied and judged.
class KeptFindings final : public FindingsSource {
public:
    std::vector<Finding> list_findings(const AppState& state, Language language) override;
};

}  // namespace quolix
