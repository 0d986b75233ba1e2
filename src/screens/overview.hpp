#pragma once
// The Overview, the screen an administrator sees first: the first steps with the installation's
// name and https, the head with the version, the tiles, today by the hour, the latest calls beside
// what needs attention, the last seven days, what plugins contribute, and the end of the screen.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/language.hpp"
#include "screens/screen_input.hpp"
#include "screens/sections.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

// Whether the first steps stand on the Overview: always when they are shown on purpose ("hidden"
// stored as anything but "yes"), never when hidden, and otherwise until all five are done.
bool first_steps_shown(const FirstSteps& steps);

// How many of the five first steps are not done yet.
int open_first_steps(const FirstSteps& steps);

// ---- Parts of the Overview, each appending its widgets.

// The First steps section (when there is a person and the steps are shown).
void write_first_steps(const FirstSteps& steps, const FormValues& form, Language language, ScreenText& screen);
// The First steps tile that closes the first grid.
void write_first_steps_tile(const FirstSteps& steps, Language language, ScreenText& screen);
// The end: "Show the first steps again" when they are hidden, or, without a person, the areas to
// change as tiles behind the Wallboard's.
void write_overview_end(const Snapshot& snapshot, Language language, ScreenText& screen);

// The Extensions, Getting out and Business hours tiles.
void write_overview_tiles(const Snapshot& snapshot, Language language, ScreenText& screen);
void write_today_chart(const Snapshot& snapshot, Language language, ScreenText& screen);
void write_lately(const Snapshot& snapshot, Language language, ScreenText& screen);
void write_last_seven_days(const Snapshot& snapshot, Language language, ScreenText& screen);
void write_contributions(const Snapshot& snapshot, Language language, ScreenText& screen);
void write_attention(const ScreenInput& input, Language language, ScreenText& screen);

// One row of the latest calls: when, from, to, who answered (or how it ended), how long they talked.
TableRow history_row(const CallRow& call, Language language);
// The rows of the first `most` calls, in their order.
std::vector<TableRow> history_rows(const std::vector<CallRow>& calls, std::size_t most, Language language);
// Each bucket's `at` in decimal.
std::vector<std::string> format_numbers(const std::vector<ChartRow>& buckets);
// "Mon" … "Sat" for the ISO weekdays 1 to 6; every other number is "Sun"; translated.
std::string day_label(std::int32_t at, Language language);
std::vector<std::string> collect_day_labels(const std::vector<ChartRow>& buckets, Language language);

// A row of what needs attention: title and sentence as they come, the state word translated.
TableRow finding_row(Language language, const std::string& title, const std::string& sentence, const std::string& tone,
                     const std::string& state, const std::optional<std::string>& area);
// The names of the schedules but the one called exactly "Standard", in order.
std::vector<std::string> schedule_names_but_standard(const std::vector<ScheduleRecord>& schedules);

}  // namespace quolix
