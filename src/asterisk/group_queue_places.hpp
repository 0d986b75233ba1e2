#pragma once
// Ring groups and queues in the dial plan. A group's or queue's number in [quolix-dial] goes on
// to its own steps in [quolix-group] or [quolix-queue], which ring or queue its members through
// one fixed routine ([quolix-ring], [quolix-wait]) and then go its way for calls nobody took.
//
// A caller rings or waits inside the routine, whose steps never change with the office, and
// comes back to the third step of the group's or queue's own steps: whatever the members are
// now, and also when the group or queue was switched off, emptied or removed meanwhile (its steps
// are then a closed path, whose third step is the jump to [quolix-closed]; a removed one keeps
// them for a day). So applying the routing never moves a caller who rings or waits.
//
// A group's or queue's number notes the place the call passed (places_passed.hpp), so that ways
// that lead round in a circle end.

#include <string>
#include <string_view>
#include <vector>

#include "asterisk/routing_data.hpp"
#include "asterisk/unanswered.hpp"

namespace quolix::asterisk {

// The numbers in [quolix-dial]: the jump to the group's or queue's own steps, or the closed path
// of one that is switched off, or has nobody in it and names no way that leads anywhere.
std::string write_group_numbers(const std::vector<DialGroup>& groups, std::string_view closed_announcement,
                                const UnansweredPlaces& places);
std::string write_queue_numbers(const std::vector<DialQueue>& queues, std::string_view closed_announcement,
                                const UnansweredPlaces& places);

// The [quolix-group] and [quolix-queue] contexts: every group's and queue's own steps, and the
// closed paths of those removed lately (`leaving`) that no group or queue has again.
std::string write_group_context(const std::vector<DialGroup>& groups, const std::vector<std::string>& leaving,
                                std::string_view closed_announcement, const UnansweredPlaces& places);
std::string write_queue_context(const std::vector<DialQueue>& queues, const std::vector<std::string>& leaving,
                                std::string_view closed_announcement, const UnansweredPlaces& places);

// The fixed routines [quolix-ring] and [quolix-wait].
std::string write_ring_routine();
std::string write_wait_routine();

}  // namespace quolix::asterisk
