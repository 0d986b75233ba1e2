// The external lines of a 3CX configuration: every number of a line whose provider became a trunk
// becomes an inbound number, ringing what its rule rang in the office hours and keeping a
// schedule whose closed target is where the rule sent calls outside them. Runs last, since it
// reads the trunks and the any-hour schedule of the plan and the numbers every section creates.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "core/text.hpp"
#include "core/value_limits.hpp"
#include "moving/3cx_access.hpp"
#include "moving/3cx_destinations.hpp"
#include "moving/3cx_number_forms.hpp"
#include "moving/3cx_outbound_rules.hpp"
#include "moving/3cx_sections.hpp"
#include "moving/plan.hpp"
#include "moving/plan_names.hpp"
#include "moving/xml_ledger.hpp"

namespace quolix::moving {
namespace {

// A line as the notes name it: by its number, or as one without a number.
std::string line_in_words(std::string_view number) {
    return number.empty() ? std::string("a line without a number") : fmt::format("line {}", number);
}

// The numbers that one rule of a line routes.
struct RuleEntry {
    std::vector<std::string_view> numbers;
    XmlElement rule;
};

// One line being read: its number and the numbers it lists, what its rules route, and the
// schedules made for it by closed target.
struct LineState {
    std::string_view gateway;
    std::string_view number;
    std::vector<std::string_view> listed;
    std::vector<RuleEntry> entries;
    std::map<std::string, std::string> schedules;
};

std::string_view rule_kind(XmlElement rule) {
    return attribute_value(child_element(child_element(rule, "Conditions"), "Condition"), "Type").value_or("");
}

// The number of `routed` (what lines read before routed) that is `number` in some form; none
// when it is not among them.
const std::string* routed_already(const std::vector<std::string>& routed, std::string_view number) {
    const auto found = std::find_if(routed.begin(), routed.end(),
                                    [number](const std::string& other) { return same_whole_number(other, number); });
    return found == routed.end() ? nullptr : &*found;
}

// The line's numbers that a rule for `written` routes: the one written the same way, and every
// one that is the same whole number in another form (with its country code, in groups), as 3CX
// took each of them for that number; without one written the same way, every one whose digits
// end as the rule's do or that the rule's digits end with (the last digits of one); the rule's own
// text when it names none of them.
std::vector<std::string_view> numbers_of_rule(const std::vector<std::string_view>& numbers, std::string_view written) {
    const bool listed = std::find(numbers.begin(), numbers.end(), written) != numbers.end();
    std::vector<std::string_view> found;
    for (std::string_view number : numbers) {
        const bool same = number == written || (listed ? same_whole_number(number, written) : same_number(number, written));
        if (same && std::find(found.begin(), found.end(), number) == found.end()) found.push_back(number);
    }
    if (found.empty()) found.push_back(written);
    return found;
}

// Each number goes to the first rule that names it; a rule for all the line's numbers only gets
// what no rule for one number took, whatever their order, and the line's own number where no line
// names it (`named`: every number the lines list or their rules name), since it took every call
// that came in on the line.
void sort_rules(XmlElement line, const std::vector<std::string>& routed_before, const std::vector<std::string_view>& named,
                LineState& state, Plan& plan) {
    const std::string_view line_number = state.number;
    const std::vector<std::string_view>& numbers = state.listed;
    const std::vector<XmlElement> rules = line_rule_elements(child_element(line, "RoutingRules"));
    NumberSet taken;
    for (XmlElement rule : rules) {
        const std::string_view kind = rule_kind(rule);
        if (kind == "BasedOnDID") {
            const std::string_view written = child_text(rule, "Data");
            std::vector<std::string_view> routed;
            for (std::string_view number : numbers_of_rule(numbers, written)) {
                if (const std::string* earlier = routed_already(routed_before, number)) {
                    plan.skipped.push_back(fmt::format(
                        "number {} on line {} is routed by another line already, as {}, and that way is the one that "
                        "rings",
                        number, line_number, *earlier));
                    continue;
                }
                if (!taken.emplace(number).second) {
                    plan.skipped.push_back(fmt::format(
                        "number {} on line {} is named by a second rule, and the first one is the one that rings", number,
                        line_number));
                    continue;
                }
                if (number != written) {
                    plan.skipped.push_back(fmt::format(
                        "number {} on line {} follows the rule for {}, which names it in another form", number,
                        line_number, written));
                }
                routed.push_back(number);
            }
            if (!routed.empty()) state.entries.push_back({std::move(routed), rule});
        } else if (kind != "ForwardAll") {
            plan.skipped.push_back(fmt::format(
                "line {} had a rule for {}, which this system does not route by, and it was not carried over", line_number,
                kind));
        }
    }
    for (XmlElement rule : rules) {
        if (rule_kind(rule) != "ForwardAll") continue;
        // A number another line routes already, in any form, keeps that line's way.
        std::vector<std::string_view> numbers_left;
        for (std::string_view number : new_numbers(numbers, taken)) {
            const std::string* earlier = routed_already(routed_before, number);
            if (!earlier) {
                numbers_left.push_back(number);
                continue;
            }
            plan.skipped.push_back(fmt::format(
                "number {} on line {} is routed by another line already, as {}, and that way is the one that rings",
                number, line_number, *earlier));
        }
        // A number the rule names itself, which the line's list leaves out, comes in on it too.
        const std::string_view data = child_text(rule, "Data");
        if (!data.empty() && std::none_of(numbers.begin(), numbers.end(),
                                          [data](std::string_view number) { return same_number(number, data); })) {
            if (taken.emplace(data).second) numbers_left.push_back(data);
        }
        const std::string_view own = child_text(line, "ExternalNumber");
        const auto is_own = [own](std::string_view number) { return same_number(number, own); };
        if (!telling_digits(own).empty() && std::none_of(named.begin(), named.end(), is_own) &&
            taken.emplace(own).second) {
            plan.skipped.push_back(fmt::format(
                "line {}: its own number {} is not in its list of numbers ({}), and no line names it; the rule for all "
                "the line's numbers took every call that came in on the line, so the number comes in here too and rings "
                "as that rule did",
                line_number, own, numbers.empty() ? std::string("none") : fmt::format("{}", fmt::join(numbers, ", "))));
            numbers_left.push_back(own);
        }
        state.entries.push_back({std::move(numbers_left), rule});
    }
}

// What a number open at any hour rang on a day off: where the rule sent calls on holidays when it
// did so and that comes over, else what it rang on any other day.
std::string day_off_target(const TenantContext& context, XmlElement forward, const Destination& office) {
    if (child_text(forward, "AlterDestinationDuringHolidays") != "True") return office.target;
    const Destination holidays =
        destination_element_target(context.known_numbers, child_element(forward, "HolidaysDestination"));
    return holidays.clause.empty() && !holidays.target.empty() ? holidays.target : office.target;
}

// The schedule an entry's numbers keep outside the office hours, with the note on what changes;
// the empty text for the Standard schedule. A number open at any hour keeps a schedule whose
// days off go on to what the old box rang on them.
std::string schedule_for(const TenantContext& context, const RuleEntry& entry, const std::string& label,
                         const Destination& office, LineState& state, Plan& plan) {
    const XmlElement forward = child_element(entry.rule, "ForwardDestinations");
    const std::optional<std::string_view> hours_type = attribute_value(child_element(entry.rule, "Hours"), "HoursType");
    const bool keeps_hours = hours_type && *hours_type != "AllHours";
    const bool alters = child_text(forward, "AlterDestinationDuringOutOfOfficeHours") == "True";
    const Destination outside =
        destination_element_target(context.known_numbers, child_element(forward, "OutOfOfficeHoursDestination"));

    const std::string days_off = day_off_target(context, forward, office);
    if (!keeps_hours || !alters || (outside.clause.empty() && outside.target == office.target)) {
        std::string schedule = open_all_year_schedule(plan, days_off);
        plan.skipped.push_back(fmt::format("number {} rang {} at any hour; here it keeps {}, {}", label, office.target,
                                           schedule, open_all_year_words(days_off)));
        return schedule;
    }
    if (!outside.clause.empty()) {
        std::string schedule = context.office_hours ? std::string{} : open_all_year_schedule(plan, days_off);
        plan.skipped.push_back(fmt::format("number {}, outside the hours: {}; here it keeps {}", label, outside.clause,
                                           context.office_hours ? std::string("the Standard schedule") : schedule));
        return schedule;
    }
    if (!context.office_hours) {
        std::string schedule = open_all_year_schedule(plan, days_off);
        plan.skipped.push_back(fmt::format(
            "number {} rang {} outside the hours, but the office was open at all hours, so there were none to be outside "
            "of; the number keeps {}",
            label, outside.target, schedule));
        return schedule;
    }
    if (auto made = state.schedules.find(outside.target); made != state.schedules.end()) return made->second;

    const OfficeHours& hours = *context.office_hours;
    // A later schedule of the line is told apart by its number, which stays whole when the
    // gateway's name is cut to fit.
    const std::string_view number = entry.numbers.front();
    std::string name(state.gateway);
    if (!state.schedules.empty()) {
        const std::string whole = fmt::format("{} {}", state.gateway, number);
        name = fmt::format(
            "{} {}",
            cut_to_characters(state.gateway, longest_schedule_name - std::min(number.size() + 1, longest_schedule_name)),
            number);
        if (name != whole) {
            plan.skipped.push_back(fmt::format(
                "schedule {} is called {} here: a schedule's name holds at most {} characters, and the number that "
                "tells it apart stays whole",
                whole, name, longest_schedule_name));
        }
    }
    add_step(plan, fmt::format("schedule {}: {} to {}, {}, outside them {} rings", name, hours.start, hours.end, hours.days,
                               outside.target),
             "schedule.add",
             {{"schedule_name", name},
              {"hours_from", hours.start},
              {"hours_to", hours.end},
              {"hours_days", hours.days},
              {"closed_announcement", "vm-goodbye"},
              {"closed_target", outside.target}});
    state.schedules.emplace(outside.target, name);
    return name;
}

// Where the rule sent calls in the office's break, when that was not where it sent them in the
// hours: here a schedule has no break, so the break rings as the hours do.
void note_break_destination(const TenantContext& context, XmlElement forward, const std::string& label,
                            const Destination& office, Plan& plan) {
    const XmlElement destination = child_element(forward, "BreakTimeDestination");
    const std::string_view alters = child_text(forward, "AlterDestinationDuringBreakTime");
    if (!destination || alters == "False") return;
    const Destination in_break = destination_element_target(context.known_numbers, destination);
    if (in_break.clause.empty() && in_break.target == office.target) return;
    // Without a break in the office's hours the destination never came into play.
    if (context.break_time.empty()) return;
    const std::string here =
        fmt::format("here a schedule has no break, so in it the number rings {} as in the hours", office.target);
    if (!in_break.clause.empty()) {
        plan.skipped.push_back(fmt::format("number {}, in the break ({}): {}; {}", label, context.break_time,
                                           in_break.clause, here));
    } else {
        plan.skipped.push_back(fmt::format("number {} rang {} in the break ({}); {}, and {} is reached from nothing "
                                           "this plan routes unless something else leads there",
                                           label, in_break.target, context.break_time, here, in_break.target));
    }
}

void carry_entry(const TenantContext& context, const RuleEntry& entry, LineState& state, Plan& plan) {
    const std::string label = fmt::format("{}", fmt::join(entry.numbers, ", "));
    const XmlElement forward = child_element(entry.rule, "ForwardDestinations");
    if (!forward) {
        plan.skipped.push_back(fmt::format("number {}: the rule points nowhere", label));
        return;
    }
    const Destination office =
        destination_element_target(context.known_numbers, child_element(forward, "OfficeHoursDestination"));
    if (!office.clause.empty()) {
        plan.skipped.push_back(fmt::format("number {}: {}", label, office.clause));
        return;
    }
    const std::string schedule = schedule_for(context, entry, label, office, state, plan);

    // Without a day off in the plan there is nothing to say about one.
    const bool has_days_off = std::any_of(plan.steps.begin(), plan.steps.end(),
                                          [](const Step& step) { return step.action == "holiday.add"; });
    if (has_days_off && child_text(forward, "AlterDestinationDuringHolidays") == "True") {
        const Destination holidays =
            destination_element_target(context.known_numbers, child_element(forward, "HolidaysDestination"));
        // A day off here reaches what the schedule's closed hours reach.
        const std::string closed = closed_target_of(plan, schedule);
        const std::string here = closed.empty()
                                     ? std::string("here a day off plays the announcement")
                                     : fmt::format("here a day off rings what rings outside the hours, {}", closed);
        if (!holidays.clause.empty()) {
            plan.skipped.push_back(fmt::format("number {}, on a day off: {}; {}", label, holidays.clause, here));
        } else if (holidays.target != closed) {
            plan.skipped.push_back(fmt::format("number {} rang {} on a day off; {}", label, holidays.target, here));
        }
    }
    note_break_destination(context, forward, label, office, plan);
    const std::optional<std::string_view> hours_type = attribute_value(child_element(entry.rule, "Hours"), "HoursType");
    if (hours_type && starts_with(*hours_type, "SpecificHours")) {
        plan.skipped.push_back(fmt::format("number {} kept hours of its own; here the office's were taken", label));
    }
    const std::string keeping = schedule.empty() ? std::string{} : fmt::format(", keeping {}", schedule);
    // Two forms of one number are one number to Asterisk, and come over once.
    std::vector<std::string> added;
    for (std::string_view number : entry.numbers) {
        if (!matchable_number(number)) {
            plan.skipped.push_back(fmt::format(
                "number {} is not a number Asterisk can match (digits, with a \"+\" in front at most), and was not "
                "carried over",
                debug_quote(std::string(number))));
            continue;
        }
        const CarriedForms carried = carried_forms(number, state.listed, state.number, office.target);
        if (!carried.note.empty()) plan.skipped.push_back(carried.note);
        for (const std::string& did : carried.forms) {
            if (std::find(added.begin(), added.end(), did) != added.end()) continue;
            added.push_back(did);
            add_step(plan, fmt::format("number {} rings {}{}", did, office.target, keeping), "inbound.add",
                     {{"inbound_did", did},
                      {"inbound_target", office.target},
                      {"inbound_announcement", ""},
                      {"inbound_schedule", schedule}});
        }
    }
}

}  // namespace

void read_3cx_lines(const TenantContext& context, Plan& plan) {
    const XmlElement gateways = child_element(context.root, "Gateways");
    const auto trunks = planned_trunk_names(plan.steps);
    // Every number a line that comes over lists or names in a rule, in any form: a line's own
    // number comes in on that line only where none of them is it.
    std::vector<std::string_view> named;
    for (XmlElement line : dn_children(context.tenant, "ExternalLine")) {
        const std::string_view gateway = child_text(line, "Gateway");
        if (is_internal_gateway(gateways, gateway) || !trunks.contains(gateway)) continue;
        for (std::string_view number : split_list(child_text(line, "DIDNumbers"))) named.push_back(number);
        for (XmlElement rule : line_rule_elements(child_element(line, "RoutingRules"))) {
            if (const std::string_view data = child_text(rule, "Data"); !data.empty()) named.push_back(data);
        }
    }
    // The numbers the lines read so far route, as they are written.
    std::vector<std::string> routed;
    for (XmlElement line : dn_children(context.tenant, "ExternalLine")) {
        const std::string_view gateway = child_text(line, "Gateway");
        const std::string_view line_number = child_text(line, "Number");
        if (is_internal_gateway(gateways, gateway)) {
            account_for(line);  // the note on 3CX's own gateways names its lines
            continue;
        }
        if (!trunks.contains(gateway)) {
            plan.skipped.push_back(fmt::format("{} came in over {}, which was not carried over, and its numbers stay with it",
                                               line_in_words(line_number), gateway));
            account_for(line);
            continue;
        }
        LineState state{.gateway = gateway,
                        .number = line_number,
                        .listed = split_list(child_text(line, "DIDNumbers")),
                        .entries = {},
                        .schedules = {}};
        sort_rules(line, routed, named, state, plan);
        const bool rings_anything =
            std::any_of(state.entries.begin(), state.entries.end(), [](const RuleEntry& entry) { return !entry.numbers.empty(); });
        if (!rings_anything) {
            plan.skipped.push_back(fmt::format(
                "{} over {} has no numbers that ring anything, and nothing was carried over for it",
                line_in_words(line_number), gateway));
            account_for(line);
            continue;
        }
        for (const RuleEntry& entry : state.entries) {
            if (!entry.numbers.empty()) {
                carry_entry(context, entry, state, plan);
                for (std::string_view number : entry.numbers) routed.emplace_back(number);
                continue;
            }
            // A rule for all the line's numbers that is left with none rang only numbers the list
            // does not name; what it rang is said.
            const Destination office = destination_element_target(
                context.known_numbers, child_element(child_element(entry.rule, "ForwardDestinations"), "OfficeHoursDestination"));
            plan.skipped.push_back(fmt::format(
                "line {} over {}: its rule for all its numbers rang {}, but every number it lists has a way of its own, "
                "so that rule rings nothing here: a number the provider sends that the list does not name reaches "
                "nothing this plan makes",
                line_number, gateway, office.clause.empty() ? office.target : office.clause));
            account_for(entry.rule);
        }
    }
}

}  // namespace quolix::moving
