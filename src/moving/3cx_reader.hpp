#pragma once
// The 3CX reader: a 3CX configuration document, taken out of a backup or uploaded on its own,
// read into the plan of a move. It guards the text, finds the tenant, gathers what every section
// reads and runs the sections in a fixed order. Pure: it touches no database and no file.

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

// The plan of the configuration. `member_names` are the backup's members in the zip's order
// (empty for a document uploaded alone); `year` is the year the days off are read for. Refused,
// with an English sentence, only when the text nests too deep, is not XML, is not a 3CX
// configuration or holds no tenant; whatever a section cannot carry over becomes a note.
Result<Plan> read_3cx_configuration(std::string text, const std::vector<std::string>& member_names,
                                    std::int32_t year);

// The current year in UTC by the system clock (1970 when the clock stands before it).
std::int32_t current_year();

}  // namespace quolix::moving
