/*
 * Renames a plan's schedules until their dial-plan words are free, then carries the new names to
 * whatever refers to them. The steps are walked twice: the first pass settles names and writes the
 * notes, the second rewrites arguments and shown texts from the map of old to new names. So it
 * does not matter whether a number's step stands before or after the schedule it keeps.
 */
#include "moving/plan_names.hpp"

#include <map>
#include <vector>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "asterisk/schedule_names.hpp"
#include "core/text.hpp"
#include "core/value_limits.hpp"
#include "moving/plan.hpp"

namespace quolix::moving {
namespace {

constexpr std::string_view schedule_stand_in = "Schedule";

// The characters of a UTF-8 text, counted as the checks count them: every byte that does not
// continue a sequence starts one.
bool starts_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

}  // namespace

std::string cut_to_characters(std::string_view text, std::size_t most) {
    std::size_t characters = 0;
    std::size_t end = 0;
    for (; end < text.size(); ++end) {
        // The count rises only at a byte that starts a character, and the loop stops at the first
        // one too many, so a cut never splits a sequence. With "été" and `most` 2, the second é
        // starts at byte 3, and bytes 0 to 2 are kept as "ét".
        if (starts_character(text[end]) && characters++ == most) break;
    }
    return std::string(trim(text.substr(0, end)));
}

namespace {

std::string text_or_empty(const nlohmann::json& arguments, std::string_view name) {
    const auto found = arguments.find(name);
    return found != arguments.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool has_control(std::string_view text) {
    for (char c : text) {
        // Without the cast, the bytes of a non-ASCII character would be negative where char is
        // signed, and would pass for controls.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return false;
}

std::size_t characters_in(std::string_view text) {
    std::size_t characters = 0;
    for (char c : text) characters += starts_character(c) ? 1 : 0;
    return characters;
}

// Why a schedule was renamed, for its note.
std::string why_renamed(std::string_view old_name, bool clashed) {
    std::vector<std::string> reasons;
    if (asterisk::schedule_word(old_name).empty()) {
        reasons.emplace_back("a schedule's name needs a letter or a digit");
    } else if (characters_in(trim(old_name)) > longest_schedule_name) {
        reasons.push_back(fmt::format("a schedule's name holds at most {} characters", longest_schedule_name));
    }
    if (has_control(old_name)) reasons.emplace_back("a schedule's name holds no control characters");
    if (clashed) reasons.emplace_back("two schedules may not share a name, and the office or the plan has that one already");
    return fmt::format("{}", fmt::join(reasons, "; "));
}

// The step's shown text with the schedule's old name replaced where the step names it.
void rename_in_text(std::string& what, std::string_view action, const std::string& old_name, const std::string& name) {
    if (action == "schedule.add") {
        const std::string before = fmt::format("schedule {}:", old_name);
        // A text that does not begin this way is left as it is, while the step's argument still
        // changes.
        if (starts_with(what, before)) what = fmt::format("schedule {}:{}", name, what.substr(before.size()));
        return;
    }
    const std::string before = fmt::format(", keeping {}", old_name);
    if (ends_with(what, before)) what = what.substr(0, what.size() - before.size()) + fmt::format(", keeping {}", name);
}

}  // namespace

std::string schedule_name_that_fits(std::string_view name) {
    std::string cleaned(name);
    for (char& c : cleaned) {
        if (has_control(std::string_view(&c, 1))) c = ' ';
    }
    // Controls are blanks by now, so one at the end is trimmed away: "Night\n" comes out as
    // "Night".
    std::string fitted = cut_to_characters(trim(cleaned), longest_schedule_name);
    if (asterisk::schedule_word(fitted).empty()) return std::string(schedule_stand_in);
    return fitted;
}

void fit_plan_names(Plan& plan, const OfficeSchedules& office) {
    // Done before the early return below, so trunks are fitted even when no schedule changes its
    // name.
    slug_trunk_names(plan);

    std::unordered_set<std::string> taken;  // schedule words
    // Compared by word rather than by spelling: two different names that make the same word still
    // clash.
    for (const std::string& name : office) taken.insert(asterisk::schedule_word(name));
    std::map<std::string, std::string> renamed;  // old name -> name here
    std::unordered_set<std::string> seen;        // old names met already
    for (const Step& step : plan.steps) {
        if (step.action != "schedule.add") continue;
        const std::string old_name = text_or_empty(step.arguments, "schedule_name");
        // A second schedule of the same name is the old system's own twin, and stays one.
        if (!seen.insert(old_name).second) continue;
        const std::string fitted = schedule_name_that_fits(old_name);
        std::string name = fitted;
        bool clashed = false;
        for (unsigned counter = 2; taken.contains(asterisk::schedule_word(name)); ++counter) {
            clashed = true;
            const std::string suffix = fmt::format(" {}", counter);
            // Cut from `fitted` each time, so numbers do not pile up: "Day", "Day 2", "Day 3". The
            // suffix is ASCII, its bytes are its characters, and " 10" takes one more from the
            // name than " 2" does.
            name = cut_to_characters(fitted, longest_schedule_name - suffix.size()) + suffix;
        }
        // Taken before the check for an unchanged name, so that later schedules also keep clear of
        // names that stayed.
        taken.insert(asterisk::schedule_word(name));
        if (name == old_name) continue;
        plan.skipped.push_back(fmt::format("schedule {} is called {} here: {}", old_name, name, why_renamed(old_name, clashed)));
        renamed.emplace(old_name, std::move(name));
    }
    if (renamed.empty()) return;

    for (Step& step : plan.steps) {
        const bool is_schedule = step.action == "schedule.add";
        const char* argument = is_schedule ? "schedule_name" : "inbound_schedule";
        if (!is_schedule && step.action != "inbound.add" && step.action != "inbound.update") continue;
        // Looked up by old name, so twins that shared a name share the new one as well.
        const auto found = renamed.find(text_or_empty(step.arguments, argument));
        if (found == renamed.end()) continue;
        step.arguments[argument] = found->second;
        rename_in_text(step.what, step.action, found->first, found->second);
    }
    // This name is held by the plan itself and not by a step, so the loop above does not reach it.
    if (plan.any_hour_schedule) {
        if (const auto found = renamed.find(*plan.any_hour_schedule); found != renamed.end()) {
            plan.any_hour_schedule = found->second;
        }
    }
}

}  // namespace quolix::moving
