#include "actions/move_carry_over.hpp"

#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "actions/move_missing_sounds.hpp"
#include "actions/press.hpp"
#include "asterisk/sounds.hpp"
#include "core/text.hpp"
#include "moving/3cx_backup.hpp"
#include "moving/moves_directory.hpp"
#include "moving/plan.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using moving::trimmed_argument;

// Where FreePBX keeps the recordings a dump only names, in the order a person should look.
constexpr std::string_view freepbx_sound_directories =
    "/var/lib/asterisk/sounds/de/custom, /var/lib/asterisk/sounds/en/custom, /var/lib/asterisk/sounds/custom";

// One carrying over as it goes: the report so far, the keys of the things whose making was
// refused, and the passwords decide made. And the recordings: where each that the steps name
// plays, the entry of each that could not be had, the ones on this system once the recordings
// are in, and those the steps went without.
struct CarryingOver {
    AppState& state;
    Language language;
    const ActionTable& table;
    CarriedOver result;
    std::set<std::string> refused_keys;
    std::set<std::string, std::less<>> refused_numbers;
    std::set<std::string, std::less<>> refused_trunks;
    std::map<std::string, std::vector<std::string>> sound_places;
    std::map<std::string, std::size_t> recording_entries;
    std::set<std::string> present_sounds;
    std::set<std::string> stood_in;

    void done(std::string what, std::string said) { result.report.done.push_back({std::move(what), std::move(said)}); }
    void refuse(std::string what, std::string said) {
        result.report.refused.push_back({std::move(what), std::move(said)});
    }
};

enum class Pressed { done, refused };


// Presses one step through decide and writes its entry. A step of the move actions is refused
// without decide: a move never plans, carries over, adds to or discards a move, and so never
// waits for the turn the move actions take while it is being carried over.
Task<Pressed> press_move_step(std::string what, const Step& step, CarryingOver& carrying) {
    if (starts_with(step.action, "move.")) {
        carrying.refuse(std::move(what), say(carrying.language, "a move does not press a move"));
        co_return Pressed::refused;
    }
    // The routing is applied once, after the last step, so no step applies it on its own.
    const ActionRequest request{.request = {{"action", step.action}, {"arguments", step.arguments}},
                                .actor = "",
                                .administrator = true,
                                .language = carrying.language,
                                .routing = RoutingApply::by_caller};
    ActionOutcome outcome = co_await decide(carrying.state, request, carrying.table);
    if (outcome.refused) {
        carrying.refuse(std::move(what), std::move(outcome.sentence));
        co_return Pressed::refused;
    }
    // Only a password decide made is new to the person; one the plan brought along is known.
    auto made = outcome.values.find("new_secret");
    if (trimmed_argument(step.arguments, "secret").empty() && made != outcome.values.end() && made->is_string()) {
        carrying.result.new_passwords.emplace_back(trimmed_argument(step.arguments, "extension"),
                                                   made->get<std::string>());
    }
    carrying.done(std::move(what), outcome.opening.empty() ? first_sentence(outcome.sentence) : outcome.opening);
    co_return Pressed::done;
}

// Where a recording's bytes come from: given by hand, else out of the kept backup; none with
// the sentence why when neither has it.
struct RecordingBytes {
    std::optional<std::string> bytes;
    std::string why;
};

RecordingBytes find_recording(const fs::path& moves, const Move& move, const PlanSound& sound, Language language) {
    if (auto given = moving::read_move_sound(moves, sound.name)) return {std::move(given), ""};
    if (ends_with(move.source, ".zip")) {
        auto taken = moving::read_backup_recording((moves / move.source).string(), sound.path);
        if (!taken) return {std::nullopt, taken.error().text()};
        return {std::move(*taken), ""};
    }
    if (move.source == moving::xml_upload_name) {
        return {std::nullopt,
                say(language,
                    "not in the configuration; take {file} out of the 3CX backup, under httpprompts, and add it under "
                    "Coming in",
                    {{"file", sound.path}})};
    }
    return {std::nullopt,
            say(language,
                "not in a dump and not given in the plan; copy {stem}.wav from the old machine, under {directories}, and "
                "add it under Coming in",
                {{"stem", sound.path}, {"directories", freepbx_sound_directories}})};
}

// Stage one: the recordings, before any step that plays them.
Task<> carry_recordings(const Move& move, CarryingOver& carrying) {
    const fs::path moves = carrying.state.moves;
    for (const PlanSound& sound : move.plan.sounds) {
        std::string what = say(carrying.language, "recording {name}", {{"name", sound.name}});
        // Reading a file or a zip member and writing it as base64 is work for the blocking pool.
        auto found = co_await run_blocking([&] {
            RecordingBytes recording = find_recording(moves, move, sound, carrying.language);
            std::optional<Step> upload;
            if (recording.bytes) upload = moving::upload_step(sound.name, *recording.bytes);
            return std::pair{std::move(upload), std::move(recording.why)};
        });
        const std::string reference = asterisk::format_sound_ref(asterisk::make_sound_name(sound.name));
        if (!found.first) {
            carrying.refuse(std::move(what), std::move(found.second));
        } else if (co_await press_move_step(std::move(what), *found.first, carrying) == Pressed::done) {
            continue;
        }
        carrying.recording_entries.try_emplace(reference, carrying.result.report.refused.size() - 1);
    }
}

