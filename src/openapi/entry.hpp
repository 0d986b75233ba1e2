#pragma once
// What an operation's entry in the API document says beside its id, tag and security: its
// summary, request body and answers, and the schema components it registers. The router puts an
// entry on the operation it routes.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "openapi/schema.hpp"

namespace quolix::openapi {

struct Entry {
    std::string summary;
    std::optional<Json> request_body;
    std::map<unsigned, Json> responses;  // by status, written in ascending order
    Components components;
};

// A response whose content of this media type refers to the named schema component.
Json response_with(std::string_view description, std::string_view component,
                   std::string_view content_type = "application/json");

// A required JSON request body that refers to the named schema component.
Json json_body(std::string_view component);

}  // namespace quolix::openapi
