#pragma once
// Small builders of the pieces of the API document, each writing its keys in the document's order.

#include <string>
#include <string_view>

#include "api/documented_router.hpp"
#include "openapi/entry.hpp"

namespace quolix::api {

using openapi::response_of;
using openapi::response_with;
using openapi::schema_ref;

// A property of a scalar type ("string", "boolean") with its description.
Json property(std::string_view type, std::string_view description);
// A response without content.
Json response(std::string_view description);
// A required string parameter of the path, without description or example yet.
Json path_parameter(std::string_view name);
// Every "{name}" of the template as a path parameter, in order.
Json path_parameters(std::string_view path);

}  // namespace quolix::api
