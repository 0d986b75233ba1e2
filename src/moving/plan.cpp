/*
 * Builds and finishes the plan of a move from another system: steps, recordings and notes are
 * gathered in one shared Plan, and later passes rewrite or reorder what is there. Steps go in
 * through add_step, which refuses them once the plan is full, and the text values of their JSON
 * arguments are read through text_argument, which gives none for a missing or non-text value. The
 * trunk and emergency passes read the whole step list, so they belong after the steps they judge
 * have been added. What the user must know ends up in plan.skipped, where the emergency notes are
 * put at the head and the others at the end.
 */
#include "moving/plan.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "asterisk/dial_patterns.hpp"
#include "asterisk/sounds.hpp"
#include "asterisk/unanswered.hpp"
#include "core/base64.hpp"
#include "core/slug.hpp"
#include "core/text.hpp"
#include "core/value_limits.hpp"

namespace quolix::moving {
namespace {

using nlohmann::json;

constexpr std::string_view any_hour_name = "At any hour";
// open_all_year_schedule writes these values and also compares existing steps with them, so a
// changed value changes both what it adds and what it recognises as its own on the next call.
constexpr std::string_view all_year_hours_from = "00:00";
constexpr std::string_view all_year_hours_to = "23:59";
constexpr std::string_view all_year_days = "mon-sun";
constexpr std::string_view trunk_add = "trunk.add";
// The arguments that name a trunk, in the order they are looked at.
constexpr std::array<std::string_view, 4> trunk_arguments = {"trunk_name", "route_trunk", "route_fallback_1",
                                                             "route_fallback_2"};

// The text value of one argument of an object, or none.
const std::string* text_argument(const json& arguments, std::string_view name) {
    // Arguments that are no object, a missing name and a value of another JSON type all give null,
    // so callers need one check only. The number 600 stored as a JSON number counts as missing,
    // the text "600" does not.
    if (!arguments.is_object()) return nullptr;
    auto it = arguments.find(name);
    if (it == arguments.end() || !it->is_string()) return nullptr;
    // The pointer leads into the JSON itself, so it holds only as long as that argument is neither
    // changed nor removed.
    return it->get_ptr<const std::string*>();
}

// One action that makes or changes a numbered thing, the argument that holds the number of that
// thing, and the kind put before it in step_key.
struct KeyedAction {
    std::string_view action;
    std::string_view argument;
    std::string_view kind;
};

// For the member and choice actions the argument is the owner's number, not the member's or the
// target's: a group.member step with member_group 600 belongs to group 600, so it shares its key
// with the group.add of 600.
constexpr std::array<KeyedAction, 11> keyed_actions = {{
    {"endpoint.add", "extension", "endpoint"},
    {"endpoint.update", "key", "endpoint"},
    {"group.add", "group_number", "group"},
    {"group.update", "key", "group"},
    {"group.member", "member_group", "group"},
    {"queue.add", "queue_number", "queue"},
    {"queue.update", "key", "queue"},
    {"queue.member", "agent_queue", "queue"},
    {"menu.add", "menu_number", "menu"},
    {"menu.update", "key", "menu"},
    {"menu.choice", "choice_menu", "menu"},
}};

// The arguments that name a number a step sends calls to, or puts into what it changes.
constexpr std::array<std::string_view, 7> leading_arguments = {
    "inbound_target", "choice_target", "menu_timeout", "menu_invalid", "closed_target", "member_extension",
    "agent_extension"};

// The slug cut to what a trunk's name holds, with no dash at its end.
std::string slug_cut_to(std::string_view slug, std::size_t most) {
    // The cut can land right behind a dash, which the loop below takes off: "lager-nord" cut to 6
    // is "lager-" and comes back as "lager". A slug that already fits loses nothing but dashes at
    // its end.
    std::string cut(slug.substr(0, most));
    while (!cut.empty() && cut.back() == '-') cut.pop_back();
    return cut;
}

// The slug of a name, no longer than a trunk's name may be.
std::string trunk_slug(std::string_view name) { return slug_cut_to(make_slug(name), longest_trunk_name); }

// The names trunks get here: each trunk.add's old name that is not a slug short enough gets its
// slug, or, when that is another trunk's name already, the slug with "-2", "-3", ... that is free.
// Filled in the order of the steps, which is the order of the notes.
struct PlannedTrunkNames {
    // Copies of the names, not pointers into the steps, so that the steps can be rewritten while
    // this is being read.
    std::unordered_map<std::string, std::string> renamed;  // old name -> name here
    // Points at the keys of `renamed`; an unordered_map never moves its elements when it grows, so
    // the pointers stay good while entries are added.
    std::vector<const std::string*> order;                  // old names in the order renamed

