#pragma once
// The longest times a ring group and a queue take, in one place: the actions' checks enforce them,
// and the API description and the screens state them. Asterisk takes any whole number there; past
// these it is a number typed wrong, not a time anybody means, and it would be written into the
// dial plan as it stands.

#include <cstdint>

namespace quolix {

// How long a ring group's phones ring at most.
inline constexpr std::int32_t longest_ringing = 600;
// How long a queue holds a caller at most, the longest interval between its announcements and the
// longest service level it is judged by.
inline constexpr std::int32_t longest_queue_seconds = 3600;

}  // namespace quolix
