#pragma once
// What the screens of a ring group and of a queue share: their title, and how a member is named.

#include <string>
#include <string_view>
#include <vector>

#include "snapshot/records.hpp"

namespace quolix {

// The number alone when the label is empty, else the number and the label joined by " · ".
std::string numbered_title(const std::string& number, const std::string& label);

// The member's number and the name of the extension with that number joined by " · ", or the
// number alone when no extension has it.
std::string member_title(const std::vector<EndpointRecord>& extensions, std::string_view number);

}  // namespace quolix
