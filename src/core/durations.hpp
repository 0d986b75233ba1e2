#pragma once
// Lengths of time as every text of the system shows a wait, a talk or a ring: reports, mails and
// screens alike.

#include <cstdint>
#include <string>

namespace quolix {

// Seconds as every text shows a wait or a length: "{}s" under a minute (negative numbers
// included), else whole minutes, a colon and two-digit seconds; never hours.
std::string format_duration(std::int64_t seconds);

// Milliseconds as format_duration shows them, the part of a second dropped (59,999 ms read 59s).
std::string format_duration_ms(std::int64_t milliseconds);

}  // namespace quolix
