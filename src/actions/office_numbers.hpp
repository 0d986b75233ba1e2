#pragma once
// The internal numbers this office has already: what a move must not number anything it makes up
// as, so that its steps are not refused for a number that is taken here.

#include <functional>
#include <set>
#include <string>

#include "actions/transaction.hpp"
#include "core/result.hpp"

namespace quolix {

// Every number an extension, a ring group, a queue or a menu has here, or a database Error with
// the server's text.
Result<std::set<std::string, std::less<>>> read_office_numbers(Reader& reader);

}  // namespace quolix
