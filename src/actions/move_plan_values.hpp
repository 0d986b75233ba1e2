#pragma once
// The values a read plan proposes, made to pass the checks their steps meet when the plan is
// carried over, by the actions' own checks: a name or label cut to what its field holds and
// cleaned of the characters no stored text holds, a number of seconds fitted to what its action
// takes, a caller number or from-user that would be refused left out, and a step whose number,
// pattern or trunk part would be refused left behind together with the steps that hang on it or
// lead to it. Each change earns the plan a note.

#include <map>
#include <set>
#include <string>

#include "actions/transaction.hpp"
#include "core/result.hpp"
#include "snapshot/move.hpp"

namespace quolix {

// What the office has already that a plan's steps would meet: each number with what has it ("a
// queue"), its trunks' names, and its days off by name with their dates ("1 jan").
struct OfficeAsItIs {
    std::map<std::string, std::string, std::less<>> numbers;
    std::set<std::string, std::less<>> trunks;
    std::map<std::string, std::string, std::less<>> days_off;
};

// The office as it is, or a database Error with the server's text.
Result<OfficeAsItIs> read_office_as_it_is(Reader& reader);

// Fits every value of the plan's steps; a plan whose values all pass stays as it is. A thing
// whose number or trunk name the office has already stays behind, named, and so does every step
// that would lead to it or change it; a day off the office has already is left out, and one
// whose name it has on another date is renamed.
void fit_plan_values(Plan& plan, const OfficeAsItIs& office = {});

}  // namespace quolix
