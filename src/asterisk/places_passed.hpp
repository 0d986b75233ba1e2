#pragma once
// Ways that lead a call round in a circle. A ring group or queue sends the calls nobody took on,
// and a menu sends those of a caller who pressed nothing or a key it does not have; rows that no
// write's check saw (an older system's, a restore's) can lead these ways back to where the call
// was. The call keeps the groups, queues and menus it passed in QUOLIX_PATH, and one that comes
// to a place it passed again goes the closed way instead of going round until its caller hangs
// up. A key the caller presses in a menu is a way chosen by a person, not a circle: the path
// starts afresh there. So the dial plan ends just the circles the writes' own check refuses.

#include <string>
#include <string_view>

namespace quolix::asterisk {

// The step, in a group's, queue's or menu's number in [quolix-dial], that notes the place, or
// sends a call that passed it already the closed way.
std::string write_pass_step(std::string_view number);

// The step of a menu's key before it goes on to the key's target: the caller chose the way.
std::string write_chosen_step();

// The fixed routine [quolix-pass] the step calls.
std::string write_pass_routine();

}  // namespace quolix::asterisk
