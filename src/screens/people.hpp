#pragma once
// The People area: who may sign in, whether they administer, their extension and their paired
// phones, and the sheet that adds a person.

#include <vector>

#include "core/language.hpp"
#include "snapshot/records.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

// One row per person: username, extension, phones, role; each opens the person.
std::vector<TableRow> people_rows(const std::vector<UserRecord>& people, Language language);

// Appends one option per extension: its number, labelled "{number} · {name}" (the dot stays when
// the name is empty).
void join_dot_pairs(Options& options, const std::vector<EndpointRecord>& extensions);

}  // namespace quolix
