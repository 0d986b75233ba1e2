#pragma once
// What every section of the 3CX reader reads of the configuration, gathered once before the
// first section runs and never changed after.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "moving/3cx_lookups.hpp"

namespace quolix::moving {

// The one pair of times and span of days that the Standard schedule gets.
struct OfficeHours {
    std::string start;  // "HH:MM"
    std::string end;    // "HH:MM", midnight written "23:59"
    std::string days;   // "mon-fri", "mon-sat" or "mon-sun"
    bool operator==(const OfficeHours&) const = default;
};

// The tenant being read. Its elements point into the parsed document, which outlives it.
struct TenantContext {
    std::optional<OfficeHours> office_hours;  // none when no usable hours were found
    XmlElement root;                          // PhoneSystem
    XmlElement tenant;
    const std::vector<std::string>& member_names;  // the backup's members; empty for a lone document
    NumberSet known_numbers;  // the numbers of the things the plan creates, which destinations may name
    std::chrono::year_month_day today;  // the day the days off are read on: what lies before it is past
    // The break the office took within its hours, as the notes name it ("12:00 to 13:00 on
    // Monday, Tuesday"); empty when it took none.
    std::string break_time;
};

// The numbers a destination may lead to: enabled extensions, ring groups and queues with
// all-digit numbers, and menus with such a number, a prompt file and no PIN protection (the
// backup need not hold the prompt: such a menu comes over with the built-in announcement).
NumberSet gather_known_numbers(XmlElement tenant);

TenantContext build_tenant_context(XmlElement root, XmlElement tenant, const std::vector<std::string>& member_names,
                                   std::chrono::year_month_day today);

}  // namespace quolix::moving
