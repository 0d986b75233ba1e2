#pragma once
// The What is kept area: how long each kind of record stays, where the backup goes and how fresh
// it is, and how the standby side stands.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/language.hpp"
#include "screens/screen_input.hpp"
#include "snapshot/backup_times.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

void write_keeping(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                   Language language, ScreenText& screen);

// The date part of a stamp: the text before its first "T" (the whole text without one); the
// translated "not yet" when that is empty.
std::string stamp_day(std::string_view stamp, Language language);

// One row per retention entry, in order: the subject as stored, the days in words, what happens
// to older records; "ringing" for calls kept 1 to 7 days, too few for the quiet check.
std::vector<TableRow> retention_rows(const std::vector<RetentionRecord>& retention, Language language);

// The state of this machine as a standby, judged from the snapshot's standby facts.
StandbyState standby_state_of(const StandbyStatus& standby);

}  // namespace quolix
