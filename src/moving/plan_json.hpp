#pragma once
// A move's plan as JSON, the form in which it is stored with the move and read back. Members of
// every object are in ascending byte order of their names.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

// { "skipped": [...], "sounds": [{ "name", "path" }], "steps": [{ "action", "arguments", "what" }] };
// the all-day schedule's name is not written.
nlohmann::json plan_to_json(const Plan& plan);

// The plan a stored value holds, or the sentence why it holds none: "a stored plan has a list
// called {} (sounds, steps, skipped), and this has none", or "a stored step names its action, and
// one here does not". Recordings go through add_sound again.
Result<Plan> plan_from_json(const nlohmann::json& value);

// The member of a stored object when it is a text; "" for anything else.
std::string text_member(const nlohmann::json& object, std::string_view name);

}  // namespace quolix::moving
