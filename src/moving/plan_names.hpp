#pragma once
// The names a plan chooses, made to pass the checks their steps meet when the plan is carried
// over: a schedule's name no longer than it may be and different from every other schedule's
// (the plan's own and the office's) in the name of its dial-plan context, a trunk's name a slug
// short enough. Both readers end with it, and reading a move into an office fits the names
// again against that office's own schedules.

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "snapshot/move.hpp"

namespace quolix::moving {

// The names of the office's schedules, which the plan's schedules must not take.
using OfficeSchedules = std::set<std::string, std::less<>>;

// The text cut after `most` characters (as the checks count them in UTF-8), blanks at its end
// dropped.
std::string cut_to_characters(std::string_view text, std::size_t most);

// The schedule's name with control characters made blanks and cut to what a schedule's name
// holds; "Schedule" when nothing of it makes a word. Not made free of any other name.
std::string schedule_name_that_fits(std::string_view name);

// Renames each schedule of the plan whose name does not fit, or clashes with an earlier one of
// the plan or with one of `office`: cut to fit, and followed by " 2", " 3", ... until it is free.
// The numbers keeping it follow it, and each renamed schedule earns one note. Trunk names are
// made slugs that fit first (slug_trunk_names).
void fit_plan_names(Plan& plan, const OfficeSchedules& office = {});

}  // namespace quolix::moving
