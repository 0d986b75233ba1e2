#pragma once
// Ways that lead a call round in a circle. A ring group or queue sends the calls nobody took on,
// and a menu sends those of a caller who pressed nothing or a key it does not have; rows that no
// write's check saw (an older system's, a restore's) can lead these ways back to where the call
// was. The call keeps the groups, queues and menus it passed in QUOLIX_PATH, and one that comes
// to a place it passed again goes the closed way instead of going round until its caller hangs
// up. A way a person chose is no circle: a key the caller presses in a menu, and whatever the
// person who answered does with the call (a transfer, a Redirect over the Manager), start the
// path afresh. So the dial plan ends just the circles the writes' own check refuses.
//
// The path is a shared variable of the caller's channel (SHARED(QUOLIX_PATH)): the phone that
// answers runs [quolix-answered] on its own channel, and clears the caller's path from there.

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

// Dial's option that runs [quolix-answered] on the phone that answers, naming the caller's
// channel: "U(quolix-answered^…)".
std::string answered_dial_option();

// Queue's argument that does the same on the agent's phone: "\"quolix-answered,…\"".
std::string answered_queue_gosub();

// The fixed routine [quolix-answered]: ARG1 the unique id of the channel a person answered.
std::string write_answered_routine();

}  // namespace quolix::asterisk
