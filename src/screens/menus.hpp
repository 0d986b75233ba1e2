#pragma once
// The Menus area: the menus with the keys of each, and the sheet that adds one.

#include <vector>

#include "core/language.hpp"
#include "snapshot/records.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

// One row per menu: number, name, announcement, keys, state; each opens its menu.
std::vector<TableRow> menu_rows(const std::vector<MenuRecord>& menus, Language language);

}  // namespace quolix
