#pragma once
// Building a move's plan: the readers of another system's export append steps and recordings
// with these, and end with the last passes over the finished plan (menu steps last, trunk names
// made fit to dial). The pressing of a move finds the steps of one thing by step_key.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/language.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

// What a plan holds at most: more than the phone system of an office ever has, so that an export
// of a bigger system (or a made-up one) cannot make a plan, a kept file and a screen of gigabytes.
inline constexpr std::size_t most_plan_steps = 5000;
inline constexpr std::size_t most_plan_extensions = 1000;
inline constexpr std::size_t most_plan_notes = 1000;

// What the move says of a plan that was cut (see Plan::cut), in the language.
std::string plan_cut_words(Language language);

// True once the plan holds as many steps as it may; a reader stops there.
bool plan_is_full(const Plan& plan);

// The longest note a plan keeps, in bytes: a note says what became of one thing, and a value
// from the export that it quotes (a name of megabytes) must not make it a file of its own.
inline constexpr std::size_t longest_note = 2000;
// How many characters of a value from the export a note quotes before it cuts it.
inline constexpr std::size_t longest_quote = 100;

// Marks the plan as cut (see Plan::cut), where a reader stops early; and drops the notes past
// most_plan_notes, marking the plan as cut when there were any, and cuts the middle out of a
// note longer than longest_note, keeping how it begins and what it ends with.
void cut_plan(Plan& plan);
void cut_notes(Plan& plan);

// A value from the export as a note quotes it: whole up to longest_quote characters, else its
// first ones followed by "…" and how many characters it had.
std::string quoted_in_note(std::string_view value);

// How a step names a thing of the old system: its kind and number, then its name where it has one
// ("ring group 600, Lager"); a name of blanks is none, so no note says "600,  was".
std::string thing_called(std::string_view kind, std::string_view number, std::string_view name);

// Appends one step; nothing is checked (that happens when the plan is pressed). A plan that is
// full takes no more steps and is marked as cut.
void add_step(Plan& plan, std::string what, std::string action, nlohmann::json arguments);

// A step's argument as a text: the JSON text itself, or "" when it is missing or no text.
std::string argument_text(const nlohmann::json& arguments, std::string_view name);
// The same trimmed, as the action reads it.
std::string trimmed_argument(const nlohmann::json& arguments, std::string_view name);

// The closed target of the plan's schedule of that name; empty when the plan makes no such
// schedule (the Standard one among them) or it has none.
std::string closed_target_of(const Plan& plan, std::string_view schedule);

// Adds the recording unless the plan has one of the same sound name. Under another name that
// one stays and a note says that everything that pointed at either plays it.
void add_sound(Plan& plan, std::string name, std::string path);

// The step that uploads one recording's WAV bytes under its name. Not added to any plan.
Step upload_step(std::string_view name, std::string_view wav_bytes);

// How the readers' notes and its own step say when the schedule open at any hour is closed: the
// days off close it as they close every schedule, so a number keeping it does not ring on them.
inline constexpr std::string_view any_hour_days_off = "except on the days off, which close every number here";

// What a route out that takes every number comes to, after "{route}: {pattern} is every number
// there is": a route here says what leaves the building, and a dialled number that no route takes
// and nothing here answers is told it is not in service.
inline constexpr std::string_view catch_all_route_words =
    "; here a route says what leaves the building, and a number dialled here that no route takes and nothing here "
    "answers is told it is not in service, so whatever went out by this route alone stays in: add _0X. for an "
    "outside line, _00X. for international, and a route for each short number that must go out";

// The name of the plan's schedule that is open at any hour ("At any hour", or "At any hour 2",
// 3, ... when a schedule of the plan has that name); the first call adds its step, and a note
// naming the days off of the plan that close it, so call it once they are in the plan.
std::string any_hour_schedule(Plan& plan);

// The name of a schedule of the plan open at every hour of every day whose closed target is
// `target`: a day off, which reaches a schedule's closed target, rings `target` too, as the old box
// rang a number open at any hour on its days off as on any other. The first call for a target
// adds its step ("At any hour to {target}", or a name with " 2", " 3", ... behind it when a
// schedule of the plan has that name).
std::string open_all_year_schedule(Plan& plan, std::string_view target);

