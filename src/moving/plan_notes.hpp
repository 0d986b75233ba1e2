#pragma once
// How the notes of a plan read to the person who goes through them before carrying it over: a
// note said alike of several things is said once and names them all, and what changes where a
// call goes or what a caller hears comes before what changes no call, and what the export held
// that was not read comes last.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot/move.hpp"

namespace quolix::moving {

// How much a note weighs for the calls of the office, in the order the notes are shown.
enum class NoteWeight { call, quiet, unread };

// One kind of note the readers write of one thing. In `one`, "{s}" stands for the thing and "{=}"
// for words that must be the same for two notes to be said as one; `many` says the same of
// several things, "{s}" standing for them listed. Without `many` the shape only weighs its notes.
struct NoteShape {
    std::string_view one;
    std::string_view many;
    NoteWeight weight = NoteWeight::call;
};

// The kinds of notes that are said once for several things, and those that change no call.
const std::vector<NoteShape>& note_shapes();

// The most things a note said of several names; the rest are counted.
inline constexpr std::size_t most_things_in_a_note = 50;

// Says each group of notes of one shape with the same words once, naming its things where the
// first of them stood, and a note written twice word for word once; then orders the notes by
// their weight, each weight keeping its order, and cuts them as cut_notes does. A note no shape
// knows changes a call.
void arrange_notes(Plan& plan, const std::vector<NoteShape>& shapes = note_shapes());

}  // namespace quolix::moving
