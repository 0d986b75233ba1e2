#pragma once
// A number of seconds as another system's export writes it: "90", "+20", "90 s", "2 min". The
// readers pass what it gives on as the step's argument, and the fitting of a plan's values
// reads it as the action will: a whole number is fitted to what the action takes, anything else
// comes over as the action's usual value, each with a note naming what was written.

#include <string>
#include <string_view>

namespace quolix::moving {

// The seconds the text says, in plain decimal, where it is a whole number of seconds or minutes
// ("2 min" gives "120"); otherwise the text trimmed, as written ("-5", "1.5", "zwei Minuten"),
// for the fitting to judge and note. Never its digits picked out of something else.
std::string seconds_as_written(std::string_view text);

}  // namespace quolix::moving
