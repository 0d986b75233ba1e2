#pragma once
// The schemas of the API's answers to writes and refusals: a sentence alone (Said), a sentence
// with whether it was a refusal (Refusal), and a sentence with the thing as it is now (the Done
// component of each resource).

#include <string>
#include <string_view>

#include "openapi/schema.hpp"

namespace quolix::openapi {

Json describe_said();
Json describe_refusal();

// The Done schema around a resource: `said` and the resource's whole schema, copied in place
// (not referred to) under `result`.
Json describe_done(Json resource);

// The component name of the Done schema of a resource component: "Done_Route" for "Route".
std::string done_name(std::string_view resource);

}  // namespace quolix::openapi
