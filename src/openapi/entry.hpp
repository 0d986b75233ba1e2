#pragma once
// What an operation's entry in the API document says beside its id, tag and security: its
// summary and description, its parameters, request body and answers, and the schema components
// it registers. The router puts an entry on the operation it routes.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "openapi/schema.hpp"

namespace quolix::openapi {

struct Entry {
    std::string summary;
    std::optional<std::string> description;
    // Every parameter: the path's in the path's order, then the query's. Empty: the router
    // describes the path's placeholders bare.
    Json parameters = Json::array();
    std::optional<Json> request_body;
    std::map<unsigned, Json> responses;  // by status, written in ascending order
    Components components;
};

// The answers many entries give in the same words.
inline constexpr std::string_view refused_as_screen = "Refused, with the sentence the screen would show.";

// A response whose content of this media type refers to the named schema component.
Json response_with(std::string_view description, std::string_view component,
                   std::string_view content_type = "application/json");
// A JSON response that is an array whose items refer to the named schema component.
Json response_list(std::string_view description, std::string_view component);
// A response whose content of this media type has no schema (a file, a page).
Json response_of(std::string_view description, std::string_view content_type);

// A required JSON request body that refers to the named schema component.
Json json_body(std::string_view component);

// A resource as the API shows it and the body that makes or changes it, each with its
// component name.
struct Resource {
    std::string_view name;
    Json schema;
    std::string_view body_name;
    Json body;
};

// The components of a write of the resource: the body, the resource, the resource's Done schema
// (the resource written out in it) and Refusal.
Components write_components(const Resource& resource);

enum class In { path, query };

// A string parameter with its description and example; a path parameter is required, a query
// parameter is not.
Json parameter(In in, std::string_view name, std::string_view description, std::string_view example);

// The entry of a list: 200 with an array of the resource, which it registers.
Entry list_entry(std::string summary, std::string_view answer, std::string_view resource_name, Json resource);

// The entry of a read of one thing by its key: 200 with the resource, 404 `missing`.
Entry read_entry(std::string summary, Json key, std::string_view answer, std::string_view resource_name, Json resource,
                 std::string_view missing);

// The entry of a remove that asks to confirm: the key, then `confirm`; 200 "Removed." with Said,
// 404 `missing` and 422 `refused`.
Entry remove_entry(std::string summary, Json key, std::string_view missing, std::string_view refused);

// The entry of a create: the body; 201 `answer` with Done_<resource>, 422 with the screen's
// sentence.
Entry create_entry(std::string summary, std::string_view answer, const Resource& resource);

// The entry of a change of one thing by its key: the body; 200 "Changed." with Done_<resource>,
// 404 `missing`, 422 `refused`.
Entry update_entry(std::string summary, Json key, const Resource& resource, std::string_view missing,
                   std::string_view refused = refused_as_screen);

// The one member of the remove query, `confirm`, as every remove that asks first describes it.
Json confirm_parameter();

// The four members of the call list's query, `since`, `only`, `filter` and `queue`, in that
// order, as both call list operations describe them.
Json calls_query_parameters();

}  // namespace quolix::openapi
