#pragma once
// Where a 3CX destination sends a call, said in this system's terms: the number of a thing the
// plan creates, or a clause saying why it cannot be carried over. And the routes a 3CX thing kept
// of its own for other hours, which here the schedule of the number called decides.

#include <string>
#include <string_view>
#include <utility>

#include "moving/3cx_lookups.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

// The number to route to, or (when `target` is empty) the clause for the caller's note: it begins
// with "it" and has no full stop.
struct Destination {
    std::string target;
    std::string clause;
    bool operator==(const Destination&) const = default;
};

// The type (exactly as written, case counts) and number of a destination. A "Extension",
// "RingGroup", "Queue" or "IVR" leads to its number only when `known_numbers` holds it.
Destination destination_target(const NumberSet& known_numbers, std::string_view type, std::string_view number);

// The destination that an element of a line's rule holds: its `To` text is the type, the `DN` of
// its first `Internal` child (else its `External` text) the number. A missing element points
// nowhere.
Destination destination_element_target(const NumberSet& known_numbers, XmlElement destination);

// The word for a destination's type in a note: "extension", "ring group", "queue" or "menu" for
// the things that ring here, any other type exactly as written.
std::string_view destination_word(std::string_view type);

// A destination written as one text: the type before the first ".", the number up to the next.
std::pair<std::string_view, std::string_view> split_destination(std::string_view text);

// One note for each of the element's routes outside the hours, on days off and in breaks that
// leads somewhere; `description` names the thing ("extension 101").
void note_own_routes(XmlElement element, std::string_view description, Plan& plan);

}  // namespace quolix::moving