// The sounds on this system once the recordings are in, by reference.
Task<> read_present_sounds(CarryingOver& carrying) {
    auto sounds =
        co_await run_blocking([directory = carrying.state.sounds] { return asterisk::read_sounds(directory); });
    for (asterisk::Sound& sound : sounds) carrying.present_sounds.insert(std::move(sound.reference));
}

// Each recording the steps went without is named once, with the places it is meant for: in
// its own entry when it could not be had, else in one of its own after the steps.
void name_missing_recordings(CarryingOver& carrying) {
    for (const std::string& reference : carrying.stood_in) {
        const std::vector<std::string>& places = carrying.sound_places[reference];
        if (auto entry = carrying.recording_entries.find(reference); entry != carrying.recording_entries.end()) {
            std::string& said = carrying.result.report.refused[entry->second].said;
            said = with_places(std::move(said), places, carrying.language);
            continue;
        }
        const std::string name = reference.substr(reference.find('/') + 1);
        carrying.refuse(say(carrying.language, "recording {name}", {{"name", name}}),
                        with_places(say(carrying.language, "not on this system yet; add it under Coming in"), places,
                                    carrying.language));
    }
}

// The arguments of a route that name the trunks it goes out over, its own first.
constexpr std::string_view route_trunk_arguments[] = {"route_trunk", "route_fallback_1", "route_fallback_2"};

// The arguments naming where a step sends calls only for a moment (a menu's caller who presses
// nothing or a wrong key, a schedule's call while it is closed): the step does without one that
// leads to a number whose making was refused.
constexpr std::string_view passing_targets[] = {"menu_timeout", "menu_invalid", "closed_target"};

// Whether the step would send calls to a number, or out over a trunk, whose making was refused:
// whatever has that number or name already would take them.
bool leads_to_refused(const Step& step, const CarryingOver& carrying) {
    for (const std::string& number : moving::numbers_led_to(step)) {
        if (carrying.refused_numbers.contains(number)) return true;
    }
    if (step.action != "outbound.add") return false;
    for (std::string_view argument : route_trunk_arguments) {
        if (carrying.refused_trunks.contains(trimmed_argument(step.arguments, argument))) return true;
    }
    return false;
}

// Marks what the refused add step would have made, so that nothing after it leads there.
void mark_refused(const Step& step, const std::optional<std::string>& key, CarryingOver& carrying) {
    if (!ends_with(step.action, ".add")) return;
    if (key) carrying.refused_keys.insert(*key);
    if (auto number = moving::added_number(step)) carrying.refused_numbers.insert(*number);
    if (step.action == "trunk.add") {
        if (std::string name = trimmed_argument(step.arguments, "trunk_name"); !name.empty()) {
            carrying.refused_trunks.insert(std::move(name));
        }
    }
}

// The step as it is pressed: without the passing targets and fallback trunks whose making was
// refused, which `dropped` names.
struct Trimmed {
    Step step;
    std::vector<std::string> dropped;
};

Trimmed without_refused_parts(const Step& step, const CarryingOver& carrying) {
    Trimmed trimmed{.step = step, .dropped = {}};
    for (std::string_view argument : passing_targets) {
        std::string number = trimmed_argument(step.arguments, argument);
        if (number.empty() || !carrying.refused_numbers.contains(number)) continue;
        trimmed.step.arguments[std::string(argument)] = "";
        trimmed.dropped.push_back(std::move(number));
    }
    if (step.action != "outbound.add") return trimmed;
    // A fallback whose making was refused is dropped and the one after it moves up.
    std::vector<std::string> fallbacks;
    for (std::string_view argument : {route_trunk_arguments[1], route_trunk_arguments[2]}) {
        std::string trunk = trimmed_argument(step.arguments, argument);
        if (trunk.empty()) continue;
        if (carrying.refused_trunks.contains(trunk)) {
            trimmed.dropped.push_back(std::move(trunk));
        } else {
            fallbacks.push_back(std::move(trunk));
        }
    }
    if (trimmed.dropped.empty()) return trimmed;
    trimmed.step.arguments[std::string(route_trunk_arguments[1])] = fallbacks.size() > 0 ? fallbacks[0] : std::string();
    trimmed.step.arguments[std::string(route_trunk_arguments[2])] = fallbacks.size() > 1 ? fallbacks[1] : std::string();
    return trimmed;
}

// Whether a number of the plan after `from` that keeps the schedule will be pressed: the things
// the numbers ring were made (or refused) before, so what was refused so far tells.
bool a_number_keeps(const Plan& plan, std::size_t from, const std::string& schedule, const CarryingOver& carrying) {
    for (std::size_t index = from + 1; index < plan.steps.size(); ++index) {
        const Step& step = plan.steps[index];
        if (step.action != "inbound.add" || trimmed_argument(step.arguments, "inbound_schedule") != schedule) continue;
        if (!leads_to_refused(step, carrying)) return true;
    }
    return false;
}

