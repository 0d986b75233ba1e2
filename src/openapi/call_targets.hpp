#pragma once
// The fifteen operations on incoming numbers, ring groups and menus as the API document describes
// them: five for each (the list, a create, one by its key, a change, a remove), with the schema
// components each brings into the document.

#include <optional>
#include <string_view>

#include "openapi/entry.hpp"

namespace quolix::openapi {

// The entry of list_numbers … delete_menu; none for another operation id.
std::optional<Entry> call_target_entry(std::string_view id);

}  // namespace quolix::openapi
