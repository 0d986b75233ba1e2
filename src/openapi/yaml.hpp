#pragma once
// The API document as YAML text, written with yaml-cpp in block style, keys in the document's
// order.

#include <string>

#include "openapi/schema.hpp"

namespace quolix::openapi {

// The YAML text of the value. A text that a YAML reader would take for a number, a truth value
// or null ("200", "1", "true") is quoted, so that reading the YAML gives back this very value.
// Throws std::runtime_error when a text in the value is not UTF-8.
std::string yaml_text(const Json& value);

}  // namespace quolix::openapi