    explicit PlannedTrunkNames(const std::vector<Step>& steps) {
        // The first pass reserves each name that is fit already, wherever its step stands. Without
        // it an earlier trunk could be given a name that a later trunk.add keeps unchanged.
        std::unordered_set<std::string> taken;
        for (const Step& step : steps) {
            if (step.action != trunk_add) continue;
            if (const std::string* name = text_argument(step.arguments, "trunk_name"); name && trunk_slug(*name) == *name) {
                taken.insert(*name);
            }
        }
        // The next suffix to try for each slug: every smaller one is taken already.
        std::unordered_map<std::string, unsigned> next_suffix;
        for (const Step& step : steps) {
            if (step.action != trunk_add) continue;
            const std::string* name = text_argument(step.arguments, "trunk_name");
            // A second trunk.add with the same old name shares the first one's new name, and so
            // gets one note and no suffix of its own.
            if (!name || renamed.contains(*name)) continue;
            std::string slug = trunk_slug(*name);
            if (slug == *name) continue;
            std::string free = slug;
            // An empty slug is left as it is and gets no suffix.
            if (!slug.empty() && taken.contains(free)) {
                // The counter is kept by slug, so many trunks with one slug do not each start
                // again from "-2". With "sip-main" taken, the next two old names of that slug
                // become "sip-main-2" and "sip-main-3".
                unsigned& suffix = next_suffix.try_emplace(slug, 2).first->second;
                do {
                    const std::string tail = fmt::format("-{}", suffix++);
                    // The slug is shortened to make room for the suffix, so the whole stays within
                    // longest_trunk_name. Two long slugs can become the same text through this,
                    // which is why each candidate is checked against `taken` again.
                    free = slug_cut_to(slug, longest_trunk_name - tail.size()) + tail;
                } while (taken.contains(free));
            }
            // From here on the name given counts as taken for the trunks that follow, just like a
            // name that was fit from the start.
            taken.insert(free);
            auto [it, _] = renamed.emplace(*name, std::move(free));
            order.push_back(&it->first);
        }
    }

