/*
 * Writes a plan out as JSON and builds it back, lenient about texts but strict about structure: a
 * text that is missing reads as "", while a missing list or a step without an action refuses the
 * whole plan. The two directions have to agree on member names, since a name changed on one side
 * only is read as absent.
 */
#include "moving/plan_json.hpp"

#include <fmt/format.h>

#include "moving/plan.hpp"

namespace quolix::moving {
namespace {

using nlohmann::json;

constexpr std::string_view no_list_sentence = "a stored plan has a list called {}, and this has none";
constexpr std::string_view no_action_sentence = "a stored step names its action, and one here does not";

// The member of the plan that must be an array, or none.
const json* list_member(const json& value, std::string_view name) {
    // Absent and of the wrong type both give null and so end in the same sentence; an empty array
    // counts as present. The pointer reaches into `value` and is good only while that lives.
    if (!value.is_object()) return nullptr;
    auto it = value.find(name);
    return it != value.end() && it->is_array() ? &*it : nullptr;
}

Error no_list(std::string_view name) { return Error::sentence(fmt::format(no_list_sentence, name)); }

}  // namespace

json plan_to_json(const Plan& plan) {
    json sounds = json::array();
    for (const PlanSound& sound : plan.sounds) sounds.push_back({{"name", sound.name}, {"path", sound.path}});
    json steps = json::array();
    for (const Step& step : plan.steps) {
        steps.push_back({{"what", step.what}, {"action", step.action}, {"arguments", step.arguments}});
    }
    json kept = {{"sounds", std::move(sounds)}, {"steps", std::move(steps)}, {"skipped", plan.skipped}};
    // Written only when true; the reader takes a missing mark as false.
    if (plan.cut) kept["cut"] = true;
    return kept;
}

std::string text_member(const json& object, std::string_view name) {
    if (!object.is_object()) return "";
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

Result<Plan> plan_from_json(const json& value) {
    Plan plan;
    const json* sounds = list_member(value, "sounds");
    if (!sounds) return no_list("sounds");
    for (const json& sound : *sounds) add_sound(plan, text_member(sound, "name"), text_member(sound, "path"));

    const json* steps = list_member(value, "steps");
    if (!steps) return no_list("steps");
    for (const json& step : *steps) {
        const std::string action = text_member(step, "action");
        // Past this point the step is known to be an object, since text_member gives "" for
        // anything else. Arguments left out become a JSON null.
        if (action.empty()) return Error::sentence(std::string(no_action_sentence));
        auto arguments = step.find("arguments");
        add_step(plan, text_member(step, "what"), action, arguments != step.end() ? *arguments : json());
    }

    const json* skipped = list_member(value, "skipped");
    if (!skipped) return no_list("skipped");
    for (const json& note : *skipped) plan.skipped.push_back(note.is_string() ? note.get<std::string>() : "");
    // A plan kept before there was a limit has no mark, and was not cut.
    const auto cut = value.find("cut");
    plan.cut = cut != value.end() && cut->is_boolean() && cut->get<bool>();
    return plan;
}

}  // namespace quolix::moving
