#pragma once
// The configuration values that would have the service run wrongly, told at start: each line
// names the variable, what goes wrong with its value, and what to write instead.

#include <string>
#include <vector>

namespace quolix {

// One sentence per value found wrong, in the order of the variables' groups (addresses, folders,
// HTTPS, backups, the database route, the dial plan). Reads the variables now; blocking (it looks
// at folders).
std::vector<std::string> check_start_configuration();

}  // namespace quolix
