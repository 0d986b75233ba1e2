#pragma once
// Text searched for in the database with LIKE or ILIKE, matched as it was typed.

#include <string>
#include <string_view>

namespace quolix {

// A LIKE or ILIKE pattern that matches `text` literally anywhere in a value: "%", "_" and the
// backslash (the database's escape character) are escaped, then "%" is put on either side.
std::string like_anywhere(std::string_view text);

}  // namespace quolix
