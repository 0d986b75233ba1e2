#pragma once
// The 3CX reader: a 3CX configuration document, taken out of a backup or uploaded on its own,
// read into the plan of a move. It guards the text, finds the tenant, gathers what every section
// reads and runs the sections in a fixed order. Pure: it touches no database and no file.

#include <chrono>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

// The plan of the configuration. `member_names` are the backup's members in the zip's order
// (empty for a document uploaded alone); `today` is the day the days off are read on. Refused,
// with an English sentence, only when the text nests too deep, is not XML, is not a 3CX
// configuration or holds no tenant; whatever a section cannot carry over becomes a note.
Result<Plan> read_3cx_configuration(std::string text, const std::vector<std::string>& member_names,
                                    std::chrono::year_month_day today);

// Today in UTC by the system clock (1 January 1970 when the clock stands before it).
std::chrono::year_month_day current_day();

}  // namespace quolix::moving
