#pragma once
// The values a read plan proposes, made to pass the checks their steps meet when the plan is
// carried over, by the actions' own checks: a name or label cut to what its field holds and
// cleaned of the characters no stored text holds, a number of seconds fitted to what its action
// takes, a caller number or from-user that would be refused left out, and a step whose number,
// pattern or trunk part would be refused left behind together with the steps that hang on it or
// lead to it. Each change earns the plan a note.

#include "actions/move_onto_office.hpp"
#include "snapshot/move.hpp"

namespace quolix {

// Fits every value of the plan's steps; a plan whose values all pass stays as it is. A thing
// whose number or trunk name the office has already stays behind, named, and so does every step
// that would lead to it or change it; so does a number the office routes, a route whose pattern
// it dials out by or that would carry one of its numbers out, and a schedule only such numbers
// kept. A day off the office has already is left out, and one whose name it has on another date
// is renamed. What the plan would change of the office itself is kept or named as
// move_onto_office.hpp says. Last, the notes are arranged as plan_notes.hpp says: like notes said
// once, and what changes a call first.
void fit_plan_values(Plan& plan, const OfficeAsItIs& office = {});

}  // namespace quolix