// How the readers' notes say what a number keeping open_all_year_schedule does: "which is open all
// day every day and rings {target} on the days off as well".
std::string open_all_year_words(std::string_view target);

// Notes the menu `number` named `name` when no step of the plan gives it a key: the dial plan
// leaves a menu without a key out, so a call sent to it hears the closed announcement. Gives
// whether it has a key.
bool note_menu_without_a_key(Plan& plan, std::string_view number, std::string_view name);

// Makes every trunk name in the steps a slug, the form the dial plan dials. A slug that is
// another trunk's name already gets "-2", "-3", ... until it is free; steps that name a trunk
// by its old name follow it, and each renamed trunk earns one note.
void slug_trunk_names(Plan& plan);

// The emergency numbers, in their order, that no route the plan will really add matches as the
// dial plan will match it: an `outbound.add` step counts only where its trunk is one the plan
// adds or one of `trunks_here` (the office's own), since over any other it is refused. After the
// move such a number goes out only over a route this system has already.
std::vector<std::string> emergency_numbers_left_out(const Plan& plan,
                                                    const std::set<std::string, std::less<>>& trunks_here = {});

// Notes loudly, at the head of the notes, each emergency number that no route of the plan as it
// will be pressed carries, where the old system dialled out: a move must not leave 110 or 112
// unnoticed. Judged once the plan's values are fitted, from the steps that stay.
void note_emergency_numbers_left_out(Plan& plan, const std::set<std::string, std::less<>>& trunks_here = {});

// A route out that the office the plan goes into has and keeps on: its pattern and trunk, in the
// order the routes are tried.
struct RouteHere {
    std::string pattern;
    std::string trunk;
};

// Notes, beside the emergency note, each emergency number that is also a number inside (an
// extension, ring group, queue or menu) of the plan or of the office the plan goes into, where
// the plan brings the one or the other. A phone here that dials it reaches the first route that
// carries it, since every route's pattern matches it more closely than what rings inside; without
// such a route it reaches the thing inside. A call from outside, a menu key or a group that
// sends a caller to the number still reaches the thing. Judged from the steps that stay, with
// `numbers_here` (number -> "an extension", ...) and `routes_here` the office's.
void note_emergency_numbers_inside(Plan& plan, const std::map<std::string, std::string, std::less<>>& numbers_here = {},
                                   const std::vector<RouteHere>& routes_here = {},
                                   const std::set<std::string, std::less<>>& trunks_here = {});

// Moves the steps that choose a menu's keys or change a menu, and those that choose where a ring
// group or queue sends the calls nobody took, behind all others, so that what they point at is
// there when they are pressed; both groups keep their order.
void sort_steps(Plan& plan);

// Whether a step of the plan adds the thing of that kind ("endpoint", "group", "queue", "menu";
// empty for any of them) with that number.
bool plan_adds(const Plan& plan, std::string_view kind, std::string_view number);

// The ringing time group.add gives a group that names none, for an update that must name one.
inline constexpr std::string_view default_group_seconds = "30";

// Appends the step that sends the calls nobody took in ring group or queue `number` the stored
// way `way` (see asterisk/unanswered.hpp). `settings` are the update's other arguments, as the
// thing was added; sort_steps moves the step behind the steps that add what the way names.
void add_unanswered_step(Plan& plan, std::string_view kind, std::string_view number, std::string_view way,
                         nlohmann::json settings);

// The key of the numbered thing a step makes or changes ("endpoint:100", "group:600",
// "queue:700", "menu:9001"), so that the steps of one thing can be skipped together; none for
// other actions and for a missing, non-text or blank argument.
std::optional<std::string> step_key(std::string_view action, const nlohmann::json& arguments);

// The numbers a step sends calls to or puts into what it changes: a number's, a menu key's, a
// menu's or a schedule's target, a ring group's member, a queue's agent, and the number or
// mailbox a way for the calls nobody took names. So a thing that does not come over takes along
// every step that would lead to whatever has its number instead.
std::vector<std::string> numbers_led_to(const Step& step);

// The number an extension's, ring group's, queue's or menu's add step gives its thing; none for
// other steps and a blank number.
std::optional<std::string> added_number(const Step& step);

}  // namespace quolix::moving
