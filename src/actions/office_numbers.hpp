#pragma once
// The internal numbers this office has already: what a move must not number anything it makes up
// as, so that its steps are not refused for a number that is taken here.

#include <functional>
#include <set>
#include <string>

#include "actions/transaction.hpp"
#include "core/result.hpp"

namespace quolix {

// Every number an extension, a ring group, a queue or a menu has here, or the English sentence
// "Could not read the numbers in use: {error}".
Result<std::set<std::string, std::less<>>> read_office_numbers(Reader& reader);

}  // namespace quolix
