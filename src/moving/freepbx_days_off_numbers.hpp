#pragma once
// Which inbound numbers of a FreePBX dump passed which days off. On FreePBX a time condition of
// dates closed only the numbers whose calls went through it; here a day off closes every number.
// So only the days off of the main numbers come over, and the others are noted with the numbers
// they closed.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "moving/freepbx_context.hpp"
#include "moving/freepbx_time_conditions.hpp"

namespace quolix::moving {

struct DaysOffNumbers {
    // Each time group of dates that an inbound number's calls passed, with those numbers in the
    // order of the inbound routes ("(any)" for the catch-all).
    std::map<std::string, std::vector<std::string>, std::less<>> numbers;
    // The groups whose days off come over: those that every main number passed. The main numbers
    // are the ones of the group most numbers passed (on a tie, the group the first of the inbound
    // routes passed).
    std::set<std::string, std::less<>> carried;
};

DaysOffNumbers days_off_numbers(const DumpContext& context, const TimeGroupDetails& details);

}  // namespace quolix::moving
