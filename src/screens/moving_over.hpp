#pragma once
// The Moving over area: the uploads of an old system's configuration, the plan read from one
// before anything changes, and the report of carrying it over, chosen by the pending move.

#include <optional>
#include <string>
#include <vector>

#include "core/language.hpp"
#include "screens/screen_input.hpp"
#include "snapshot/move.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

void write_moving_over(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                       Language language, ScreenText& screen);

// The plan's recordings that the move carries, in plan order: the recording, where it lies on the
// old machine, "Recordings", and whether it comes in the backup or was given here; tone "ready".
std::vector<TableRow> move_recording_rows(const Move& move, Language language);

}  // namespace quolix