    // Gives a renamed trunk's new name, suffix included. A value that is no renamed trunk's old
    // name gets its plain slug, which for a name that is fit already is the name itself.
    std::string name_here(const std::string& value) const {
        auto it = renamed.find(value);
        return it != renamed.end() ? it->second : trunk_slug(value);
    }
};

}  // namespace

std::string argument_text(const json& arguments, std::string_view name) {
    const std::string* text = text_argument(arguments, name);
    return text ? *text : std::string();
}

std::string trimmed_argument(const json& arguments, std::string_view name) {
    // The copy is made within this one expression, while the text that argument_text returned
    // still exists.
    return std::string(trim(argument_text(arguments, name)));
}

std::string closed_target_of(const Plan& plan, std::string_view schedule) {
    // Without this an empty name would match a schedule.add step that has no schedule_name, since
    // argument_text reads a missing argument as "".
    if (schedule.empty()) return "";
    for (const Step& step : plan.steps) {
        // Names are compared exactly, without trimming, and the first step with the name decides.
        if (step.action == "schedule.add" && argument_text(step.arguments, "schedule_name") == schedule) {
            return argument_text(step.arguments, "closed_target");
        }
    }
    return "";
}

std::string plan_cut_words(Language language) {
    const std::string extensions = std::to_string(most_plan_extensions);
    const std::string steps = std::to_string(most_plan_steps);
    const std::string notes = std::to_string(most_plan_notes);
    return say(language,
               "The export holds more than the phone system of an office: the plan stops at {extensions} extensions, "
               "{steps} steps and {notes} notes, and what came after was left out. Carry over a smaller export, or "
               "this one and add the rest by hand.",
               {{"extensions", extensions}, {"steps", steps}, {"notes", notes}});
}

bool plan_is_full(const Plan& plan) { return plan.steps.size() >= most_plan_steps; }

void cut_plan(Plan& plan) { plan.cut = true; }

void cut_notes(Plan& plan) {
    // The notes are dropped from the end, so those put at the head, the emergency ones, are the
    // last to go.
    if (plan.skipped.size() > most_plan_notes) {
        plan.skipped.resize(most_plan_notes);
        plan.cut = true;
    }
    constexpr std::string_view gap = " … ";
    // With longest_note at 2000 the head gets 1333 bytes, the gap takes 5 in UTF-8 and the tail
    // gets the remaining 662. A note of 3000 bytes keeps bytes 0 to 1332 and those from 2338 on.
    // Shortening a note does not mark the plan as cut.
    constexpr std::size_t head = longest_note * 2 / 3;
    for (std::string& note : plan.skipped) {
        if (note.size() <= longest_note) continue;
        const std::size_t tail_room = longest_note - head - gap.size();
        // Both cuts fall between two characters.
        std::size_t keep_head = head;
        while (keep_head > 0 && (static_cast<unsigned char>(note[keep_head]) & 0xC0) == 0x80) --keep_head;
        // The head's cut moves back and the tail's moves forward, away from the middle, so
        // stepping over the bytes of a split character only ever makes the note shorter than the
        // limit, never longer.
        std::size_t tail = note.size() - tail_room;
        while (tail < note.size() && (static_cast<unsigned char>(note[tail]) & 0xC0) == 0x80) ++tail;
        note = fmt::format("{}{}{}", std::string_view(note).substr(0, keep_head), gap, std::string_view(note).substr(tail));
    }
}

std::string quoted_in_note(std::string_view value) {
    const std::string_view first = first_characters(value, longest_quote);
    // An equal size means nothing was cut off, so the value is quoted as it is and needs no count.
    if (first.size() == value.size()) return std::string(value);
    std::size_t characters = 0;
    for (std::size_t at = 0; at < value.size(); ++at) {
        // In UTF-8 the bytes after a character's first have the form 10xxxxxx; skipping them
        // counts characters and not bytes, so "ü" counts as 1 although it takes 2 bytes. A value
        // of 250 characters ends in "… (250 characters in all)".
        if ((static_cast<unsigned char>(value[at]) & 0xC0) != 0x80) ++characters;
    }
    return fmt::format("{}… ({} characters in all)", first, characters);
}

std::string thing_called(std::string_view kind, std::string_view number, std::string_view name) {
    // Trimming only decides whether there is a name; a name that is there is printed with its
    // blanks.
    if (trim(name).empty()) return fmt::format("{} {}", kind, number);
    return fmt::format("{} {}, {}", kind, number, name);
}

void add_step(Plan& plan, std::string what, std::string action, json arguments) {
    if (plan_is_full(plan)) {
        plan.cut = true;
        return;
    }
    plan.steps.push_back({std::move(what), std::move(action), std::move(arguments)});
}

void add_sound(Plan& plan, std::string name, std::string path) {
    // The index remembers how many of plan.sounds it has seen, so each call looks only at
    // recordings put there since, instead of at all of them again.
    PlanSoundIndex& index = plan.sound_index;
    if (index.indexed > plan.sounds.size()) index = {};  // the sounds were replaced: look again
    for (; index.indexed < plan.sounds.size(); ++index.indexed) {
        const PlanSound& sound = plan.sounds[index.indexed];
        // try_emplace keeps the first recording of a sound name, the same one that wins when two
        // arrive through this function.
        index.by_sound_name.try_emplace(asterisk::make_sound_name(sound.name), sound.name);
    }

    std::string sound_name = asterisk::make_sound_name(name);
    auto found = index.by_sound_name.find(sound_name);
    if (found == index.by_sound_name.end()) {
        index.by_sound_name.emplace(std::move(sound_name), name);
        plan.sounds.push_back({std::move(name), std::move(path)});
        // The new recording was put into the index just above, so it is counted here; otherwise
        // the next call would go over it again.
        ++index.indexed;
        return;
    }
    // The same name given again is the same recording and needs no note. Only a different name
    // that falls on the same sound name is worth one, and its path is dropped.
    if (found->second == name) return;
    plan.skipped.push_back(fmt::format(
        "recording {0} is stored as {1} here, which is where {2} is stored, so everything that pointed at either "
        "one plays {2}",
        name, sound_name, found->second));
}

// The WAV bytes travel as base64 because a JSON string holds text, not arbitrary bytes.
Step upload_step(std::string_view name, std::string_view wav_bytes) {
    return {fmt::format("recording {}", name),
            "announcement.upload",
            json{{"sound_name", name}, {"sound_file_name", fmt::format("{}.wav", name)},
                 {"sound_file", encode_base64(wav_bytes)}}};
}

std::string any_hour_schedule(Plan& plan) {
    // The name is remembered in the plan, so later calls return it without adding a second
    // schedule or repeating the note about the days off.
    if (plan.any_hour_schedule) return *plan.any_hour_schedule;
    // Views into the steps' own argument strings; the set is used only until add_step below
    // changes the plan.
    std::unordered_set<std::string_view> schedules;
    for (const Step& step : plan.steps) {
        if (step.action != "schedule.add") continue;
        if (const std::string* name = text_argument(step.arguments, "schedule_name")) schedules.insert(*name);
    }
    std::string name(any_hour_name);
    // When the plan has "At any hour" already the next try is "At any hour 2", then "At any hour
    // 3". Each try is built from the bare name, so the numbers do not pile up.
    for (unsigned counter = 2; schedules.contains(name); ++counter) name = fmt::format("{} {}", any_hour_name, counter);

    add_step(plan, fmt::format("schedule {}: 00:00 to 23:59, every day {}", name, any_hour_days_off),
             "schedule.add",
             json{{"schedule_name", name}, {"hours_from", "00:00"}, {"hours_to", "23:59"}, {"hours_days", "mon-sun"},
                  {"closed_announcement", "vm-goodbye"}, {"closed_target", ""}});
    // This must be the name that was really chosen, number included, since the numbers that keep
    // the schedule refer to it by name.
    plan.any_hour_schedule = name;

    // Every day off closes every number here, the ones that rang at any hour on the old box too.
    std::vector<std::string> days_off;
    // Looks only at the holiday.add steps present now; because of the early return above, days off
    // added after the first call never reach the note.
    for (const Step& step : plan.steps) {
        if (step.action != "holiday.add") continue;
        const std::string* day = text_argument(step.arguments, "holiday_day");
        const std::string* month = text_argument(step.arguments, "holiday_month");
        if (!day || !month) continue;
        std::string date = fmt::format("{}. {}", *day, *month);
        // Two holidays on one date are listed once, in the order they first appear: day 24 and
        // month 12 read "24. 12".
        if (std::find(days_off.begin(), days_off.end(), date) == days_off.end()) days_off.push_back(std::move(date));
    }
    if (!days_off.empty()) {
        plan.skipped.push_back(fmt::format(
            "schedule {}: the days off close it as they close every schedule here, so the numbers that keep it, which "
            "rang at any hour on the old box, do not ring on {}",
            name, fmt::join(days_off, ", ")));
    }
    return name;
}

std::string open_all_year_words(std::string_view target) {
    return fmt::format("which is open all day every day and rings {} on the days off as well", target);
}

std::string open_all_year_schedule(Plan& plan, std::string_view target) {
    std::unordered_set<std::string_view> schedules;
    for (const Step& step : plan.steps) {
        if (step.action != "schedule.add") continue;
        const std::string* name = text_argument(step.arguments, "schedule_name");
        if (!name) continue;
        const auto is = [&](std::string_view argument, std::string_view value) {
            const std::string* given = text_argument(step.arguments, argument);
            return given && *given == value;
        };
        // Finds a schedule added for this target by an earlier call from its values, so nothing
        // has to be remembered in the plan. The test on the start of the name keeps a schedule
        // from the export that has the same hours and target, but its own name, from being taken
        // over.
        if (is("hours_from", all_year_hours_from) && is("hours_to", all_year_hours_to) &&
            is("hours_days", all_year_days) && is("closed_target", target) && name->starts_with(any_hour_name)) {
            return *name;
        }
        // Collected in the same pass for the search for a free name, which is reached only when no
        // step above matched.
        schedules.insert(*name);
    }
    const std::string base = fmt::format("{} to {}", any_hour_name, target);
    std::string name = base;
    for (unsigned counter = 2; schedules.contains(name); ++counter) name = fmt::format("{} {}", base, counter);
    add_step(plan, fmt::format("schedule {}: 00:00 to 23:59, every day, and on the days off {} rings", name, target),
             "schedule.add",
             json{{"schedule_name", name}, {"hours_from", all_year_hours_from}, {"hours_to", all_year_hours_to},
                  {"hours_days", all_year_days}, {"closed_announcement", "vm-goodbye"}, {"closed_target", target}});
    return name;
}

bool note_menu_without_a_key(Plan& plan, std::string_view number, std::string_view name) {
    for (const Step& step : plan.steps) {
        if (step.action != "menu.choice") continue;
        const std::string* menu = text_argument(step.arguments, "choice_menu");
        // One key is enough, so the search ends at the first menu.choice step for this menu. The
        // step must be in the plan by now, so call this after the menu's keys were added.
        if (menu && *menu == number) return true;
    }
    plan.skipped.push_back(fmt::format(
        "menu {}{} keeps no key this system can take, so it is added, but the dial plan leaves a menu without a key "
        "out: until one is given, a call to it hears the closed announcement",
        number, name.empty() ? std::string() : fmt::format(", {},", name)));
    // False tells the caller only that the menu has no key; the menu's own step stays in the plan.
    return false;
}

void slug_trunk_names(Plan& plan) {
    // All new names are settled before the first step is changed, so a route that stands before
    // its trunk's trunk.add follows the renaming too.
    const PlannedTrunkNames names(plan.steps);
    for (Step& step : plan.steps) {
        for (std::string_view argument : trunk_arguments) {
            const std::string* value = text_argument(step.arguments, argument);
            if (!value) continue;
            std::string here = names.name_here(*value);
            // Only a changed name is written back. The assignment replaces the text that `value`
            // points at, so `value` must not be read after it.
            if (here != *value) step.arguments[std::string(argument)] = std::move(here);
        }
    }
    for (const std::string* old_name : names.order) {
        // The length limit is mentioned only where the full slug was too long, not where just the
        // characters had to change or a suffix was needed.
        const bool cut = make_slug(*old_name).size() > longest_trunk_name;
        plan.skipped.push_back(fmt::format(
            "trunk {} is called {} here: a trunk's name is what the dial plan dials, and it takes {}letters, digits and "
            "dashes",
            *old_name, names.renamed.at(*old_name), cut ? fmt::format("at most {} ", longest_trunk_name) : ""));
    }
}

namespace {

constexpr std::string_view group_unanswered = "group_unanswered";
constexpr std::string_view queue_unanswered = "queue_unanswered";

// The add steps of the numbered things, by kind: the argument that names the number, what a note
// calls the thing and the argument that holds its name.
struct AddingAction {
    // The action must equal a step's action exactly; `kind` is the word step_key and plan_adds
    // use, while `words` is the one people read in notes.
    std::string_view action;
    std::string_view argument;
    std::string_view kind;
    std::string_view words;
    std::string_view name_argument;
};

constexpr std::array<AddingAction, 4> adding_actions = {{
    {"endpoint.add", "extension", "endpoint", "extension", "display_name"},
    {"group.add", "group_number", "group", "ring group", "group_label"},
    {"queue.add", "queue_number", "queue", "queue", "queue_label"},
    {"menu.add", "menu_number", "menu", "menu", "menu_label"},
}};

// Goes by the presence of the argument alone, whatever the step's action and even when the value
// is empty.
bool names_unanswered_way(const Step& step) {
    return step.arguments.is_object() &&
           (step.arguments.contains(group_unanswered) || step.arguments.contains(queue_unanswered));
}

}  // namespace

void sort_steps(Plan& plan) {
    // The steps for which this is true stay in front. From menu.add, menu.choice, group.add and a
    // group.update with group_unanswered it makes menu.add, group.add, menu.choice, group.update.
    // It has to be the stable form, since std::partition may shuffle the steps within each part.
    std::stable_partition(plan.steps.begin(), plan.steps.end(), [](const Step& step) {
        return step.action != "menu.choice" && step.action != "menu.update" && !names_unanswered_way(step);
    });
}

bool plan_adds(const Plan& plan, std::string_view kind, std::string_view number) {
    return std::any_of(plan.steps.begin(), plan.steps.end(), [&](const Step& step) {
        return std::any_of(adding_actions.begin(), adding_actions.end(), [&](const AddingAction& adding) {
            if (step.action != adding.action || (!kind.empty() && kind != adding.kind)) return false;
            const std::string* named = text_argument(step.arguments, adding.argument);
            // Only the step's number is trimmed, so `number` must come in without blanks around
            // it.
            return named != nullptr && trim(*named) == number;
        });
    });
}

void add_unanswered_step(Plan& plan, std::string_view kind, std::string_view number, std::string_view way,
                         nlohmann::json settings) {
    // Any kind other than "group" is treated as a queue.
    const bool group = kind == "group";
    // Overwrites a "key" already in `settings`, which must be an object or null: the JSON library
    // throws when a named member is set on any other type.
    settings["key"] = number;
    // The presence of this argument is what makes sort_steps move the step behind the others.
    settings[std::string(group ? group_unanswered : queue_unanswered)] = way;
    add_step(plan,
             fmt::format("{} {}: where a call goes that nobody {}", group ? "ring group" : "queue", number,
                         group ? "answered" : "took"),
             group ? "group.update" : "queue.update", std::move(settings));
}

// An add and an update of one thing give the same key although they name it by different
// arguments: group.add with group_number " 600 " and group.update with key "600" both give
// "group:600".
std::optional<std::string> step_key(std::string_view action, const json& arguments) {
    auto keyed = std::find_if(keyed_actions.begin(), keyed_actions.end(),
                              [&](const KeyedAction& k) { return k.action == action; });
    if (keyed == keyed_actions.end()) return std::nullopt;
    const std::string* value = text_argument(arguments, keyed->argument);
    if (!value) return std::nullopt;
    std::string_view trimmed = trim(*value);
    if (trimmed.empty()) return std::nullopt;
    return fmt::format("{}:{}", keyed->kind, trimmed);
}

std::vector<std::string> numbers_led_to(const Step& step) {
    std::vector<std::string> numbers;
    for (std::string_view argument : leading_arguments) {
        const std::string* value = text_argument(step.arguments, argument);
        if (value && !trim(*value).empty()) numbers.emplace_back(trim(*value));
    }
    for (std::string_view argument : {group_unanswered, queue_unanswered}) {
        const std::string* value = text_argument(step.arguments, argument);
        if (!value) continue;
        // A stored way is not a bare number, so it is read first; only the mailbox and number
        // kinds carry a number that can be led to, and other kinds add nothing.
        asterisk::UnansweredWay way = asterisk::read_unanswered_way(*value);
        if (way.kind == asterisk::UnansweredKind::mailbox || way.kind == asterisk::UnansweredKind::number) {
            numbers.push_back(std::move(way.number));
        }
    }
    return numbers;
}

// The number comes back trimmed, in the same form as those of numbers_led_to, so the two can be
// compared directly.
std::optional<std::string> added_number(const Step& step) {
    for (const AddingAction& adding : adding_actions) {
        if (step.action != adding.action) continue;
        const std::string* value = text_argument(step.arguments, adding.argument);
        if (value && !trim(*value).empty()) return std::string(trim(*value));
    }
    return std::nullopt;
}

std::vector<std::string> emergency_numbers_left_out(const Plan& plan,
                                                    const std::set<std::string, std::less<>>& trunks_here) {
    // Starts from the office's trunks and adds the plan's, all collected before a route is looked
    // at, so a route may stand before the trunk.add it depends on.
    std::set<std::string, std::less<>> trunks = trunks_here;
    for (const Step& step : plan.steps) {
        if (step.action != trunk_add) continue;
        if (const std::string* name = text_argument(step.arguments, "trunk_name")) trunks.emplace(trim(*name));
    }
    std::vector<std::string> left_out;
    for (std::string_view number : asterisk::emergency_numbers) {
        // A number counts as carried when a single outbound.add step has both a known trunk and a
        // matching pattern. Only route_trunk is looked at; a known trunk in a fallback argument
        // does not count.
        const bool carried = std::any_of(plan.steps.begin(), plan.steps.end(), [&](const Step& step) {
            if (step.action != "outbound.add") return false;
            const std::string* trunk = text_argument(step.arguments, "route_trunk");
            if (!trunk || !trunks.contains(trim(*trunk))) return false;
            const auto pattern = step.arguments.find("route_pattern");
            return pattern != step.arguments.end() && pattern->is_string() &&
                   asterisk::match_dial_pattern(trim(pattern->get_ref<const std::string&>()), number);
        });
        if (!carried) left_out.emplace_back(number);
    }
    return left_out;
}

void note_emergency_numbers_left_out(Plan& plan, const std::set<std::string, std::less<>>& trunks_here) {
    // When the old system did not dial out, the move takes no way of calling for help away, so
    // there is nothing to warn of.
    if (!plan.dials_out) return;
    const std::vector<std::string> left_out = emergency_numbers_left_out(plan, trunks_here);
    if (left_out.empty()) return;
    const std::string either = fmt::format("{}", fmt::join(left_out, " or "));
    // One note covers all the numbers left out. Its opening words are what
    // note_emergency_numbers_inside looks for to place its own notes behind it, so the two texts
    // must change together.
    plan.skipped.insert(plan.skipped.begin(), fmt::format(
        "EMERGENCY CALLS: no route out of this plan carries {}: after the move, dialling {} reaches a trunk only over a "
        "route this system already has, so look under Getting out that one carries {} before the old system is "
        "switched off",
        either, either, fmt::join(left_out, " and ")));
}

namespace {

// The plan's routes out over a trunk they can go out over, in the order they are tried: by their
// position (100 when they name none), those of one position in plan order.
std::vector<RouteHere> plan_routes_in_order(const Plan& plan, const std::set<std::string, std::less<>>& trunks_here) {
    std::set<std::string, std::less<>> trunks = trunks_here;
    for (const Step& step : plan.steps) {
        if (step.action == trunk_add) trunks.insert(trimmed_argument(step.arguments, "trunk_name"));
    }
    std::vector<std::pair<long long, RouteHere>> routes;
    for (const Step& step : plan.steps) {
        if (step.action != "outbound.add") continue;
        std::string trunk = trimmed_argument(step.arguments, "route_trunk");
        if (!trunks.contains(trunk)) continue;
        const std::string position = trimmed_argument(step.arguments, "route_position");
        unsigned long long number = 100;
        // A route without a position gets 100; one whose position is no number within the 32-bit
        // range is left out, not put at a default place.
        if (!position.empty() && !parse_unsigned(position, std::numeric_limits<std::int32_t>::max(), number)) continue;
        routes.push_back({static_cast<long long>(number),
                          RouteHere{.pattern = trimmed_argument(step.arguments, "route_pattern"), .trunk = std::move(trunk)}});
    }
    // Stable, so that equal positions keep plan order: routes at 100, 50 and without a position
    // are tried as second, first and third.
    std::stable_sort(routes.begin(), routes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<RouteHere> ordered;
    for (auto& [position, route] : routes) ordered.push_back(std::move(route));
    return ordered;
}

// The order of the list decides, not how closely a pattern fits. The result points into `routes`,
// which must outlive it, and is null when no pattern matches.
const RouteHere* first_route_for(const std::vector<RouteHere>& routes, std::string_view number) {
    for (const RouteHere& route : routes) {
        if (asterisk::match_dial_pattern(route.pattern, number)) return &route;
    }
    return nullptr;
}

// A thing inside that has a number: its kind in words ("extension") and how a note names it
// ("extension 110, Dr. Weber,").
struct ThingInside {
    std::string kind;
    std::string label;
};

// The thing the plan adds with the number; none when the plan adds nothing with it.
std::optional<ThingInside> plan_thing_with(const Plan& plan, std::string_view number) {
    for (const Step& step : plan.steps) {
        for (const AddingAction& adding : adding_actions) {
            if (step.action != adding.action || trimmed_argument(step.arguments, adding.argument) != number) continue;
            const std::string name = trimmed_argument(step.arguments, adding.name_argument);
            // With a name the label ends in a comma, since the notes go on with "has the emergency
            // number" right behind it.
            return ThingInside{.kind = std::string(adding.words),
                               .label = name.empty() ? fmt::format("{} {}", adding.words, number)
                                                     : fmt::format("{} {}, {},", adding.words, number, name)};
        }
    }
    return std::nullopt;
}

}  // namespace

void note_emergency_numbers_inside(Plan& plan, const std::map<std::string, std::string, std::less<>>& numbers_here,
                                   const std::vector<RouteHere>& routes_here,
                                   const std::set<std::string, std::less<>>& trunks_here) {
    // Worked out once, before the notes are added, since the routes do not change while the
    // numbers are gone through.
    const std::vector<RouteHere> plan_routes = plan_routes_in_order(plan, trunks_here);
    // Behind any emergency note at the head, before everything else.
    auto at = plan.skipped.begin();
    while (at != plan.skipped.end() && at->starts_with("EMERGENCY CALLS:")) ++at;
    for (std::string_view number : asterisk::emergency_numbers) {
        // The office's routes are tried before the plan's.
        const RouteHere* office_route = first_route_for(routes_here, number);
        // Looked up only when the office has no route of its own for the number, so a non-null
        // plan_route means that it is the plan that changes where the number goes.
        const RouteHere* plan_route = office_route ? nullptr : first_route_for(plan_routes, number);
        const RouteHere* route = office_route ? office_route : plan_route;
        std::optional<ThingInside> thing = plan_thing_with(plan, number);
        const auto office_thing = numbers_here.find(number);
        // The plan's own thing comes first. One the office has already is worth a note only when a
        // route of the plan now takes its number; otherwise the move changes nothing for it.
        if (!thing && office_thing != numbers_here.end() && plan_route) {
            // "an extension" -> "extension"
            const std::string kind = office_thing->second.substr(office_thing->second.find(' ') + 1);
            thing = ThingInside{.kind = kind, .label = fmt::format("this office's {} {}", kind, number)};
        }
        if (!thing) continue;
        const std::string words =
            route ? fmt::format("EMERGENCY CALLS: {} has the emergency number {}: a phone here that dials {} reaches "
                                "route {} over {}, the emergency call, and never the {}, since a route matches the "
                                "number more closely; a call from outside, a menu key or a group that sends a caller "
                                "to {} still reaches the {}. Give the {} another number so that colleagues can dial it",
                                thing->label, number, number, route->pattern, route->trunk, thing->kind, number,
                                thing->kind, thing->kind)
                  : fmt::format("EMERGENCY CALLS: {} has the emergency number {}, and no route carries {}: a phone "
                                "here that dials {} reaches the {}, not the emergency call",
                                thing->label, number, number, number, thing->kind);
        // insert can move the whole list and make the old position invalid, so the one it returns
        // is used. Stepping past the new note keeps the notes in the order of the emergency
        // numbers.
        at = std::next(plan.skipped.insert(at, words));
    }
}

}  // namespace quolix::moving
