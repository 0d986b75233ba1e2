#pragma once
// Where a caller goes whom nobody in a ring group answered, or whom a queue took nobody for.

#include <string>
#include <string_view>

namespace quolix::asterisk {

// The [quolix-unanswered] context. A call the schedule sent in as closed (QUOLIX_CLOSED) hears the
// closed announcement; any other never hears that the office is closed: the mailbox named by
// QUOLIX_MAILBOX takes it when `voicemail` is "all", else the caller hears that nobody is free,
// and goodbye.
std::string write_unanswered_context(std::string_view voicemail);

}  // namespace quolix::asterisk
