#pragma once
// Numbers the old system kept from going out. A route here only carries numbers out and none
// turns one away, so a plan that meets such a rule says loudly, at the top, which numbers will be
// dialled out after the move and over which of its routes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot/move.hpp"

namespace quolix::moving {

struct BlockedNumbers {
    std::string rule;                   // as the notes name it: "outbound rule Sperre"
    std::vector<std::string> prefixes;  // the numbers it named, as the old system wrote them
    std::vector<std::string> patterns;  // the dial patterns those numbers make
    // How many steps the plan had when the rule was met: routes added after it came after it in
    // the old system's order, so the old system never let them carry these numbers.
    std::size_t steps_before = 0;
    // Where the rule stood in the old order, for a reader that meets its routes in another order:
    // then the routes planned at a later position are the ones that never saw these numbers.
    std::optional<std::int64_t> position;
};

// One number a dial pattern matches: each wildcard a 5, a set its first member, "." five more
// digits ("_0900X." gives 090055555).
std::string sample_number(std::string_view pattern);

// One note at the top of the plan's notes per blocking rule, naming its numbers and the routes
// of the plan that will carry them.
void note_blocked_numbers(const std::vector<BlockedNumbers>& blocked, Plan& plan);

}  // namespace quolix::moving
