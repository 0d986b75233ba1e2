#pragma once
// The entries of the five operations on extensions: list, add, read one, change, remove.

#include <optional>
#include <string_view>

#include "openapi/entry.hpp"

namespace quolix::openapi {

// The entry of list_extensions, create_extension, get_extension, update_extension or
// delete_extension; nothing for another id.
std::optional<Entry> extension_entry(std::string_view id);

}  // namespace quolix::openapi