// Stage two: the steps in plan order, skipping those whose thing could not be made and those that
// would lead to it; a step that leads there only in passing comes over without that part, and a
// schedule that only numbers held back would keep is held back with them. A number the office
// routes already is kept as it is: the step's own check, in its own transaction, refuses it.
Task<> carry_steps(const Move& move, CarryingOver& carrying) {
    const Plan& plan = move.plan;
    for (std::size_t index = 0; index < plan.steps.size(); ++index) {
        const Step& step = plan.steps[index];
        const std::optional<std::string> key = moving::step_key(step.action, step.arguments);
        if (key && carrying.refused_keys.contains(*key)) {
            carrying.refuse(step.what,
                            say(carrying.language,
                                "not pressed: what makes it was refused, and this would change whatever already has "
                                "that number"));
            mark_refused(step, key, carrying);
            continue;
        }
        Trimmed trimmed = without_refused_parts(step, carrying);
        const bool unkept = step.action == "schedule.add" && !trimmed.dropped.empty() &&
                            !a_number_keeps(plan, index, trimmed_argument(step.arguments, "schedule_name"), carrying);
        if (unkept || leads_to_refused(trimmed.step, carrying)) {
            carrying.refuse(step.what,
                            say(carrying.language,
                                "not pressed: what it leads to was refused, and this would send calls to whatever "
                                "already has that number or name"));
            mark_refused(step, key, carrying);
            continue;
        }
        // A recording nobody handed in yet does not hold up what plays it: the step goes without.
        nlohmann::json arguments =
            without_missing_sounds(trimmed.step.arguments, carrying.present_sounds, carrying.stood_in);
        if (step.action == "inbound.add") arguments["inbound_new"] = "yes";
        const Step pressing{step.what, step.action, std::move(arguments)};
        const Pressed pressed = co_await press_move_step(step.what, pressing, carrying);
        if (pressed == Pressed::refused) {
            mark_refused(step, key, carrying);
        } else if (!trimmed.dropped.empty()) {
            std::string& said = carrying.result.report.done.back().said;
            said += " " + say(carrying.language,
                              "It comes over without {left}: making that was refused, and whatever already has that "
                              "number or name would take these calls.",
                              {{"left", fmt::format("{}", fmt::join(trimmed.dropped, ", "))}});
        }
    }
}

// Stage three: the routing, once, whatever became of the steps.
Task<> carry_routing(CarryingOver& carrying) {
    std::string what = say(carrying.language, "the routing");
    auto why = co_await carrying.state.applier->apply_routing(carrying.state);
    if (!why) {
        carrying.done(std::move(what), say(carrying.language, "The routing is live."));
    } else {
        carrying.refuse(std::move(what), say(carrying.language, "The routing was not applied: {why}",
                                             {{"why", translate(carrying.language, *why)}}));
    }
}

// Stage four: the trunks register, when any step of the plan was about a trunk.
Task<> carry_trunks(const Move& move, CarryingOver& carrying) {
    bool touched = false;
    for (const Step& step : move.plan.steps) touched = touched || is_trunk_action(step.action);
    if (!touched) co_return;

    std::string what = say(carrying.language, "the trunks");
    std::optional<std::string> why;
    try {
        why = co_await carrying.state.applier->reload_registrations(carrying.state);
    } catch (const std::exception& failure) {
        // The reload runs on the blocking pool; a job that failed there says why as its reason.
        why = failure.what();
    }
    if (!why) {
        carrying.done(std::move(what), say(carrying.language, "The trunks are registering with their providers."));
    } else {
        carrying.refuse(std::move(what), say(carrying.language, "No trunk is registering with its provider yet: {why}",
                                             {{"why", translate(carrying.language, *why)}}));
    }
}

}  // namespace

std::string first_sentence(const std::string& sentence) {
    const std::size_t stop = sentence.find(". ");
    if (stop == std::string::npos) return sentence;
    return sentence.substr(0, stop + 1);
}

Task<CarriedOver> carry_over_move(AppState& state, const Move& move, Language language, const ActionTable& table) {
    CarryingOver carrying{.state = state,
                          .language = language,
                          .table = table,
                          .result = {},
                          .refused_keys = {},
                          .refused_numbers = {},
                          .refused_trunks = {},
                          .sound_places = sound_places(move.plan.steps, language),
                          .recording_entries = {},
                          .present_sounds = {},
                          .stood_in = {}};
    co_await carry_recordings(move, carrying);
    co_await read_present_sounds(carrying);
    co_await carry_steps(move, carrying);
    name_missing_recordings(carrying);
    co_await carry_routing(carrying);
    co_await carry_trunks(move, carrying);
    co_return std::move(carrying.result);
}

}  // namespace quolix
