#pragma once
// What the dial plan does with a call that nobody in a ring group or queue took, in the words of
// a plan's notes, so that a note on where the old box sent such a call says where it goes now.

#include <optional>
#include <string>
#include <string_view>

namespace quolix::moving {

// "here ..." for a group or queue whose first member is `first_member` (none: nobody in it).
std::string unanswered_here(const std::optional<std::string>& first_member);

}  // namespace quolix::moving
