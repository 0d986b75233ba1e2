// The departments of a 3CX configuration: groups other than the default one, with office hours
// and holidays of their own that closed only the department's numbers. Here the main numbers'
// hours and days off are the office's, so a department's own are noted, with its numbers, and
// not carried over.

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "moving/3cx_departments.hpp"
#include "moving/3cx_lookups.hpp"
#include "moving/3cx_sections.hpp"
#include "moving/xml_ledger.hpp"

namespace quolix::moving {
namespace {

// The department's numbers as a note names them: "its numbers 201, 202", "its number 201", or
// "its numbers" when the group lists none; and whether one number is meant.
struct DepartmentNumbers {
    std::string words;
    bool one = false;
    // The verb after the numbers: "rings" for one number, else "ring".
    std::string_view verb(std::string_view one_form, std::string_view many_form) const {
        return one ? one_form : many_form;
    }
};

DepartmentNumbers numbers_of(XmlElement group) {
    std::vector<std::string_view> numbers;
    ChildWalk walk(child_element(group, "Members"));
    while (const auto dn = next_member_dn(walk)) numbers.push_back(*dn);
    if (numbers.empty()) return {.words = "its numbers", .one = false};
    if (numbers.size() == 1) return {.words = fmt::format("its number {}", numbers.front()), .one = true};
    return {.words = fmt::format("its numbers {}", fmt::join(numbers, ", ")), .one = false};
}

bool has_periods(XmlElement hours) {
    for (XmlElement day : named_children(hours, "PeriodsOfDay")) {
        if (!day_periods(day).empty()) return true;
    }
    return false;
}

}  // namespace

bool is_department(XmlElement main_group, XmlElement group) { return main_group && group != main_group; }

void note_department_day_off(XmlElement group, std::string_view holiday, Plan& plan) {
    const DepartmentNumbers numbers = numbers_of(group);
    plan.skipped.push_back(fmt::format(
        "the day off {} was the department {}'s and closed only {}; here a day off closes every number, the main "
        "numbers too, so it was left behind and {} {} on it as on any other day",
        holiday, child_text(group, "Name"), numbers.words, numbers.words, numbers.verb("rings", "ring")));
}

void note_3cx_department_hours(const TenantContext& context, Plan& plan) {
    const XmlElement groups = child_element(context.tenant, "Groups");
    const XmlElement main_group = default_group(groups);
    for (XmlElement group : named_children(groups, "Group")) {
        if (!is_department(main_group, group) || !has_periods(child_element(group, "Hours"))) continue;
        const DepartmentNumbers numbers = numbers_of(group);
        plan.skipped.push_back(fmt::format(
            "the department {} kept office hours of its own, which were not carried over: {} {} the hours of the "
            "number a call comes in on",
            child_text(group, "Name"), numbers.words, numbers.verb("keeps", "keep")));
        account_for(child_element(group, "Hours"));
    }
}

}  // namespace quolix::moving
