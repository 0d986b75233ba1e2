#pragma once
// The action families. Adding a family is one file with its add function and one line in
// families.cpp.

#include "actions/decide.hpp"

namespace quolix {

void add_every_family(ActionTable& table);

}  // namespace quolix
