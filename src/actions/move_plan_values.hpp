#pragma once
// The values a read plan proposes, made to pass the checks their steps meet when the plan is
// carried over, by the actions' own checks: a name or label cut to what its field holds and
// cleaned of the characters no stored text holds, a number of seconds fitted to what its action
// takes, a caller number or from-user that would be refused left out, and a step whose number,
// pattern or trunk part would be refused left behind together with the steps that hang on it. Each change earns the plan a note.

#include "snapshot/move.hpp"

namespace quolix {

// Fits every value of the plan's steps; a plan whose values all pass stays as it is.
void fit_plan_values(Plan& plan);

}  // namespace quolix
