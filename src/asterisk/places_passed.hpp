#pragma once
// Ways that lead a call round in a circle. A ring group or queue sends the calls nobody took on,
// and a menu sends those of a caller who pressed nothing or a key it does not have; rows that no
// write's check saw (an older system's, a restore's) can lead these ways back to where the call
// was. The call keeps the groups, queues and menus it passed on such ways in QUOLIX_PATH, and one
// that comes to a place it passed again goes the closed way instead of going round until its
// caller hangs up.
//
// Only the dial plan's own ways count: each marks the call (QUOLIX_WAY) just before it jumps to
// the next group, queue or menu, and the place's first step takes the mark away again. A call that
// comes in any other way was sent there by somebody's choice and starts the path afresh: a call
// from outside or from a handset, a key the caller presses in a menu, and whatever a person does
// with the call (a transfer from a phone enters as a handset's call, a Redirect over the Manager
// lands where the person points it). So the dial plan ends just the circles the writes' own check
// refuses, and the path is read and written only by the channel that runs the dial plan: whatever
// Asterisk does to the channels around it (an attended transfer that moves the caller into
// another line's place) never hands the path to another channel.
//
// The path is a shared variable of the channel (SHARED(QUOLIX_PATH)).

#include <string>
#include <string_view>

namespace quolix::asterisk {

// The step, in a group's, queue's or menu's number in [quolix-dial], that notes the place, or
// sends a call that passed it already the closed way.
std::string write_pass_step(std::string_view number);

// The steps of one of the dial plan's own ways on to `number` (a group's or queue's way for calls
// nobody took, a menu's for a caller who pressed nothing or a wrong key): the mark, when `passes`
// (the number is a ring group, queue or menu, whose pass takes it), then the jump. Each written
// as " same => n,…" lines.
std::string write_way_on(std::string_view number, bool passes);

// The fixed routine [quolix-pass] the step calls.
std::string write_pass_routine();

}  // namespace quolix::asterisk
