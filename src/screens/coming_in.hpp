#pragma once
// The Coming in area: the incoming numbers and where each rings, the days off, the recordings and
// what plays each, and the three sheets that add a number, a day off and a recording.

#include <string>
#include <string_view>
#include <vector>

#include "core/language.hpp"
#include "snapshot/snapshot.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

// One row per incoming number: number, target, schedule, announcement, state; each opens its number.
std::vector<TableRow> number_rows(const std::vector<InboundRecord>& inbound, Language language);

// One row per day off: name, the day in words, announcement, state; each opens its day off.
std::vector<TableRow> holiday_rows(const std::vector<HolidayRecord>& holidays, Language language);

// What plays the sound: the schedules, days off, numbers and menus that name it, then the call
// back when its announcement is this sound.
std::vector<std::string> played_by(const Snapshot& snapshot, std::string_view reference, Language language);

// One row per sound: name, reference, what plays it. The rows open nothing.
std::vector<TableRow> recording_rows(const std::vector<SoundFile>& sounds, const Snapshot& snapshot, Language language);

}  // namespace quolix
