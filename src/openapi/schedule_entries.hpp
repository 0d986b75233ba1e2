#pragma once
// The entries of the ten operations on the hours: five on schedules, five on days off.

#include <optional>
#include <string_view>

#include "openapi/entry.hpp"

namespace quolix::openapi {

// The entry of a schedule or holiday operation (list_schedules … delete_holiday); nothing for
// another id.
std::optional<Entry> schedule_entry(std::string_view id);

}  // namespace quolix::openapi
