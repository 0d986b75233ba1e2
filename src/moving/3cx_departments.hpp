#pragma once
// The departments of a 3CX configuration: the groups beside the default one, whose own office
// hours and holidays closed only their numbers.

#include <string_view>

#include "moving/3cx_context.hpp"
#include "moving/xml_tree.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

// Whether `group` is a department: a configuration with a default group has it, and any other
// group is one. Without a default group nothing tells a department apart.
bool is_department(XmlElement main_group, XmlElement group);

// The note for a department's holiday, which is not carried over.
void note_department_day_off(XmlElement group, std::string_view holiday, Plan& plan);

// A note for each department with office hours of its own.
void note_3cx_department_hours(const TenantContext& context, Plan& plan);

}  // namespace quolix::moving
